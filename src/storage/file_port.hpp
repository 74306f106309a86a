#pragma once

// What the profile files need from the operating system: folders made,
// listed and flushed; a private temporary file written, flushed and moved
// into place with or without replacing; a file moved aside and back; a whole
// file read with its modification time; and the removal of temporary files
// whose writer died. The POSIX port works with file
// descriptors, flock and renameat2; a Windows port would use CreateFileW,
// FlushFileBuffers and MoveFileExW.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "os/os_error.hpp"

namespace kelvane::storage::file_port {

// A file descriptor on POSIX, a HANDLE's value on Windows.
using Native = std::intptr_t;

// Creates `folder` and any missing ancestors.
[[nodiscard]] std::expected<void, OsError> create_folders(const std::filesystem::path& folder);

// The entries of `folder`, in no particular order; none when the folder
// does not exist.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, OsError> list_folder(
    const std::filesystem::path& folder);

// Makes the folder's entries, a file just moved in among them, durable. The
// files are complete by then, so a failure here is not reported.
void flush_folder(const std::filesystem::path& folder);

enum class CreateFailure {
    exists,  // the name is taken
    failed,  // anything else
};

struct CreateError {
    CreateFailure kind;
    OsError error;
};

// A private temporary file: open for writing, and held until the hold is
// released, even after the file itself is closed, so that no other writer
// takes it for one whose writer died.
struct Temporary {
    Native file;
    Native hold;
};

// Creates the file `path`, which must not exist yet, and holds it.
[[nodiscard]] std::expected<Temporary, CreateError> create_temporary(
    const std::filesystem::path& path);

// Writes all of `content` and flushes the file's buffers to disk.
[[nodiscard]] std::expected<void, OsError> write_and_flush(Native file, std::string_view content);

// Closes the file; a failure here can mean a write was lost.
[[nodiscard]] std::expected<void, OsError> close_file(Native file);

void release_hold(Native hold);

void remove_file(const std::filesystem::path& path);

// Removes the temporary file `path` when its writer is gone: it is a
// regular file, unchanged for at least `age`, and nobody holds it.
void remove_abandoned(const std::filesystem::path& path, std::chrono::seconds age);

enum class MoveFailure {
    exists,   // without replacing: the target is there
    missing,  // the file to move is not there
    failed,   // anything else
};

struct MoveError {
    MoveFailure kind;
    OsError error;
};

// Moves the file `from` onto the name `to`, in the same file system. Without
// `replace` an existing target is kept and the move fails with `exists`; of
// two writers racing for one name exactly one succeeds, and of two movers
// racing for one `from` exactly one moves it, the other failing with
// `missing`.
[[nodiscard]] std::expected<void, MoveError> move_into_place(const std::filesystem::path& from,
                                                             const std::filesystem::path& to,
                                                             bool replace);

enum class ReadFailure {
    not_regular,  // a folder, a FIFO, a device: never read, never waited on
    missing,      // no file of that name
    failed,       // anything else
};

struct ReadError {
    ReadFailure kind;
    OsError error;
};

struct FileContent {
    std::string bytes;
    std::chrono::system_clock::time_point modified;
};

// The whole content of the regular file `path` and when it was last written.
[[nodiscard]] std::expected<FileContent, ReadError> read_file(const std::filesystem::path& path);

}  // namespace kelvane::storage::file_port
