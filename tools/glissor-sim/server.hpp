#pragma once

// Serves the simulated driver on the device socket until SIGTERM or SIGINT.

#include <chrono>

#include "simulated_driver.hpp"

namespace kelvane::sim {

// Prints a ready line once clients can connect; the exit code.
[[nodiscard]] int serve(SimulatedDriver& driver, std::chrono::milliseconds delay);

}  // namespace kelvane::sim
