#pragma once

// A running kelvane-headless (and, when asked, the stand-in driver beside it)
// in a temporary folder of its own.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "child_process.hpp"

namespace kelvane::desktop {

class HeadlessTest : public ::testing::Test {
  protected:
    void start() {
        testing::Environment env;
        env.set["LOCALAPPDATA"] = (folder.path() / "data").string();
        env.set["XDG_RUNTIME_DIR"] = folder.path().string();
        host =
            std::make_unique<testing::ChildProcess>(testing::program_path("kelvane-headless"),
                                                    std::vector<std::string>{}, env, stderr_file());
    }

    // The next output line as JSON (a test failure when none comes).
    nlohmann::json next() {
        const auto line = host->read_line();
        if (!line) {
            ADD_FAILURE() << "no output line; standard error:\n"
                          << testing::file_text(stderr_file());
            return nullptr;
        }
        return nlohmann::json::parse(*line);
    }

    [[nodiscard]] std::filesystem::path stderr_file() const {
        return folder.path() / "headless.stderr";
    }

    testing::TempFolder folder;
    std::unique_ptr<testing::ChildProcess> host;
};

}  // namespace kelvane::desktop
