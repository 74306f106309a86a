// The operation table against the real glissor-sim process, with a private
// runtime folder for the driver and a private data folder for profiles.

#include "app/dispatch.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app_state.hpp"
#include "app/core.hpp"
#include "app/driver_state.hpp"
#include "driver/device.hpp"
#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"
#include "support/child_process.hpp"
#include "support/driver_fixture.hpp"
#include "support/images.hpp"
#include "wire/encode.hpp"

namespace kelvane::app {
namespace {

using nlohmann::json;
using test::run_sim;
using test::SimProcess;

// These texts are compared whole with what the operations answer, so a change of wording in the
// application has to be repeated here.
constexpr const char* changed_elsewhere =
    "Конфигурация изменилась в другом окне. Обновите драйвер и повторите изменение.";
constexpr const char* nothing_to_undo = "Нет предыдущего применения.";
constexpr const char* not_connected = "Драйвер не подключён.";
constexpr const char* no_pass = "Сначала выполните пробный проход этой мышью.";

// Arguments for apply and the two curve operations: the default edit with one changed number. The
// edit goes through the application's own encoder, so its members are complete, while `vertical`
// and `range` are left out and the operations must accept that.
std::string apply_args(double sensitivity, std::uint64_t slot = 0) {
    model::Edit edit;
    edit.sensitivity = sensitivity;
    return R"({"slot":)" + std::to_string(slot) + R"(,"edit":)" + wire::encode(edit).text + "}";
}

// Each test sends operations by name and JSON text through dispatch(), against one AppState that
// lives as long as the test, so the order of calls within a test matters. A test that does not
// call serve() or serve_image() runs without a driver. Results are checked in three places: the
// reply, the state held in memory and the image read back from the simulator.
class Dispatch : public test::DriverFixture {
  protected:
    void serve_image(const driver::ConfigImage& image) {
        serve({"--image", file("served", image)});
    }

    // Another program writes `image` to the driver.
    void write_from_outside(const driver::ConfigImage& image) {
        // The write goes through a separate simulator command, so `state` learns nothing of it. A
        // failed ASSERT below leaves only this helper; the calling test continues.
        const auto written = run_sim({"write", file("outside", image)});
        ASSERT_EQ(written.exit_code, 0) << written.err;
    }

    // Runs one operation and hands back its data, failing the test when the
    // operation fails.
    json ok(std::string_view op, std::string_view args = "null") {
        // The failure text is streamed only when the expectation fails, so error() is not called
        // on a successful result. The expectation does not stop the test, hence the null document
        // returned in that case.
        const auto result = call(op, args);
        EXPECT_TRUE(result) << op << ": " << result.error();
        return result ? json::parse(result->text) : json();
    }

    // The counterpart of ok(): the operation must fail, and its text is handed back. An unexpected
    // success gives an empty string, so a comparison with an expected message fails as well.
    std::string error(std::string_view op, std::string_view args = "null") {
        const auto result = call(op, args);
        EXPECT_FALSE(result) << op << " succeeded";
        return result ? std::string() : result.error();
    }

    // The arguments go through the application's own parser, not nlohmann's, as the tests should
    // meet the same value type that dispatch() takes. The default "null" stands for a call without
    // arguments.
    Result<kelvane::json::JsonText> call(std::string_view op, std::string_view args) {
        const auto parsed = kelvane::json::parse_json(args);
        EXPECT_TRUE(parsed) << parsed.error();
        return dispatch(state, op, parsed.value_or(kelvane::json::Json()));
    }

    // Every file under the data folder with its bytes.
    std::map<std::string, std::string> folder_listing() const {
        // Keyed by full path, so comparing two listings shows a file added, removed or renamed as
        // well as changed bytes.
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_.data())) {
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                files[entry.path().string()] = {std::istreambuf_iterator<char>(in), {}};
            }
        }
        return files;
    }

    // One motion of a mouse during an armed pass.
    void move_mouse(std::int32_t x, std::int32_t y) {
        // The fixed handle makes successive motions come from one and the same mouse.
        calibration::RawMouseMessage message{
            .raw_input = true, .foreground = true, .x = x, .y = y, .handle = 5};
        // The lambda answers the lookup from handle to device id with HID\MOUSE. An image whose
        // device record should match this mouse has to carry that id.
        take_raw_input(
            state, message, [](std::uint64_t) -> Result<std::string> { return "HID\\MOUSE"; },
            raw_devices);
    }

    AppState state;
    // Kept beside the state and passed to each motion, so it lasts across the passes of one test.
    calibration::RawDevices raw_devices;
};

TEST_F(Dispatch, InitWithoutDriverShowsTheDefaults) {
    // Nothing is served here, so the document describes the default image: one profile and only
    // the entry with index -1. The lists are filled although `state.live` stays empty, which is
    // why `active` is checked separately.
    const json doc = ok("init");
    EXPECT_EQ(doc["status"]["kind"], "missing");
    EXPECT_EQ(doc["status"]["detail"],
              "Установите драйвер из папки Driver-x64, перезагрузите Windows и обновите "
              "подключение.");
    EXPECT_EQ(doc["active"], false);
    EXPECT_EQ(doc["undo"], false);
    ASSERT_EQ(doc["profiles"].size(), 1u);
    EXPECT_EQ(doc["profiles"][0]["name"], "default");
    ASSERT_EQ(doc["devices"].size(), 1u);
    EXPECT_EQ(doc["devices"][0]["index"], -1);
    EXPECT_FALSE(state.live);
}

TEST_F(Dispatch, InitWithTheDriverAndWithAnotherVersion) {
    serve();
    json doc = ok("init");
    EXPECT_EQ(doc["status"]["kind"], "ready");
    EXPECT_EQ(doc["status"]["detail"], "Glissor 1.7.0 подключён.");
    EXPECT_EQ(doc["active"], true);
    EXPECT_EQ(state.live, driver::default_image());

    // The state still holds the image from the first reading. The refresh that meets the other
    // version must drop it, not go on showing it as live.
    server_.reset();
    serve({"--version", "1.6.2"});
    doc = ok("refresh");
    EXPECT_EQ(doc["status"]["kind"], "error");
    EXPECT_EQ(doc["status"]["detail"], "Требуется Glissor 1.7.0. Драйвер сообщил версию 1.6.2.");
    EXPECT_EQ(doc["active"], false);
    EXPECT_FALSE(state.live);
}

// The apply reply is the state document, then the warning.
TEST(ApplyReply, StateThenWarning) {
    // A plain TEST, since a default state needs neither simulator nor folder. Both encodings start
    // from the same state, so the reply can be compared byte for byte, including the order of its
    // members.
    const AppState state;
    const auto document = encoded_state(state);
    ASSERT_TRUE(document) << document.error();
    const auto with_warning = encoded_apply_reply(state, "Недоступна папка профилей пользователя.");
    ASSERT_TRUE(with_warning) << with_warning.error();
    EXPECT_EQ(with_warning->text, R"({"state":)" + document->text +
                                      R"(,"warning":"Недоступна папка профилей пользователя."})");
    // Without a warning the member is still written, as null; the page can rely on its presence.
    const auto without = encoded_apply_reply(state, std::nullopt);
    ASSERT_TRUE(without) << without.error();
    EXPECT_EQ(without->text, R"({"state":)" + document->text + R"(,"warning":null})");
}

TEST_F(Dispatch, UnknownOperationsAndCase) {
    // Names must match exactly: another case, a near synonym and the empty name are refused alike.
    // The arguments are null in these calls, yet the answer is about the command.
    for (const char* op : {"Init", "APPLY", "Delete", "remove", ""}) {
        EXPECT_EQ(error(op), "Неизвестная команда приложения.") << op;
    }
}

TEST_F(Dispatch, ApplyThenUndoRestoresTheFirstImage) {
    serve();
    ok("init");
    // Read back from the simulator and compared as a whole image later, so a stray change outside
    // the edited field would show after the undo.
    const driver::ConfigImage first = driver_image();

    const json applied = ok("apply", apply_args(2));
    EXPECT_TRUE(applied["warning"].is_null());
    EXPECT_EQ(applied["state"]["undo"], true);
    EXPECT_EQ(applied["state"]["profiles"][0]["edit"]["sensitivity"], 2.0);
    EXPECT_NE(driver_image(), first);
    // The copy in memory has to follow the write; the next apply compares the driver with it.
    EXPECT_EQ(state.live, driver_image());

    // undo answers with the state document itself, without the state and warning wrapper that
    // apply uses.
    const json undone = ok("undo");
    EXPECT_EQ(undone["undo"], false);
    EXPECT_EQ(undone["profiles"][0]["edit"]["sensitivity"], 1.0);
    EXPECT_EQ(driver_image(), first);
    // Undo goes back one step only: having restored the first image, it has nothing left.
    EXPECT_EQ(error("undo"), nothing_to_undo);
}

TEST_F(Dispatch, UndoRightAfterStartFails) {
    serve();
    ok("init");
    // Reading the driver fills the live image but records no earlier one, so there is nothing to
    // go back to.
    EXPECT_EQ(error("undo"), nothing_to_undo);
}

TEST_F(Dispatch, RefreshKeepsUndoOnlyWhileTheDriverIsUnchanged) {
    serve();
    ok("init");
    ok("apply", apply_args(2));
    // The refresh finds exactly what the apply wrote, so the undo step is still valid.
    EXPECT_EQ(ok("refresh")["undo"], true);

    // Only the rotation differs from the defaults, which makes the outside write easy to recognise
    // in the document below.
    driver::ConfigImage outside = driver::default_image();
    bytes::store<double>(driver::profile_record(bytes::Bytes(outside), 0),
                         layout::profile::rotation, 7);
    write_from_outside(outside);
    const json doc = ok("refresh");
    // The driver no longer holds what the last apply wrote, so the step back from it is dropped
    // along with the old reading.
    EXPECT_EQ(doc["undo"], false);
    EXPECT_EQ(doc["profiles"][0]["edit"]["rotation"], 7.0);
}

TEST_F(Dispatch, ApplyAfterAnOutsideChangeWritesNothingUntilRefresh) {
    serve();
    ok("init");
    driver::ConfigImage outside = driver::default_image();
    bytes::store<double>(driver::profile_record(bytes::Bytes(outside), 0),
                         layout::profile::rotation, 7);
    write_from_outside(outside);

    // A copy from before the attempt; the refused apply must not quietly replace the image in
    // memory with the newer one from the driver.
    const AppState before = state;
    EXPECT_EQ(error("apply", apply_args(2)), changed_elsewhere);
    EXPECT_EQ(driver_image(), outside);
    EXPECT_EQ(state.live, before.live);
    EXPECT_FALSE(state.undo);

    ok("refresh");
    // The same arguments that were refused now pass, because the refresh has brought the image in
    // memory level with the driver.
    const json applied = ok("apply", apply_args(2));
    EXPECT_EQ(applied["state"]["profiles"][0]["edit"]["sensitivity"], 2.0);
    ASSERT_TRUE(state.undo);
    // Undo leads back to the outside program's image, rotation 7 included, and not to the defaults
    // read at the start.
    EXPECT_EQ(state.undo->restore(*state.live), outside);
}

TEST_F(Dispatch, FailedCommitsLeaveTheStateAsItWas) {
    struct Case {
        std::vector<std::string> flags;
        std::string start;  // the failure text begins so
    };
    // One simulator refuses the write, the other takes it but reads back something else. The first
    // text is given only as far as its fixed beginning, so both are compared as prefixes.
    const Case cases[] = {
        {{"--refuse-writes"}, "Ошибка обмена с драйвером. "},
        {{"--readback-differs"},
         "Запись отправлена. Драйвер вернул другую конфигурацию. Обновите подключение."},
    };
    for (const Case& c : cases) {
        serve(c.flags);
        ok("init");
        // Taken after init in each round, since the state is shared by the cases and init reads
        // the new simulator.
        const std::optional<driver::ConfigImage> live = state.live;
        EXPECT_TRUE(error("apply", apply_args(2)).starts_with(c.start)) << c.flags[0];
        EXPECT_EQ(state.live, live);
        EXPECT_FALSE(state.undo);
        // Ends this round's simulator before the next one is started with other flags.
        server_.reset();
    }

    // The driver went away after it was read.
    serve();
    ok("init");
    server_.reset();
    // The image read earlier is still in memory, so this is a lost connection and has its own
    // text, unlike the one for a driver that was not there at the start.
    EXPECT_EQ(error("apply", apply_args(2)), "Драйвер отключён. Обновите подключение.");
}

TEST_F(Dispatch, ApplyRecordsTheLastAppliedEditAndWarnsWhenItCannot) {
    serve();
    ok("init");
    ok("apply", apply_args(2));
    // No save has been made, so the single entry is the record that apply itself leaves.
    json listed = ok("library");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["name"], "Последнее применение");
    EXPECT_EQ(listed[0]["edit"]["sensitivity"], 2.0);

    // device_apply leaves the record alone.
    ok("device_apply",
       R"({"index":-1,"config":{"disabled":false,"original":false,"lock_time":false,"dpi":800,"polling":0}})");
    EXPECT_EQ(ok("library")[0]["edit"]["sensitivity"], 2.0);

    // A data folder that cannot be created: the driver still changes.
    std::ofstream(folder_ / "blocker") << "x";
    ::setenv("LOCALAPPDATA", (folder_ / "blocker").c_str(), 1);
    // LOCALAPPDATA now names a regular file, so no folder can be made beneath it. The reply is
    // still a success and carries the reason as its warning.
    const json applied = ok("apply", apply_args(3));
    ASSERT_TRUE(applied["warning"].is_string());
    EXPECT_TRUE(applied["warning"].get<std::string>().starts_with(
        "Не удалось прочитать или сохранить профили. "));
    EXPECT_EQ(applied["state"]["profiles"][0]["edit"]["sensitivity"], 3.0);

    ::unsetenv("LOCALAPPDATA");
    ::unsetenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Copied before the variable is removed, because the pointer from getenv may not outlive the
    // change.
    const std::string saved_home = home ? home : "";
    ::unsetenv("HOME");
    // With none of the three variables set there is no place to derive a data folder from, which
    // gives a different warning from a folder that cannot be created.
    const json unavailable = ok("apply", apply_args(4));
    // Put back before the expectations, so that tests run later in this process find their HOME
    // again.
    if (!saved_home.empty()) {
        ::setenv("HOME", saved_home.c_str(), 1);
    }
    EXPECT_EQ(unavailable["warning"], "Недоступна папка профилей пользователя.");
    EXPECT_EQ(unavailable["state"]["profiles"][0]["edit"]["sensitivity"], 4.0);
}

TEST_F(Dispatch, ApplyWithoutDriver) {
    ok("init");
    // The three calls show the order of the checks: arguments first, then the slot, then the
    // connection. Null arguments and slot 1, which the default image lacks, are reported as such
    // although no driver is connected either.
    EXPECT_EQ(error("apply", apply_args(2)), not_connected);
    EXPECT_EQ(error("apply"), "Проверьте значения полей. Введите число для каждого параметра.");
    EXPECT_EQ(error("apply", apply_args(2, 1)),
              "Профиль больше не доступен. Обновите данные драйвера.");
}

TEST_F(Dispatch, DeviceApplyOnTheDefaultsAndOnADevice) {
    serve_image(test::images::unnamed_device());
    ok("init");
    // Index -1 addresses the default settings, which come first in the document, so device n of
    // the driver is found at devices[n + 1]. Here only entry 0 may change.
    json doc = ok(
        "device_apply",
        R"({"index":-1,"config":{"disabled":false,"original":true,"lock_time":false,"dpi":0,"polling":0}})");
    EXPECT_EQ(doc["devices"][0]["config"]["original"], true);
    EXPECT_EQ(doc["devices"][1]["config"]["original"], false);

    doc = ok(
        "device_apply",
        R"({"index":0,"config":{"disabled":false,"original":false,"lock_time":true,"dpi":800,"polling":1000}})");
    EXPECT_EQ(doc["devices"][1]["config"]["dpi"], 800);
    EXPECT_EQ(doc["devices"][1]["config"]["lock_time"], true);
    // The default settings keep their own value when a single device is changed.
    EXPECT_EQ(doc["devices"][0]["config"]["dpi"], 0);
    EXPECT_EQ(doc["undo"], true);
    // Checked in the driver as well, where the record is counted from 0.
    EXPECT_EQ(driver::read_device(driver_image(), 0).config.dpi, 800);

    // Index 1 lies past the only device record. The arguments decode, so the answer speaks of
    // changed devices, not of bad fields.
    EXPECT_EQ(
        error(
            "device_apply",
            R"({"index":1,"config":{"disabled":false,"original":false,"lock_time":false,"dpi":0,"polling":0}})"),
        "Настройки устройства изменились. Обновите драйвер.");
}

TEST_F(Dispatch, RawModeNeedsAMeasuredMouseAndKeepsIt) {
    serve_image(test::images::unnamed_device());
    ok("init");
    // The mode is set on the mouse that was measured; before a pass there is none, and cal_source
    // answers null for the same reason.
    EXPECT_EQ(error("raw_mode", R"({"enabled":true})"), no_pass);
    EXPECT_TRUE(ok("cal_source").is_null());

    // One pass of the mouse that has its own device record.
    ok("cal_start", R"({"slot":0})");
    // A single motion of 300 counts is long enough for the pass to yield an angle.
    move_mouse(300, 0);
    const json series = ok("cal_end");
    ASSERT_EQ(series["angles"].size(), 1u);
    json source = ok("cal_source");
    EXPECT_EQ(source, (json{{"enabled", false}, {"needed", false}, {"shared", false}}));

    // The switch lands in the `original` setting of the mouse's own record, at devices[1], and
    // leaves the defaults alone.
    const json doc = ok("raw_mode", R"({"enabled":true})");
    EXPECT_EQ(doc["devices"][1]["config"]["original"], true);
    EXPECT_EQ(doc["devices"][0]["config"]["original"], false);
    source = ok("cal_source");
    EXPECT_EQ(source["enabled"], true);
    // Angles measured before the switch are discarded and no pass is left running, yet the source
    // above is still known, so the user can measure again with the same mouse.
    EXPECT_TRUE(state.calibration.angles.empty());
    EXPECT_EQ(error("cal_end"), "Измерение не начато или было прервано.");

    // A new reading may list other devices, so the measured mouse is forgotten with it.
    ok("refresh");
    EXPECT_TRUE(ok("cal_source").is_null());
}

TEST_F(Dispatch, CalibrationOperationsThroughTheTable) {
    ok("init");
    // The slot must be a JSON number; a string of digits is not converted.
    EXPECT_EQ(error("cal_start", R"({"slot":"0"})"),
              "Проверьте значения полей. Введите число для каждого параметра.");
    EXPECT_TRUE(ok("cal_start", R"({"slot":0})").is_null());
    EXPECT_EQ(state.cal_slot, 0u);
    // Some movement comes before the cancel, so that a pass with data in it is what gets dropped.
    move_mouse(60, 0);
    move_mouse(60, 0);
    EXPECT_TRUE(ok("cal_cancel").is_null());
    EXPECT_FALSE(state.calibration.pass_active);
    EXPECT_TRUE(ok("cal_reset").is_null());

    // Without a driver the mouse counts unprocessed and is no source.
    ok("cal_start", R"({"slot":0})");
    move_mouse(300, 30);
    const json series = ok("cal_end");
    // The direction of the movement in degrees: atan(30 / 300) is about 5.71.
    EXPECT_NEAR(series["angles"][0].get<double>(), 5.71, 0.005);
    // One pass gives an angle but no correction yet.
    EXPECT_TRUE(series["correction"].is_null());
    EXPECT_TRUE(ok("cal_source").is_null());

    // A refresh empties the series.
    ok("refresh");
    EXPECT_TRUE(state.calibration.angles.empty());
}

TEST_F(Dispatch, CalStateTracesThePassAndNamesTheMouseRefusedForAnotherProfile) {
    // The first profile keeps its default name and the device refers to the second by name, while
    // the document reports such references as slot numbers.
    serve_image(test::build_image(
        {.profiles = {{}, {.name = u"Игры"}},
         .devices = {{.name = u"Рабочая мышь", .id = u"HID\\MOUSE", .profile = u"Игры"}}}));
    const json started = ok("init");
    EXPECT_EQ(started["devices"][0]["profile"], 0) << "the default settings use the first profile";
    EXPECT_EQ(started["devices"][1]["profile"], 1);
    json report = ok("cal_state");
    // Before a pass the report already has its full set of members, with null, zero or an empty
    // list as their values.
    EXPECT_EQ(report, (json{{"active", false},
                            {"angle", nullptr},
                            {"mouse", nullptr},
                            {"path", 0},
                            {"refused", nullptr},
                            {"trace", json::array()},
                            {"x", 0},
                            {"y", 0}}));

    // The editor's profile is the first; the mouse uses the second.
    ok("cal_start", R"({"slot":0})");
    // The pass runs on slot 0, but this mouse is bound to slot 1. The mismatch comes out as an
    // error of cal_end, and cal_state then names the mouse.
    move_mouse(50, 5);
    EXPECT_EQ(error("cal_end"),
              "У мыши другой профиль драйвера. Выберите его в редакторе и начните серию заново.");
    // `device` is the index of the driver's record, so 0 here is the entry at devices[1] of the
    // state document.
    const json mouse = {
        {"device", 0}, {"id", "HID\\MOUSE"}, {"name", "Рабочая мышь"}, {"profile", 1}};
    report = ok("cal_state");
    EXPECT_EQ(report["refused"], mouse);
    EXPECT_EQ(report["mouse"], mouse);

    // On its own profile the pass counts; its trace and angle follow it.
    ok("cal_start", R"({"slot":1})");
    EXPECT_TRUE(ok("cal_state")["refused"].is_null()) << "a new pass forgets the refusal";
    for (int i = 0; i < 3; ++i) {
        move_mouse(100, 10);
    }
    report = ok("cal_state");
    EXPECT_EQ(report["active"], true);
    // The trace holds running totals, not single motions: three moves of (100, 10) give (100, 10),
    // (200, 20) and (300, 30).
    EXPECT_EQ(report["trace"], (json{{100, 10}, {200, 20}, {300, 30}}));
    EXPECT_NEAR(report["angle"].get<double>(), 5.71, 0.005);
    // cal_end is called inside this expectation and ends the pass, so the order of lines matters:
    // `report` was taken while the pass ran, and the next check sees it ended.
    EXPECT_NEAR(report["angle"].get<double>(), ok("cal_end")["angles"][0].get<double>(), 1e-12);
    EXPECT_NEAR(ok("cal_state")["angle"].get<double>(), 5.71, 0.005)
        << "the ended pass keeps its own direction";

    ok("refresh");
    EXPECT_TRUE(ok("cal_state")["mouse"].is_null()) << "a new reading forgets the mouse";
}

TEST_F(Dispatch, PlotsAndSaveWorkWithoutDriver) {
    ok("init");
    const std::string args = apply_args(1);
    // Slot 0 is the default image's one profile, so both plots work with no driver connected.
    EXPECT_EQ(ok("curve", args).size(), 161u);
    EXPECT_EQ(ok("response_curve", args).size(), 161u);
    model::Edit edit;
    EXPECT_TRUE(ok("save", R"({"name":"Дом","edit":)" + wire::encode(edit).text + "}").is_null());
    EXPECT_EQ(ok("library")[0]["name"], "Дом");
}

TEST_F(Dispatch, SavedProfilesAreRenamedDeletedAndRestoredThroughTheTable) {
    const std::string edit = wire::encode(model::Edit{}).text;
    ok("save", R"({"name":"Дом","edit":)" + edit + R"(,"profile":"Игры"})");
    ok("save", R"({"name":"Гость","edit":)" + edit + R"(,"profile":null})");
    json listed = ok("library");
    ASSERT_EQ(listed.size(), 2u);
    // The profile saved second comes first: the list is ordered by name, not by time of saving.
    EXPECT_EQ(listed[1]["name"], "Дом");
    EXPECT_EQ(listed[1]["profile"], "Игры");
    EXPECT_TRUE(listed[0]["profile"].is_null());
    EXPECT_TRUE(listed[1]["saved"].is_number_integer());
    // Later operations address a profile by this file, not by the name shown to the user.
    const std::string home = listed[1]["file"];

    // Differs from the other saved name only in the case of a Cyrillic letter, so the check for
    // duplicates has to ignore case beyond ASCII.
    EXPECT_EQ(error("rename", json{{"file", home}, {"name", "гость"}}.dump()),
              "Такой профиль уже есть. Выберите другое имя.");
    const json renamed = ok("rename", json{{"file", home}, {"name", "Дача"}}.dump());
    // The rename answers with a file of its own, and the following delete uses that one.
    const std::string cottage = renamed["file"];
    EXPECT_EQ(ok("library")[1]["name"], "Дача");

    const json deleted = ok("delete", json{{"file", cottage}}.dump());
    EXPECT_EQ(ok("library").size(), 1u);
    // The answer of delete is passed on unchanged as the arguments of restore.
    EXPECT_TRUE(ok("restore", deleted.dump()).is_null());
    EXPECT_EQ(ok("library")[1]["name"], "Дача");
    // The driver profile given at the save has survived the rename, the delete and the restore.
    EXPECT_EQ(ok("library")[1]["profile"], "Игры");

    const char* bad_args = "Проверьте значения полей. Введите число для каждого параметра.";
    // Four ways to miss the expected form: a member left out, a number for a string, no arguments,
    // and an optional member of the wrong type. They share one text.
    EXPECT_EQ(error("rename", R"({"file":"p-61.json"})"), bad_args);
    EXPECT_EQ(error("delete", R"({"file":1})"), bad_args);
    EXPECT_EQ(error("restore", "null"), bad_args);
    EXPECT_EQ(error("save", R"({"name":"x","edit":)" + edit + R"(,"profile":5})"), bad_args);
}

TEST_F(Dispatch, PreviewReadsASavedProfileAndItsCurveWithoutWriting) {
    serve_image(test::images::two_profiles_two_devices());
    ok("init");
    model::Edit saved;
    saved.sensitivity = 1.5;
    saved.rotation = -2.5;
    ok("save", R"({"name":"Дом","edit":)" + wire::encode(saved).text + "}");
    const std::string file = ok("library")[0]["file"];
    // Both snapshots are taken after the save, so a later difference could come only from the
    // preview.
    const driver::ConfigImage driver_before = driver_image();
    const auto folder_before = folder_listing();

    // The settings as saved, and the samples response_curve gives for them.
    const json shown = ok("preview", json{{"file", file}, {"slot", 1}, {"range", 25}}.dump());
    EXPECT_EQ(shown["name"], "Дом");
    EXPECT_EQ(shown["edit"], json::parse(wire::encode(saved).text));
    EXPECT_TRUE(shown["fault"].is_null());
    // Slot and range must equal those of the preview above, otherwise the two curves would differ
    // for a good reason.
    EXPECT_EQ(shown["samples"], ok("response_curve", R"({"slot":1,"range":25,"edit":)" +
                                                         wire::encode(saved).text + "}"));
    EXPECT_EQ(shown["samples"].size(), 161u);
    EXPECT_EQ(driver_image(), driver_before);
    EXPECT_EQ(folder_listing(), folder_before);

    // The last-applied record is named by null; before any apply there is none.
    const char* not_found =
        "Профиль не найден: возможно, его уже удалили или переименовали. Обновите список.";
    EXPECT_EQ(error("preview", R"({"file":null,"slot":0})"), not_found);
    // This apply creates the record that null refers to, so the same arguments that failed just
    // before now succeed.
    ok("apply", apply_args(2));
    EXPECT_EQ(ok("preview", R"({"file":null,"slot":0})")["edit"]["sensitivity"], 2);

    // Only the program's own files in "profiles" are read, as rename and
    // delete take them; a missing one says so.
    for (const std::string refused : {"../last-applied.json", "p-61.json/../../last-applied.json",
                                      "last-applied.json", "p-61.json", "P-E0.json", ""}) {
        EXPECT_EQ(error("preview", json{{"file", refused}, {"slot", 0}}.dump()), not_found)
            << refused;
    }
    const char* bad_args = "Проверьте значения полей. Введите число для каждого параметра.";
    // The slot is required, whereas the range may be left out, as in the call for the last-applied
    // record above.
    EXPECT_EQ(error("preview", json{{"file", file}}.dump()), bad_args);
    EXPECT_EQ(error("preview", json{{"file", 5}, {"slot", 0}}.dump()), bad_args);
    EXPECT_EQ(error("preview", "null"), bad_args);

    // A slot the driver does not hold: the settings still come, the curve's
    // absence is explained.
    const json beyond = ok("preview", json{{"file", file}, {"slot", 9}}.dump());
    EXPECT_EQ(beyond["edit"]["sensitivity"], 1.5);
    // An empty list and a text in `fault` replace the curve; the operation as a whole still
    // succeeds.
    EXPECT_TRUE(beyond["samples"].empty());
    EXPECT_TRUE(beyond["fault"].is_string());
}

TEST_F(Dispatch, CoreRunsTheSameTable) {
    // A core brings its own state, separate from the fixture's. With no driver served, init must
    // give the same "missing" status, and an unknown name the same text, as the direct calls to
    // dispatch().
    const auto core = make_core();
    const auto reply =
        core->dispatch(wire::Call{.id = 1, .op = "init", .args = kelvane::json::Json()});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(json::parse(reply->text)["status"]["kind"], "missing");
    EXPECT_EQ(
        core->dispatch(wire::Call{.id = 2, .op = "nope", .args = kelvane::json::Json()}).error(),
        "Неизвестная команда приложения.");
}

}  // namespace
}  // namespace kelvane::app
