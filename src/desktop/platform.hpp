#pragma once

// What the call bridge needs from the window system and the web view. All
// members are called on the main thread.

#include <cstdint>
#include <string>

#include "engine/result.hpp"

namespace kelvane::desktop {

class Platform {
  public:
    virtual ~Platform() = default;

    // Runs `script` in the page. A script that cannot run is dropped.
    virtual void run_script(const std::string& script) = 0;

    // Registers (on) or removes (off) the program's raw mouse input; the
    // failure text is the system's description.
    [[nodiscard]] virtual Status register_raw_input(bool on) = 0;

    // The identifier of a raw input device, or a failure.
    [[nodiscard]] virtual Result<std::string> identify_mouse(std::uint64_t handle) = 0;

    // Ends the event loop; the process then exits with `code`.
    virtual void exit_loop(int code) = 0;
};

}  // namespace kelvane::desktop
