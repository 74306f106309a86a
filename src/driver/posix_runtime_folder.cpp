// Part of the POSIX port: the folder that holds the device socket and the
// write lock.

#include "driver/runtime_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace kelvane::driver::runtime {

namespace {

// The session's runtime folder, when the session names one.
const char* session_folder() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::filesystem::path folder() {
    if (const char* session = session_folder()) {
        return session;
    }
    return "/tmp/glissor-" + std::to_string(::geteuid());
}

std::filesystem::path socket_path() {
    return folder() / "glissor";
}

std::filesystem::path lock_path() {
    return folder() / "Kelvane.Write.1.7.0.lock";
}

std::expected<void, int> prepare_folder(bool create) {
    const std::string path = folder();
    const bool shared_tmp = session_folder() == nullptr;
    // Under /tmp anyone could have made the folder first, so no link is
    // followed and it must belong to us; the session folder is trusted.
    const auto inspect = [&](struct stat& st) {
        return shared_tmp ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
    };
    struct stat st {};
    if (inspect(st) != 0) {
        if (errno != ENOENT || !create) {
            return std::unexpected(errno);
        }
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            return std::unexpected(errno);
        }
        if (inspect(st) != 0) {
            return std::unexpected(errno);
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        return std::unexpected(ENOTDIR);
    }
    if (shared_tmp) {
        if (st.st_uid != ::geteuid()) {
            return std::unexpected(EACCES);
        }
        if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
            return std::unexpected(errno);
        }
    }
    return {};
}

}  // namespace kelvane::driver::runtime
