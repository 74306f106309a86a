#pragma once

// Unicode's full lower-case mapping, language-independent: the simple
// mappings, the ones to several characters (İ becomes i and a combining dot
// above) and the word-final form of the capital sigma. The tables are
// generated from the Unicode character database at build time.

#include <string>
#include <string_view>

namespace kelvane::storage {

// Lower-cases UTF-8 text; bytes that are not UTF-8 are kept as they are.
[[nodiscard]] std::string to_lower(std::string_view text);

}  // namespace kelvane::storage
