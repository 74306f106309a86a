#pragma once

// Profile names: the rule a name must keep, and the key that names its file,
// so that names differing only in letter case or surrounding white space
// share one file.

#include <string>
#include <string_view>

#include "engine/result.hpp"

namespace kelvane::storage {

// The name without Unicode white space at either end, when it then holds 1
// to 96 bytes of UTF-8 and no control character (U+0000 to U+001F, U+007F
// to U+009F).
[[nodiscard]] Result<std::string> checked_name(std::string_view name);

// The lower-cased name's UTF-8 bytes as lower-case hexadecimal digits.
[[nodiscard]] std::string name_key(std::string_view trimmed_name);

// "p-", the name's key and ".json": the file of a saved profile.
[[nodiscard]] std::string profile_file_name(std::string_view trimmed_name);

// A file name of that form: "p-", pairs of lower-case hexadecimal digits,
// ".json". Only such files are renamed or deleted, so no name the page
// sends reaches outside the profiles folder.
[[nodiscard]] bool is_profile_file_name(std::string_view file);

}  // namespace kelvane::storage
