// glissor-sim: the stand-in for the Glissor driver's device, and a few client
// commands that act on it as another program would.

#include <cstdio>
#include <variant>

#include "client_commands.hpp"
#include "driver/config_image.hpp"
#include "options.hpp"
#include "server.hpp"

namespace {

namespace sim = kelvane::sim;

// The file's bytes go to serve unchecked, which is how a malformed image can be served on purpose.
// A file that cannot be loaded gives exit code 2, the same as a bad command line, not the 1 that
// client commands use.
int run_serve(const sim::Serve& options) {
    kelvane::driver::ConfigImage image = kelvane::driver::default_image();
    if (options.image_file) {
        auto loaded = sim::load_file(*options.image_file);
        if (!loaded) {
            std::fprintf(stderr, "glissor-sim: %s\n", loaded.error().c_str());
            return 2;
        }
        image = std::move(*loaded);
    }
    return sim::serve(std::move(image), options.faults, options.delay);
}

// One overload for each alternative of Command, all returning int, as std::visit requires. A new
// alternative without an overload here does not compile.
struct Runner {
    int operator()(const sim::Serve& c) const { return run_serve(c); }
    int operator()(const sim::ReadCommand& c) const { return sim::run_read(c); }
    int operator()(const sim::WriteCommand& c) const { return sim::run_write(c); }
    int operator()(const sim::HoldCommand& c) const { return sim::run_hold(c); }
    int operator()(const sim::LockCommand& c) const { return sim::run_lock(c); }
    int operator()(const sim::Help&) const {
        std::fputs(sim::help_text(), stdout);
        return 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    sim::prepare_output();
    const auto command = sim::parse_command_line(argc, argv);
    if (!command) {
        // Help does not come this way: it is a normal command that prints to stdout and returns 0.
        std::fprintf(stderr, "glissor-sim: %s\n", command.error().c_str());
        return 2;
    }
    return std::visit(Runner{}, *command);
}
