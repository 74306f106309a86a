#pragma once

// An in-memory driver behind the device port, for fuzzing the operations
// without sockets or files: the stand-in driver's own logic, called directly.

#include "driver/config_image.hpp"
#include "simulated_driver.hpp"

namespace kelvane::fuzz {

// Installs the driver the port talks to from now on; none: no driver at all.
void install_driver(std::optional<sim::SimulatedDriver> driver);

// The image the driver holds.
[[nodiscard]] const driver::ConfigImage* driver_image();

}  // namespace kelvane::fuzz
