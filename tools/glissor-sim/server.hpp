#pragma once

// Serves the driver's device holding `image`, with the faults switched on:
// on POSIX systems the simulated driver on the device socket until SIGTERM or
// SIGINT (server.cpp); on Windows the stand-in kernel driver glissor.sys
// (win32_server.cpp).

#include <chrono>

#include "simulated_driver.hpp"

namespace kelvane::sim {

// Sets standard output up for the program's lines: "\n" ends them on every
// platform (Windows' C runtime would write "\r\n").
void prepare_output();

// Prints a ready line once clients can connect; the exit code.
[[nodiscard]] int serve(driver::ConfigImage image, const Faults& faults,
                        std::chrono::milliseconds delay);

}  // namespace kelvane::sim
