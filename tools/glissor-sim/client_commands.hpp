#pragma once

// Client commands: glissor-sim acting as another program on the device,
// through the same driver code as the editor.

#include "options.hpp"

namespace kelvane::sim {

// Each returns the process's exit code.
[[nodiscard]] int run_read(const ReadCommand& command);
[[nodiscard]] int run_write(const WriteCommand& command);
[[nodiscard]] int run_hold(const HoldCommand& command);
[[nodiscard]] int run_lock(const LockCommand& command);

// The whole file, or why it cannot be read.
[[nodiscard]] Result<driver::ConfigImage> load_file(const std::string& file);

}  // namespace kelvane::sim
