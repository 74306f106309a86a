// The POSIX file port: a temporary file is held by an flock on a second
// descriptor; the move without replacing is renameat2 with RENAME_NOREPLACE,
// or a hard link where the file system lacks it.

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "os/posix/unique_fd.hpp"
#include "storage/file_port.hpp"

namespace kelvane::storage::file_port {
namespace {

std::unexpected<OsError> last_error() {
    return std::unexpected(os_error(errno));
}

// Moves without replacing: exactly one of two racing writers gets the name.
// File systems without the atomic no-replace rename get a hard link, which
// is just as exclusive, and the temporary name is then dropped.
int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

std::expected<void, OsError> create_folders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return std::unexpected(os_error(error.value()));
    }
    return {};
}

std::expected<std::vector<std::filesystem::path>, OsError> list_folder(
    const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    if (error == std::errc::no_such_file_or_directory) {
        return entries;
    }
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        entries.push_back(entry->path());
    }
    if (error) {
        return std::unexpected(os_error(error.value()));
    }
    return entries;
}

void flush_folder(const std::filesystem::path& folder) {
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

std::expected<Temporary, CreateError> create_temporary(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int code = errno;
        return std::unexpected(CreateError{
            code == EEXIST ? CreateFailure::exists : CreateFailure::failed, os_error(code)});
    }
    // The lock is taken through a second descriptor, so that it outlives the
    // early close before the move.
    const int hold = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (hold >= 0) {
        ::flock(hold, LOCK_EX);
    }
    return Temporary{fd, hold};
}

std::expected<void, OsError> write_and_flush(Native file, std::string_view content) {
    const int fd = static_cast<int>(file);
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_error();
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(fd) != 0) {
        return last_error();
    }
    return {};
}

std::expected<void, OsError> close_file(Native file) {
    // The descriptor is gone whatever close reports.
    if (::close(static_cast<int>(file)) != 0) {
        return last_error();
    }
    return {};
}

void release_hold(Native hold) {
    if (hold >= 0) {
        ::close(static_cast<int>(hold));
    }
}

void remove_file(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

void remove_abandoned(const std::filesystem::path& path, std::chrono::seconds age) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    const auto modified = std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec);
    if (std::chrono::system_clock::now() - modified < age) {
        return;
    }
    // A living writer holds the lock from creation to the move.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        ::unlink(path.c_str());
    }
}

std::expected<void, MoveError> move_into_place(const std::filesystem::path& from,
                                               const std::filesystem::path& to, bool replace) {
    const int code = replace ? (::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno)
                             : move_without_replacing(from, to);
    if (code == 0) {
        return {};
    }
    // ENOENT names no side: the file to move is missing only when it is gone.
    struct stat status {};
    const bool source_gone = code == ENOENT && ::lstat(from.c_str(), &status) != 0;
    const MoveFailure kind = code == EEXIST && !replace ? MoveFailure::exists
                             : source_gone              ? MoveFailure::missing
                                                        : MoveFailure::failed;
    return std::unexpected(MoveError{kind, os_error(code)});
}

std::expected<FileContent, ReadError> read_file(const std::filesystem::path& path) {
    const auto failed = [] {
        const int code = errno;
        return std::unexpected(
            ReadError{code == ENOENT ? ReadFailure::missing : ReadFailure::failed, os_error(code)});
    };
    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        return failed();
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return failed();
    }
    if (!S_ISREG(status.st_mode)) {
        // Not a failure of the system's: no error of its to show.
        return std::unexpected(ReadError{ReadFailure::not_regular, OsError{}});
    }
    FileContent content{
        .bytes = {},
        .modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(status.st_mtim.tv_sec) +
                std::chrono::nanoseconds(status.st_mtim.tv_nsec))),
    };
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failed();
        }
        if (got == 0) {
            return content;
        }
        content.bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace kelvane::storage::file_port
