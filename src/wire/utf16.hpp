#pragma once

// The driver stores names and identifiers as UTF-16; the page gets UTF-8.

#include <string>
#include <string_view>

namespace kelvane::wire {

// Converts every unit of `text` (the caller has already cut it at the first
// zero unit); an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string utf8_from_utf16(std::u16string_view text);

// Appends one code point (at most U+10FFFF, not a surrogate) as UTF-8.
void append_utf8(std::string& out, char32_t code);

}  // namespace kelvane::wire
