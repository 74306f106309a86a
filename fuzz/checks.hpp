#pragma once

// What every fuzzing entry asserts about the texts it produces. A failed
// check aborts, so libFuzzer keeps the input.

#include <cstdlib>
#include <string_view>

namespace kelvane::fuzz {

inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
// Written apart from the program's own repair on purpose: an oracle that
// shared its code would agree with its faults.
inline bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (c < lo || c > hi) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

}  // namespace kelvane::fuzz
