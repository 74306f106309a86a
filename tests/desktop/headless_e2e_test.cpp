// The headless host with the application core and the real stand-in driver:
// the bridge's rules end to end, with real worker threads and a real device.

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "desktop/call_bridge.hpp"
#include "headless_fixture.hpp"

namespace kelvane::desktop {
namespace {

using Json = nlohmann::json;

// Compared as part of whole replies, so it must match the bridge's text letter for letter.
constexpr const char* busy = "Дождитесь окончания записи в драйвер.";

// The arguments of `apply` for profile 0 with a changed sensitivity.
Json edited(const Json& state, double sensitivity) {
    // Copies the whole edit object, so every field but the sensitivity goes back as the state gave
    // it.
    Json edit = state["profiles"][0]["edit"];
    edit["sensitivity"] = sensitivity;
    return Json{{"slot", 0}, {"edit", edit}};
}

TEST_F(HeadlessTest, InitApplyAndUndoAgainstTheStandInDriver) {
    start_driver();
    start();
    post(1, "init");
    const Json init = reply();
    ASSERT_EQ(init["ok"], true) << init.dump();
    EXPECT_EQ(init["data"]["status"]["kind"], "ready");
    EXPECT_EQ(init["data"]["undo"], false);
    // Kept from the first reply, so the checks after the undo do not depend on the driver's
    // default value.
    const double before = init["data"]["profiles"][0]["edit"]["sensitivity"];

    post(2, "apply", edited(init["data"], 1.5));
    const Json applied = reply();
    ASSERT_EQ(applied["ok"], true) << applied.dump();
    EXPECT_EQ(applied["id"], 2);
    EXPECT_EQ(applied["data"]["warning"], nullptr);
    // `apply` wraps the new state in `data.state` beside a warning, while `init`, `undo` and
    // `refresh` put the state directly in `data`.
    EXPECT_EQ(applied["data"]["state"]["undo"], true);
    EXPECT_EQ(applied["data"]["state"]["profiles"][0]["edit"]["sensitivity"], 1.5);

    post(3, "undo");
    const Json undone = reply();
    ASSERT_EQ(undone["ok"], true) << undone.dump();
    // The single write has been taken back, so nothing is left to undo.
    EXPECT_EQ(undone["data"]["undo"], false);
    EXPECT_EQ(undone["data"]["profiles"][0]["edit"]["sensitivity"], before);

    post(4, "refresh");  // the driver holds the restored configuration
    EXPECT_EQ(reply()["data"]["profiles"][0]["edit"]["sensitivity"], before);
}

TEST_F(HeadlessTest, WritesOneAtATimeAndCloseWaitsForTheWrite) {
    // Write 2 must still be running when the next three messages arrive, hence a driver started
    // with a delay.
    start_driver({"--delay-ms", "150"});
    start();
    post(1, "init");
    const Json init = reply();
    ASSERT_EQ(init["ok"], true) << init.dump();

    post(2, "apply", edited(init["data"], 1.25));
    post(3, "apply", edited(init["data"], 2));
    post(4, "response_curve", edited(init["data"], 2));
    // The largest 32-bit id has to come back unchanged, not as a negative or rounded number.
    post(4294967295u, "curve", edited(init["data"], 2));
    // The three refusals come in the order of the posts and ahead of the reply to write 2, which
    // was posted before them.
    EXPECT_EQ(reply(), (Json{{"error", busy}, {"id", 3}, {"ok", false}}));
    EXPECT_EQ(reply(), (Json{{"error", busy}, {"id", 4}, {"ok", false}}));
    EXPECT_EQ(reply(), (Json{{"error", busy}, {"id", 4294967295u}, {"ok", false}}));
    const Json first = reply();
    EXPECT_EQ(first["id"], 2);
    EXPECT_EQ(first["ok"], true) << first.dump();

    // Close while a write runs: the window stays until that write's reply.
    post(5, "apply", edited(init["data"], 1.75));
    host->write_line(R"({"close": true})");
    const Json last = reply();
    EXPECT_EQ(last["id"], 5);
    EXPECT_EQ(last["ok"], true) << last.dump();
    // The exit notice follows the reply to write 5, and only then does the process end with code
    // 0.
    EXPECT_EQ(next(), (Json{{"exit", 0}}));
    EXPECT_EQ(host->wait(), 0);
}

TEST_F(HeadlessTest, CalibrationSeriesOfFivePassesFromRawInput) {
    start_driver();
    start();
    post(1, "init");
    ASSERT_EQ(reply()["ok"], true);
    for (int pass = 0; pass < 5; ++pass) {
        SCOPED_TRACE(pass);
        // Ids 10 to 14 start the passes and 20 to 24 end them, so a reply cannot be taken for that
        // of another call.
        post(10 + pass, "cal_start", Json{{"slot", 0}});
        // The switch to raw input is reported before the reply, so the page is told of the start
        // only when motion can be counted.
        EXPECT_EQ(next(), (Json{{"raw_input", true}}));
        EXPECT_EQ(reply(), (Json{{"data", nullptr}, {"id", 10 + pass}, {"ok", true}}));
        // Right, then left, alternately; drifting downward going right.
        const int direction = pass % 2 == 0 ? 1 : -1;
        for (int step = 0; step < 15; ++step) {
            // Each pass adds up to 150 across and 15 down, or -150 and -15 on the way back. Both
            // lie on the same line, so the direction of travel does not change the angle.
            raw(10 * direction, direction);
        }
        post(20 + pass, "cal_end");
        // Raw input goes off before the core ends the pass and answers.
        EXPECT_EQ(next(), (Json{{"raw_input", false}}));
        const Json ended = reply();
        ASSERT_EQ(ended["ok"], true) << ended.dump();
        // The angles pile up over the series: one after the first pass, five after the last.
        EXPECT_EQ(ended["data"]["angles"].size(), static_cast<std::size_t>(pass + 1));
        if (pass < 4) {
            // A correction needs all five passes; until then the field is null.
            EXPECT_EQ(ended["data"]["correction"], nullptr);
        } else {
            // atan(15 / 150) is 5.710593 degrees. The correction is the same angle with its sign
            // turned, to one decimal, and five equal passes have a spread of 0.
            EXPECT_NEAR(ended["data"]["angles"][4].get<double>(), 5.710593, 1e-5);
            EXPECT_EQ(ended["data"]["correction"], -5.7);
            EXPECT_EQ(ended["data"]["spread"], 0);
        }
    }
}

TEST_F(HeadlessTest, IdentifiesTheMouseByTheIdOfItsRawLines) {
    // The demonstration configuration: profile 1 "Игровой" is the one of the
    // mouse "Virtual core XTEST pointer".
    const auto image = folder.path() / "demo.image";
    // The image file has to exist before the driver is started with it; a result of 0 means the
    // tool ran and succeeded.
    ASSERT_EQ(
        std::system((test::program_path("kelvane-demo-image") + " " + image.string()).c_str()), 0);
    start_driver({"--image", image.string()});
    start();
    post(1, "init");
    ASSERT_EQ(reply()["ok"], true);

    // Slot 1 is the profile tied to the mouse named in the raw lines below.
    post(2, "cal_start", Json{{"slot", 1}});
    EXPECT_EQ(next(), (Json{{"raw_input", true}}));
    EXPECT_EQ(reply()["ok"], true);
    for (int step = 0; step < 15; ++step) {
        raw(10, 0, true, "Virtual core XTEST pointer");
    }
    post(3, "cal_source");
    // The motion so far has identified the mouse, so `data` is an object. Without a running pass
    // the same call answers null, as the focus test shows.
    EXPECT_EQ(reply(), (Json{{"data", {{"enabled", false}, {"needed", false}, {"shared", false}}},
                             {"id", 3},
                             {"ok", true}}));
    post(4, "cal_end");
    EXPECT_EQ(next(), (Json{{"raw_input", false}}));
    // 15 steps of 10 to the right with no vertical part give an angle of exactly 0.
    EXPECT_EQ(reply()["data"]["angles"], Json::array({0.0}));

    post(5, "cal_start", Json{{"slot", 1}});
    EXPECT_EQ(next(), (Json{{"raw_input", true}}));
    EXPECT_EQ(reply()["ok"], true);
    // One unidentified movement is enough to spoil the pass, but the error is told only when
    // `cal_end` asks for the result.
    raw(-10, 0, true, nullptr);  // identification fails
    post(6, "cal_end");
    EXPECT_EQ(next(), (Json{{"raw_input", false}}));
    EXPECT_EQ(reply()["error"],
              "Windows не сообщила идентификатор мыши. Переподключите устройство и повторите "
              "проход.");
}

TEST_F(HeadlessTest, FocusLossAbortsAnArmedPassForGood) {
    start_driver();
    start();
    post(1, "init");
    ASSERT_EQ(reply()["ok"], true);
    post(2, "cal_start", Json{{"slot", 0}});
    EXPECT_EQ(next(), (Json{{"raw_input", true}}));
    EXPECT_EQ(reply()["ok"], true);

    host->write_line(R"({"focus_lost": true})");
    // The notice comes without any call from the page, so no reply goes with it.
    EXPECT_EQ(next(), (Json{{"raw_input", false}}));
    host->write_line(R"({"focus_lost": true})");  // off already: nothing
    raw(10, 0);                                   // not counted any more
    post(3, "cal_source");
    // Null data: the aborted pass has left no source behind.
    EXPECT_EQ(reply(), (Json{{"data", nullptr}, {"id", 3}, {"ok", true}}));
    // Raw input is off already, so this time the reply comes with no notice before it.
    post(4, "cal_end");
    EXPECT_EQ(
        reply(),
        (Json{{"error", "Измерение не начато или было прервано."}, {"id", 4}, {"ok", false}}));
}

TEST_F(HeadlessTest, RefreshDuringAPassSwitchesRawInputOffFirst) {
    start_driver();
    start();
    post(1, "init");
    ASSERT_EQ(reply()["ok"], true);
    post(2, "cal_start", Json{{"slot", 0}});
    EXPECT_EQ(next(), (Json{{"raw_input", true}}));
    EXPECT_EQ(reply()["ok"], true);
    raw(10, 0, false);  // the window is not in front: the pass fails
    post(3, "refresh");
    // The notice precedes the reply to `refresh`, so no motion can reach the pass while the state
    // is read again.
    EXPECT_EQ(next(), (Json{{"raw_input", false}}));
    const Json refreshed = reply();
    EXPECT_EQ(refreshed["id"], 3);
    EXPECT_EQ(refreshed["ok"], true);
    post(4, "cal_end");
    // This is the text for a pass that is not running, the same as after a focus loss: `refresh`
    // has ended the pass, and its earlier failure is no longer reported.
    EXPECT_EQ(reply()["error"], "Измерение не начато или было прервано.");
}

TEST_F(HeadlessTest, IgnoresMessagesOfOneMebibyteAndMore) {
    // No driver is started, as `cal_source` answers without one.
    start();
    const std::string call = R"({"id":9,"op":"cal_source"})";
    // The padding is measured on the inner text, so that alone is one byte over the limit; the
    // line sent to the host is longer still because of its wrapping.
    host->write_line(
        Json{{"post", call + std::string(max_message_bytes + 1 - call.size(), ' ')}}.dump());
    // Exactly max_message_bytes long, which is still accepted.
    host->write_line(
        Json{{"post", call + std::string(max_message_bytes - call.size(), ' ')}}.dump());
    EXPECT_EQ(reply(), (Json{{"data", nullptr}, {"id", 9}, {"ok", true}}));
}

}  // namespace
}  // namespace kelvane::desktop
