/*
 * Runs one action against the device or the write lock and turns the outcome into an exit code: 0
 * after a line on stdout, 1 after the reason on stderr. Errors travel up as result values and are
 * printed once, through fail. The lock and the device are held by local variables, so they last
 * until the function returns, and the two holding commands simply sleep in between.
 */
#include "client_commands.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "driver/device.hpp"

namespace kelvane::sim {

namespace {

int fail(const std::string& text) {
    std::fprintf(stderr, "glissor-sim: %s\n", text.c_str());
    return 1;
}

// The flush matters when stdout is a pipe: run_hold and run_lock sleep right after this line, and
// a waiting reader would otherwise not see it until exit.
void say(const std::string& text) {
    std::printf("glissor-sim: %s\n", text.c_str());
    std::fflush(stdout);
}

// The open device, or the exit code when there is none.
std::variant<driver::DeviceHandle, int> open_device() {
    // The outer result carries an error text, while an empty inner value means there is no device.
    // In both cases fail has already printed, so callers just return the int.
    auto opened = driver::open_driver();
    if (!opened) {
        return fail(opened.error());
    }
    if (!*opened) {
        return fail("the device is not present");
    }
    return std::move(**opened);
}

Status save_file(const std::string& file, bytes::ConstBytes data) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    // Closing flushes the buffer, so the one check below catches a failed open, write or flush.
    out.close();
    if (!out) {
        return failure(file + ": cannot be written");
    }
    return {};
}

}  // namespace

// The bytes are not checked as an image here; an empty file gives an empty image, not an error.
Result<driver::ConfigImage> load_file(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return failure(file + ": " + std::strerror(errno));
    }
    driver::ConfigImage data((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    if (in.bad()) {
        return failure(file + ": cannot be read");
    }
    return data;
}

int run_read(const ReadCommand& command) {
    auto device = open_device();
    if (const int* code = std::get_if<int>(&device)) {
        return *code;
    }
    const auto image = driver::read_image(std::get<driver::DeviceHandle>(device));
    if (!image) {
        return fail(image.error());
    }
    if (const auto saved = save_file(command.file, *image); !saved) {
        return fail(saved.error());
    }
    say("read " + std::to_string(image->size()) + " bytes");
    return 0;
}

int run_write(const WriteCommand& command) {
    // Loading comes first, so a file that cannot be opened fails before the lock or the device is
    // touched.
    const auto image = load_file(command.file);
    if (!image) {
        return fail(image.error());
    }
    // Lock first, device second: the device closes before the lock goes.
    const auto lock = driver::lock_writes();
    if (!lock) {
        return fail(lock.error());
    }
    auto device = open_device();
    if (const int* code = std::get_if<int>(&device)) {
        return *code;
    }
    if (const auto written = driver::write_image(std::get<driver::DeviceHandle>(device), *image);
        !written) {
        return fail(written.error());
    }
    say("wrote " + std::to_string(image->size()) + " bytes");
    return 0;
}

int run_hold(const HoldCommand& command) {
    auto device = open_device();
    if (const int* code = std::get_if<int>(&device)) {
        return *code;
    }
    say("holding the device");
    std::this_thread::sleep_for(command.duration);
    return 0;
}

int run_lock(const LockCommand& command) {
    const auto lock = driver::lock_writes();
    if (!lock) {
        return fail(lock.error());
    }
    say("holding the write lock");
    std::this_thread::sleep_for(command.duration);
    return 0;
}

}  // namespace kelvane::sim
