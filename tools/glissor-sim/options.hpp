#pragma once

// The command line of glissor-sim.

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "engine/result.hpp"
#include "simulated_driver.hpp"

namespace kelvane::sim {

struct Serve {
    std::optional<std::string> image_file;
    Faults faults;
    std::chrono::milliseconds delay{0};
};

struct ReadCommand {
    std::string file;
};

struct WriteCommand {
    std::string file;
};

struct HoldCommand {
    std::chrono::milliseconds duration;
};

struct LockCommand {
    std::chrono::milliseconds duration;
};

struct Help {};

using Command = std::variant<Serve, ReadCommand, WriteCommand, HoldCommand, LockCommand, Help>;

// The command, or what is wrong with the arguments.
[[nodiscard]] Result<Command> parse_command_line(int argc, char** argv);

[[nodiscard]] const char* help_text();

}  // namespace kelvane::sim
