/*
 * Turns the argument list into one Command value, or a text saying what is wrong, without touching
 * a device, a file or a socket. The first argument picks the command: serve hands the rest to a
 * flag loop, while the other commands apart from help take exactly one argument. Numbers go
 * through small parsers that accept a text only when all of it is consumed. Strings are copied
 * into the command, so the result does not depend on argv. Nothing is printed here; the caller
 * does that.
 */
#include "options.hpp"

#include <charconv>
#include <cmath>
#include <span>
#include <string_view>
#include <system_error>

namespace kelvane::sim {

namespace {

// Digits only: from_chars skips no spaces and takes no plus sign, and for an unsigned type no
// minus. The end check rejects leftovers such as "12x"; an empty text or a value above 4294967295
// sets the error.
std::optional<std::uint32_t> parse_count(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::chrono::milliseconds> parse_seconds(std::string_view text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // from_chars also reads "inf" and "nan", and a NaN passes both range comparisons, so isfinite
    // is needed to reject it.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(seconds) ||
        seconds < 0 || seconds > 86400) {
        return std::nullopt;
    }
    // Rounds to the nearest millisecond: "0.25" gives 250 and "0.0004" gives 0.
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

std::optional<std::array<std::uint32_t, 3>> parse_version(std::string_view text) {
    std::array<std::uint32_t, 3> version{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = i < 2 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) {
            return std::nullopt;
        }
        const auto part = parse_count(text.substr(0, dot));
        if (!part) {
            return std::nullopt;
        }
        version[i] = *part;
        text = dot < text.size() ? text.substr(dot + 1) : std::string_view{};
    }
    return version;
}

// Flags may come in any order, and a repeated flag with a value keeps the last one. The first bad
// flag ends parsing and the partly filled Serve is dropped.
Result<Command> parse_serve(std::span<char*> args) {
    Serve serve;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view flag = args[i];
        // Takes the next argument and moves i onto it, so the loop's own increment then passes it;
        // call it once per flag. The argument is taken as it is: after "--image", a following
        // "--version" becomes the file name.
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= args.size()) {
                return std::nullopt;
            }
            return std::string_view(args[++i]);
        };
        if (flag == "--grow-after-header") {
            serve.faults.grow_after_header = true;
        } else if (flag == "--counts-lie") {
            serve.faults.counts_lie = true;
        } else if (flag == "--refuse-writes") {
            serve.faults.refuse_writes = true;
        } else if (flag == "--readback-differs") {
            serve.faults.readback_differs = true;
        } else if (flag == "--image") {
            const auto file = value();
            if (!file) {
                return failure("--image needs a file");
            }
            serve.image_file = std::string(*file);
        } else if (flag == "--version") {
            const auto text = value();
            // A missing value and a malformed one both end as nullopt, so one message covers both.
            // The count flags below do the same.
            const auto version = text ? parse_version(*text) : std::nullopt;
            if (!version) {
                return failure("--version needs A.B.C");
            }
            serve.faults.version = *version;
        } else if (flag == "--version-bytes") {
            const auto text = value();
            const auto count = text ? parse_count(*text) : std::nullopt;
            // Twelve bytes is the full version reply, three 32-bit numbers.
            if (!count || *count > 12) {
                return failure("--version-bytes needs a count from 0 to 12");
            }
            serve.faults.version_bytes = *count;
        } else if (flag == "--header-bytes") {
            const auto text = value();
            const auto count = text ? parse_count(*text) : std::nullopt;
            if (!count || *count > 40) {
                return failure("--header-bytes needs a count from 0 to 40");
            }
            serve.faults.header_bytes = *count;
        } else if (flag == "--delay-ms") {
            const auto text = value();
            const auto count = text ? parse_count(*text) : std::nullopt;
            if (!count || *count > 600'000) {
                return failure("--delay-ms needs milliseconds from 0 to 600000");
            }
            // Kept in Serve and not in faults: the server does this waiting, before it asks the
            // simulated driver for an answer.
            serve.delay = std::chrono::milliseconds(*count);
        } else {
            return failure("unknown option for serve: " + std::string(flag));
        }
    }
    return serve;
}

}  // namespace

Result<Command> parse_command_line(int argc, char** argv) {
    // With argc 0 the subtraction would become a huge size_t, so the length is set to 0 and the
    // empty check answers.
    const std::span<char*> args(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (args.empty()) {
        return failure("no command given (try --help)");
    }
    const std::string_view command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        return Help{};
    }
    if (command == "serve") {
        return parse_serve(args.subspan(1));
    }
    // This runs before the name is checked, so an unknown word alone gets the usage text, and only
    // one with exactly one argument reaches the unknown command message.
    if (args.size() != 2) {
        return failure("usage: glissor-sim " + std::string(command) + " ARGUMENT (try --help)");
    }
    const std::string argument = args[1];
    if (command == "read") {
        return ReadCommand{argument};
    }
    if (command == "write") {
        return WriteCommand{argument};
    }
    if (command == "hold" || command == "lock") {
        const auto duration = parse_seconds(argument);
        if (!duration) {
            return failure(std::string(command) + " needs seconds from 0 to 86400");
        }
        if (command == "hold") {
            return HoldCommand{*duration};
        }
        return LockCommand{*duration};
    }
    return failure("unknown command: " + std::string(command) + " (try --help)");
}

// The raw string ends at the first closing parenthesis followed directly by a double quote, so the
// text must not contain that pair. The limits quoted in it are written out separately from the
// checks in parse_serve and parse_seconds, so change both together.
const char* help_text() {
    return R"(glissor-sim: a stand-in for the Glissor 1.7.0 driver's device.

Usage:
  glissor-sim serve [--image FILE] [fault switches]
      Serve the device until SIGTERM or SIGINT, holding one configuration
      image in memory: the default image, or FILE served as it is (even a
      malformed one, for tests). Prints "glissor-sim: serving PATH" once
      clients can connect. One client holds the device at a time; others are
      told it is busy. A write whose bytes form a well-formed image of their
      own length replaces the image; any other write fails with EINVAL.

  glissor-sim read FILE      read the image as an editor does and save it to FILE
  glissor-sim write FILE     take the write lock, open the device, write FILE
  glissor-sim hold SECONDS   keep the device open (another editor)
  glissor-sim lock SECONDS   hold the write lock (another editor's write)
      Each client command prints one line when it has done its part (for
      hold and lock: once the device or the lock is held) and exits 1 with
      the failure text when it fails.

Fault switches for serve:
  --version A.B.C        report this version (default 1.7.0)
  --version-bytes N      fill and report only N bytes of the 12-byte version reply
  --header-bytes N       report N bytes (0 to 40) for the 40-byte header read
  --grow-after-header    the image grows by one device record after every
                         header read, and the full read that follows reports
                         fewer bytes than its buffer holds
  --counts-lie           full reads carry a header with other counts (still
                         within 64 MiB)
  --refuse-writes        every write fails with EACCES
  --readback-differs     after a write, reads return a well-formed image of
                         the same size with other bytes
  --delay-ms N           every request takes N milliseconds

Locations:
  device socket  $XDG_RUNTIME_DIR/glissor
  write lock     $XDG_RUNTIME_DIR/Kelvane.Write.1.7.0.lock (an exclusive flock)
  When XDG_RUNTIME_DIR is unset, /tmp/glissor-<uid> (mode 0700) is used.

On Windows (glissor-sim.exe), serve installs the stand-in kernel driver
glissor.sys from its own folder as the service "glissor" (copied to
system32\drivers; administrator rights needed), starts it and hands it the
image and the fault switches; the device is \\.\glissor and the write lock
the mutex Local\Kelvane.Write.1.7.0. Serving ends on Ctrl+C, or when standard
input is a pipe and it is closed; the driver is then stopped and the service
removed. --refuse-writes fails with error 5 (access denied), a malformed image
with 87 (invalid parameter), a read into too small a buffer with 122.
)";
}

}  // namespace kelvane::sim
