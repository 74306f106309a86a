#pragma once

// Where the stand-in driver's socket and the write lock live on POSIX
// systems: $XDG_RUNTIME_DIR, or /tmp/glissor-<uid> when it is unset. Part of
// the POSIX port (posix_runtime_folder.cpp); the stand-in driver uses it too.

#include <expected>
#include <filesystem>

namespace kelvane::driver::runtime {

[[nodiscard]] std::filesystem::path folder();

// The device: a Unix socket named "glissor".
[[nodiscard]] std::filesystem::path socket_path();

// The write lock: an exclusive lock on this file stands for the named mutex
// "Local\Kelvane.Write.1.7.0".
[[nodiscard]] std::filesystem::path lock_path();

// Makes sure the folder is a directory only this user can reach (the
// fallback under /tmp must be ours and private); with `create`, a missing
// folder is made with mode 0700. The errno on failure.
[[nodiscard]] std::expected<void, int> prepare_folder(bool create);

}  // namespace kelvane::driver::runtime
