// One conversation with the headless host and the stand-in driver, run
// unchanged against both builds: kelvane-headless with glissor-sim serving
// on Linux, kelvane-headless.exe with glissor-sim.exe serving glissor.sys
// under Wine. Every output line must be the committed transcript's, byte for
// byte, so both builds answer alike.
//
// KELVANE_UPDATE_TRANSCRIPT=1 writes the transcript instead of comparing.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "headless_fixture.hpp"
#include "support/temp_folder.hpp"

namespace kelvane::desktop {
namespace {

using Json = nlohmann::json;

class HeadlessTranscriptTest : public HeadlessTest {
  protected:
    // Posts a call and keeps the output lines it causes: `count` of them.
    void call(std::uint32_t id, const std::string& op, const Json& args = Json(),
              std::size_t count = 1) {
        post(id, op, args);
        for (std::size_t i = 0; i < count; ++i) {
            keep();
        }
    }

    // The next output line, kept as it came; the last reply's envelope.
    Json keep() {
        const auto line = host->read_line();
        if (!line) {
            ADD_FAILURE() << "no output line; standard error:\n" << test::file_text(stderr_file());
            return nullptr;
        }
        // The moment a profile was saved is the only thing that differs.
        lines.push_back(
            std::regex_replace(*line, std::regex(R"(\\"saved\\":[0-9]+)"), R"(\"saved\":0)"));
        const Json parsed = Json::parse(*line);
        if (parsed.contains("script")) {
            const std::string script = parsed["script"];
            last = Json::parse(script.substr(22, script.size() - 23));  // window.kelvaneReply?.(…)
        }
        return parsed;
    }

    std::vector<std::string> lines;
    Json last;
};

TEST_F(HeadlessTranscriptTest, AnswersAlikeOnEveryPlatform) {
    start_driver();
    start();
    call(1, "init");
    ASSERT_EQ(last["ok"], true) << last.dump();
    ASSERT_EQ(last["data"]["status"]["kind"], "ready");
    Json edit = last["data"]["profiles"][0]["edit"];
    edit["sensitivity"] = 1.5;
    edit["x"]["acceleration"] = 0.25;

    call(2, "apply", Json{{"slot", 0}, {"edit", edit}});
    EXPECT_EQ(last["data"]["state"]["undo"], true) << last.dump();
    call(3, "undo");
    EXPECT_EQ(last["data"]["undo"], false) << last.dump();
    call(4, "refresh");
    call(5, "save", Json{{"name", "Быстрый профиль"}, {"edit", edit}, {"profile", "default"}});
    EXPECT_EQ(last["ok"], true) << last.dump();
    call(6, "library");
    EXPECT_EQ(last["data"].size(), 2U) << last.dump();  // and the last applied edit
    call(7, "response_curve", Json{{"slot", 0}, {"edit", edit}});

    // Five calibration passes, right and left in turn, drifting downward
    // going right; a cancelled pass and a reset between them.
    call(10, "cal_source");
    call(11, "cal_start", Json{{"slot", 0}}, 2);
    raw(10, 1);
    call(12, "cal_cancel", Json(), 2);
    for (int pass = 0; pass < 5; ++pass) {
        call(20 + pass, "cal_start", Json{{"slot", 0}}, 2);
        const int direction = pass % 2 == 0 ? 1 : -1;
        for (int step = 0; step < 15; ++step) {
            raw(10 * direction, direction);
        }
        call(30 + pass, "cal_source");
        call(40 + pass, "cal_end", Json(), 2);
    }
    EXPECT_EQ(last["data"]["correction"], -5.7) << last.dump();
    call(50, "cal_reset");
    call(51, "cal_end");
    EXPECT_EQ(last["ok"], false);
    call(52, "no_such_op");

    host->write_line(R"({"close": true})");
    keep();
    EXPECT_EQ(host->wait(), 0);

    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    if (test::get_env("KELVANE_UPDATE_TRANSCRIPT")) {
        std::ofstream(KELVANE_TRANSCRIPT, std::ios::binary) << text;
        return;
    }
    const std::string expected = test::file_text(KELVANE_TRANSCRIPT);
    ASSERT_FALSE(expected.empty()) << "no transcript at " << KELVANE_TRANSCRIPT;
    // Line by line, so that a difference names its line.
    std::vector<std::string> wanted;
    for (std::size_t at = 0, end = 0; (end = expected.find('\n', at)) != std::string::npos;
         at = end + 1) {
        wanted.push_back(expected.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), wanted.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], wanted[i]) << "line " << i + 1;
    }
}

}  // namespace
}  // namespace kelvane::desktop
