#pragma once

// A test that talks to the stand-in driver: its own runtime and data folders
// and, once it calls serve(), glissor-sim serving in them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/device.hpp"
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

    const TempFolder temp_{TempFolder::Env::isolated};
    const std::filesystem::path folder_ = temp_.path();
    std::unique_ptr<SimProcess> server_;
};

}  // namespace kelvane::test
