#pragma once

// The driver stores names and identifiers as UTF-16; the page gets UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::text {

// Converts every unit of `text` (the caller has already cut it at the first
// zero unit); an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string utf8_from_utf16(std::u16string_view text);

// The bytes as UTF-8 with every byte that does not belong to a well-formed
// sequence replaced by U+FFFD: for texts built from outside bytes (file
// names, file contents) that a reply carries.
[[nodiscard]] std::string valid_utf8(std::string_view bytes);

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0.
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view bytes);

// Appends one code point (at most U+10FFFF, not a surrogate) as UTF-8.
void append_utf8(std::string& out, char32_t code);

}  // namespace kelvane::text
