// The Windows file port: wide paths throughout. A temporary file is held by a
// duplicate of its handle, whose share mode keeps anyone else from opening
// it for deletion until the writer lets go; the move is MoveFileExW, without
// or with MOVEFILE_REPLACE_EXISTING, written through to the disk.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "storage/file_port.hpp"

namespace kelvane::storage::file_port {
namespace {

HANDLE handle_of(Native native) {
    return reinterpret_cast<HANDLE>(native);
}

Native native_of(HANDLE handle) {
    return reinterpret_cast<Native>(handle);
}

OsError last_error() {
    return os_error(static_cast<int>(::GetLastError()));
}

// Closes a handle when the scope ends.
class UniqueHandle {
  public:
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() {
        if (valid()) {
            ::CloseHandle(handle_);
        }
    }
    [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    [[nodiscard]] HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

bool is_folder(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// One folder, its missing ancestors first; the last error on failure.
DWORD create_folder(const std::filesystem::path& folder) {
    if (::CreateDirectoryW(folder.c_str(), nullptr)) {
        return ERROR_SUCCESS;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        return is_folder(folder) ? ERROR_SUCCESS : error;
    }
    const std::filesystem::path parent = folder.parent_path();
    if (error != ERROR_PATH_NOT_FOUND || parent.empty() || parent == folder) {
        return error;
    }
    if (const DWORD made = create_folder(parent); made != ERROR_SUCCESS) {
        return made;
    }
    if (::CreateDirectoryW(folder.c_str(), nullptr)) {
        return ERROR_SUCCESS;
    }
    const DWORD again = ::GetLastError();
    return again == ERROR_ALREADY_EXISTS && is_folder(folder) ? ERROR_SUCCESS : again;
}

}  // namespace

std::expected<void, OsError> create_folders(const std::filesystem::path& folder) {
    if (const DWORD error = create_folder(folder); error != ERROR_SUCCESS) {
        return std::unexpected(os_error(static_cast<int>(error)));
    }
    return {};
}

std::expected<std::vector<std::filesystem::path>, OsError> list_folder(
    const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) {
            return entries;
        }
        return std::unexpected(os_error(static_cast<int>(error)));
    }
    DWORD error = ERROR_SUCCESS;
    do {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") {
            entries.push_back(folder / name);
        }
    } while (::FindNextFileW(search, &found));
    error = ::GetLastError();
    ::FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        return std::unexpected(os_error(static_cast<int>(error)));
    }
    return entries;
}

// The move is written through (MOVEFILE_WRITE_THROUGH); there is no folder
// handle to flush on Windows.
void flush_folder(const std::filesystem::path& folder) {
    (void)folder;
}

std::expected<Temporary, CreateError> create_temporary(const std::filesystem::path& path) {
    // Readers may look; the share mode lets the move rename it while open.
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        const bool exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return std::unexpected(CreateError{exists ? CreateFailure::exists : CreateFailure::failed,
                                           os_error(static_cast<int>(error))});
    }
    // The hold is the same open file through a second handle, so that it
    // outlives the early close before the move: while it is open, nobody can
    // open the file for deletion without sharing write access.
    HANDLE hold = INVALID_HANDLE_VALUE;
    if (!::DuplicateHandle(::GetCurrentProcess(), file, ::GetCurrentProcess(), &hold, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        hold = INVALID_HANDLE_VALUE;
    }
    return Temporary{native_of(file), native_of(hold)};
}

std::expected<void, OsError> write_and_flush(Native file, std::string_view content) {
    while (!content.empty()) {
        const DWORD chunk = content.size() > (DWORD{1} << 30) ? (DWORD{1} << 30)
                                                              : static_cast<DWORD>(content.size());
        DWORD written = 0;
        if (!::WriteFile(handle_of(file), content.data(), chunk, &written, nullptr)) {
            return std::unexpected(last_error());
        }
        content.remove_prefix(written);
    }
    if (!::FlushFileBuffers(handle_of(file))) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<void, OsError> close_file(Native file) {
    if (!::CloseHandle(handle_of(file))) {
        return std::unexpected(last_error());
    }
    return {};
}

void release_hold(Native hold) {
    if (handle_of(hold) != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle_of(hold));
    }
}

void remove_file(const std::filesystem::path& path) {
    ::DeleteFileW(path.c_str());
}

void remove_abandoned(const std::filesystem::path& path, std::chrono::seconds age) {
    WIN32_FILE_ATTRIBUTE_DATA status{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &status) ||
        (status.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return;
    }
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {  // 100 ns units
        return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    const std::uint64_t modified = ticks(status.ftLastWriteTime);
    const std::uint64_t current = ticks(now);
    const auto wanted = static_cast<std::uint64_t>(age.count()) * 10'000'000u;
    if (current < modified || current - modified < wanted) {
        return;
    }
    // Opening for deletion without sharing anything fails while a living
    // writer holds the file; otherwise the file goes when this handle closes.
    const UniqueHandle file(::CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE,
                                          nullptr));
    (void)file.valid();
}

std::expected<void, MoveError> move_into_place(const std::filesystem::path& from,
                                               const std::filesystem::path& to, bool replace) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (::MoveFileExW(from.c_str(), to.c_str(), flags)) {
        return {};
    }
    const DWORD error = ::GetLastError();
    const bool exists = !replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS);
    // "Not found" names no side: the file to move is missing only when it is gone.
    const bool source_gone = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
                             ::GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES;
    const MoveFailure kind = exists        ? MoveFailure::exists
                             : source_gone ? MoveFailure::missing
                                           : MoveFailure::failed;
    return std::unexpected(MoveError{kind, os_error(static_cast<int>(error))});
}

std::expected<FileContent, ReadError> read_file(const std::filesystem::path& path) {
    const auto failed = [] {
        const DWORD code = ::GetLastError();
        const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        return std::unexpected(ReadError{missing ? ReadFailure::missing : ReadFailure::failed,
                                         os_error(static_cast<int>(code))});
    };
    const auto not_regular = [] {
        // Not a failure of the system's: no error of its to show.
        return std::unexpected(ReadError{ReadFailure::not_regular, OsError{}});
    };
    if (is_folder(path)) {
        return not_regular();
    }
    const UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return failed();
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return not_regular();
    }
    FILETIME written{};
    if (!::GetFileTime(file.get(), nullptr, nullptr, &written)) {
        return failed();
    }
    // FILETIME counts 100 ns steps since 1601; the system clock's epoch is 1970.
    constexpr std::uint64_t epoch_1970 = 116444736000000000ULL;
    const std::uint64_t ticks =
        (std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
    FileContent content{
        .bytes = {},
        .modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(
                    (static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(epoch_1970)) *
                    100))),
    };
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
        content.bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            return failed();
        }
        if (got == 0) {
            return content;
        }
        content.bytes.append(buffer, got);
    }
}

}  // namespace kelvane::storage::file_port
