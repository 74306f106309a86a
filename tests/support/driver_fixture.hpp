#pragma once

// A test that talks to the stand-in driver: its own runtime and data folders
// and, once it calls serve(), glissor-sim serving in them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/config_image.hpp"
#include "driver/device.hpp"
#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"
#include "engine/result.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace kelvane::test {

class DriverFixture : public ::testing::Test {
  protected:
    void TearDown() override { server_.reset(); }

    // Starts `glissor-sim serve` with the flags and waits until it serves.
    void serve(std::vector<std::string> flags = {}) {
        flags.insert(flags.begin(), "serve");
        server_ = std::make_unique<SimProcess>(flags);
        ASSERT_EQ(server_->read_line().value_or("").rfind("glissor-sim: serving", 0), 0U);
    }

    // A file in the folder with these bytes, for glissor-sim to read.
    [[nodiscard]] std::string file(const std::string& name,
                                   std::span<const std::uint8_t> bytes) const {
        return temp_.write(name, bytes).string();
    }

    // What the stand-in driver holds, read as the program reads it.
    static driver::ConfigImage driver_image() {
        auto opened = driver::open_driver();
        EXPECT_TRUE(opened && *opened);
        auto image = driver::read_image(**opened);
        EXPECT_TRUE(image) << image.error();
        return image.value_or(driver::ConfigImage{});
    }

    // Ends the stand-in driver; the device is then not present.
    void stop() { server_.reset(); }

    // Opens the device, which must be there.
    static std::optional<driver::DeviceHandle> open() {
        auto opened = driver::open_driver();
        if (!opened || !*opened) {
            ADD_FAILURE() << "device not opened: " << (opened ? "not present" : opened.error());
            return std::nullopt;
        }
        return std::move(*opened);
    }

    // One open and one read, each failure as its text.
    static Result<driver::ConfigImage> read_once() {
        auto opened = driver::open_driver();
        if (!opened) {
            return failure(opened.error());
        }
        if (!*opened) {
            return failure("not present");
        }
        return driver::read_image(**opened);
    }

    // The compared read against `expected`, with what it holds when it
    // differs.
    static Result<std::optional<driver::ConfigImage>> read_once_unless(
        const driver::ConfigImage& expected) {
        auto opened = driver::open_driver();
        if (!opened) {
            return failure(opened.error());
        }
        if (!*opened) {
            return failure("not present");
        }
        return driver::read_image_unless(**opened, expected);
    }

    // An image that is only a header naming these counts.
    static driver::ConfigImage header_only(std::uint32_t profiles, std::uint32_t devices) {
        driver::ConfigImage image(layout::header_size, 0);
        bytes::store<std::uint32_t>(image, driver::image_layout::profile_count, profiles);
        bytes::store<std::uint32_t>(image, driver::image_layout::device_count, devices);
        return image;
    }

    const TempFolder temp_{TempFolder::Env::isolated};
    const std::filesystem::path folder_ = temp_.path();
    std::unique_ptr<SimProcess> server_;
};

}  // namespace kelvane::test
