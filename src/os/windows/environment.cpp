#include "os/environment.hpp"

#include <windows.h>

#include <string>

namespace kelvane::os {

std::optional<std::filesystem::path> environment_path(const char* name) {
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
    // The process's own block, as SetEnvironmentVariableW leaves it (the C
    // runtime's copies are taken at start-up).
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                       static_cast<DWORD>(value.size()));
        if (length == 0) {
            return std::nullopt;  // unset, or set and empty
        }
        if (length < value.size()) {
            value.resize(length);
            return std::filesystem::path(std::move(value));
        }
        value.resize(length);  // the room needed, the terminating zero included
    }
}

std::optional<std::filesystem::path> local_app_data() {
    return environment_path("LOCALAPPDATA");
}

}  // namespace kelvane::os
