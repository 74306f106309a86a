#pragma once

// A running kelvane-headless (and, when asked, the stand-in driver beside it)
// in a temporary folder of its own.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace kelvane::desktop {

class HeadlessTest : public ::testing::Test {
  protected:
    void start() {
        const test::Environment env = test::isolated_environment(folder);
        host = std::make_unique<test::ChildProcess>(test::program_path("kelvane-headless"),
                                                    std::vector<std::string>{}, env, stderr_file());
    }

    // Starts the stand-in driver in the host's runtime folder and waits until
    // it serves.
    void start_driver(std::vector<std::string> args = {}) {
        args.insert(args.begin(), "serve");
        test::Environment env;
        env.set["XDG_RUNTIME_DIR"] = folder.path().string();
        driver = std::make_unique<test::ChildProcess>(test::program_path("glissor-sim"), args, env,
                                                      folder.path() / "sim.stderr");
        const auto line = driver->read_line();
        ASSERT_TRUE(line && line->find("serving") != std::string::npos)
            << test::file_text(folder.path() / "sim.stderr");
    }

    void post(std::uint32_t id, const std::string& op,
              const nlohmann::json& args = nlohmann::json()) {
        nlohmann::json call = {{"id", id}, {"op", op}};
        if (!args.is_null()) {
            call["args"] = args;
        }
        host->write_line(nlohmann::json{{"post", call.dump()}}.dump());
    }

    // The next output line, which must be a reply: the envelope it hands to
    // the page.
    nlohmann::json reply() {
        const nlohmann::json line = next();
        const std::string prefix = "window.kelvaneReply?.(";
        if (!line.contains("script")) {
            ADD_FAILURE() << "expected a reply, got " << line.dump();
            return nullptr;
        }
        const std::string script = line["script"];
        EXPECT_EQ(script.rfind(prefix, 0), 0u);
        EXPECT_EQ(script.back(), ')');
        return nlohmann::json::parse(
            script.substr(prefix.size(), script.size() - prefix.size() - 1));
    }

    void raw(std::int32_t x, std::int32_t y, bool foreground = true,
             const nlohmann::json& id = "Demo mouse") {
        host->write_line(nlohmann::json{{"raw",
                                         {{"handle", 7},
                                          {"id", id},
                                          {"x", x},
                                          {"y", y},
                                          {"extra", 0},
                                          {"absolute", false},
                                          {"foreground", foreground}}}}
                             .dump());
    }

    // The next output line as JSON (a test failure when none comes).
    nlohmann::json next() {
        const auto line = host->read_line();
        if (!line) {
            ADD_FAILURE() << "no output line; standard error:\n" << test::file_text(stderr_file());
            return nullptr;
        }
        return nlohmann::json::parse(*line);
    }

    [[nodiscard]] std::filesystem::path stderr_file() const {
        return folder.path() / "headless.stderr";
    }

    test::TempFolder folder;
    std::unique_ptr<test::ChildProcess> driver;  // declared before the host: ends after it
    std::unique_ptr<test::ChildProcess> host;
};

}  // namespace kelvane::desktop
