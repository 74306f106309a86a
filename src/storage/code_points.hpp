#pragma once

// Reading UTF-8 text as Unicode code points, for the name rule and the
// file key.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvane::storage {

// One code point and the bytes it took.
struct CodePoint {
    char32_t code;
    std::size_t length;
};

// The code point at byte `at` of `text`, or nothing where the bytes there
// are not well-formed UTF-8.
[[nodiscard]] std::optional<CodePoint> code_point_at(std::string_view text, std::size_t at);

// Every code point of `text`, or nothing when it is not well-formed UTF-8.
[[nodiscard]] std::optional<std::vector<char32_t>> code_points(std::string_view text);

}  // namespace kelvane::storage
