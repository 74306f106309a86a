#include "storage/lower_case.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "storage/code_points.hpp"
#include "text/utf8.hpp"

namespace kelvane::storage {
namespace {

// first, first + step, ... last each map to themselves plus delta.
struct LowerRun {
    char32_t first;
    char32_t last;
    std::int32_t delta;
    std::uint8_t step;
};

struct LowerExpansion {
    char32_t code;
    std::uint8_t count;
    char32_t lower[3];
};

// The capital's lower case at the end of a word.
struct FinalSigma {
    char32_t code;
    char32_t lower;
};

struct CodeRange {
    char32_t first;
    char32_t last;
};

#include "lower_case_table.inc"

bool in_ranges(std::span<const CodeRange> ranges, char32_t c) {
    const auto after = std::ranges::upper_bound(ranges, c, {}, &CodeRange::first);
    return after != ranges.begin() && c <= std::prev(after)->last;
}

bool is_cased(char32_t c) {
    return in_ranges(cased_ranges, c);
}

bool is_case_ignorable(char32_t c) {
    return in_ranges(case_ignorable_ranges, c);
}

char32_t simple_lower(char32_t c) {
    const auto after = std::ranges::upper_bound(lower_runs, c, {}, &LowerRun::first);
    if (after == std::ranges::begin(lower_runs)) {
        return c;
    }
    const LowerRun& run = *std::prev(after);
    if (c > run.last || (c - run.first) % run.step != 0) {
        return c;
    }
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
}

// A cased letter, then only case-ignorable ones, from `codes` towards one
// end. Reading backwards `step` is -1.
bool cased_letter_beside(const std::vector<char32_t>& codes, std::size_t at, std::ptrdiff_t step) {
    for (auto i = static_cast<std::ptrdiff_t>(at) + step;
         i >= 0 && i < static_cast<std::ptrdiff_t>(codes.size()); i += step) {
        const char32_t c = codes[static_cast<std::size_t>(i)];
        if (is_cased(c)) {
            return true;
        }
        if (!is_case_ignorable(c)) {
            return false;
        }
    }
    return false;
}

// The sigma ends a word: a cased letter before it, none after it, with
// case-ignorable characters such as apostrophes skipped.
bool ends_word(const std::vector<char32_t>& codes, std::size_t at) {
    return cased_letter_beside(codes, at, -1) && !cased_letter_beside(codes, at, 1);
}

void append_lower(std::string& out, const std::vector<char32_t>& codes, std::size_t at) {
    const char32_t c = codes[at];
    for (const FinalSigma& sigma : final_sigmas) {
        if (sigma.code == c && ends_word(codes, at)) {
            text::append_utf8(out, sigma.lower);
            return;
        }
    }
    for (const LowerExpansion& expansion : lower_expansions) {
        if (expansion.code == c) {
            for (std::size_t k = 0; k < expansion.count; ++k) {
                text::append_utf8(out, expansion.lower[k]);
            }
            return;
        }
    }
    text::append_utf8(out, simple_lower(c));
}

}  // namespace

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A run of characters is lower-cased as a whole, since the final sigma
    // looks at its neighbours; a byte that is no character is kept.
    std::vector<char32_t> codes;
    auto flush = [&] {
        for (std::size_t i = 0; i < codes.size(); ++i) {
            append_lower(out, codes, i);
        }
        codes.clear();
    };
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = code_point_at(text, at);
        if (!decoded) {
            flush();
            out.push_back(text[at]);
            ++at;
            continue;
        }
        codes.push_back(decoded->code);
        at += decoded->length;
    }
    flush();
    return out;
}

}  // namespace kelvane::storage
