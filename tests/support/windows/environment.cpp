#include <stdlib.h>
#include <windows.h>

#include "os/windows/wide.hpp"
#include "support/temp_folder.hpp"

namespace kelvane::test {

using os::windows::narrow;
using os::windows::widen;

void set_env(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring wide_name = widen(name);
    // The C runtime's copies first (an empty value removes the variable
    // there), then the process's block, where an empty value can exist.
    (void)::_wputenv_s(wide_name.c_str(), value ? widen(*value).c_str() : L"");
    ::SetEnvironmentVariableW(wide_name.c_str(), value ? widen(*value).c_str() : nullptr);
}

std::optional<std::string> get_env(const std::string& name) {
    const std::wstring wide_name = widen(name);
    ::SetLastError(ERROR_SUCCESS);
    const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return std::nullopt;
        }
        return std::string();
    }
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    value.resize(length < size ? length : 0);
    return narrow(value);
}

}  // namespace kelvane::test
