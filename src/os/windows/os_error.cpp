// The system's message for a GetLastError code.

#include <windows.h>

#include <cwctype>
#include <string>

#include "os/os_error.hpp"
#include "os/windows/wide.hpp"

namespace kelvane {

OsError os_error(int code) {
    const auto error = static_cast<DWORD>(code);
    wchar_t* buffer = nullptr;
    // The system's table in its default language, inserts left as they are.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message(buffer != nullptr ? buffer : L"", length);
    if (buffer != nullptr) {
        ::LocalFree(buffer);
    }
    while (!message.empty() && std::iswspace(message.back())) {
        message.pop_back();
    }
    return {static_cast<std::uint32_t>(error), os::windows::narrow(message)};
}

}  // namespace kelvane
