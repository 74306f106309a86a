/*
 * Decodes UTF-8 strictly, one code point at a time; code_points repeats code_point_at until the
 * text ends or a sequence is malformed.
 */
#include "storage/code_points.hpp"

namespace kelvane::storage {

std::optional<CodePoint> code_point_at(std::string_view text, std::size_t at) {
    // The caller must keep `at` below text.size().
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        return CodePoint{lead, 1};
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, min = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) cannot start a sequence, nor can 0xF8 and above.
        return std::nullopt;
    }
    if (at + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        code = (code << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, such as C0 80 for 0, along with surrogates and values past the
    // Unicode range.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    return CodePoint{code, length};
}

std::optional<std::vector<char32_t>> code_points(std::string_view text) {
    std::vector<char32_t> codes;
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = code_point_at(text, at);
        if (!decoded) {
            return std::nullopt;
        }
        codes.push_back(decoded->code);
        at += decoded->length;
    }
    return codes;
}

}  // namespace kelvane::storage
