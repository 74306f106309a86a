#pragma once

// UTF-8, the program's own text, to and from UTF-16, the text of the Windows
// interfaces. Used by the Windows ports only.

#include <string>
#include <string_view>

namespace kelvane::os::windows {

// Invalid input becomes U+FFFD.
[[nodiscard]] std::wstring widen(std::string_view utf8);
[[nodiscard]] std::string narrow(std::wstring_view utf16);

}  // namespace kelvane::os::windows
