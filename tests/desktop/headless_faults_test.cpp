// The headless host under hostile input and faults, end to end with the real
// stand-in driver: every call is answered (or dropped by the envelope rules)
// with valid UTF-8, nothing blocks the main thread, a write killed at any
// moment leaves the old or the new image, and racing editors lose nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "headless_fixture.hpp"

namespace kelvane::desktop {
namespace {

using Json = nlohmann::json;

constexpr const char* sensor_text = "Проверьте числовые параметры сенсора.";
constexpr const char* curve_text = "Все параметры кривой должны быть конечными числами.";
constexpr const char* bad_args = "Проверьте значения полей. Введите число для каждого параметра.";
constexpr const char* storage_prefix = "Не удалось прочитать или сохранить профили. ";

// The arguments of `apply` for profile 0 with one member of the edit changed.
Json edited(const Json& state, const std::string& member, double value) {
    Json edit = state["profiles"][0]["edit"];
    edit[member] = value;
    return Json{{"slot", 0}, {"edit", edit}};
}

class HeadlessFaults : public HeadlessTest {
  protected:
    // Posts a page message exactly as written.
    void post_text(const std::string& text) { host->write_line(Json{{"post", text}}.dump()); }

    std::filesystem::path profiles() const {
        return folder.path() / "data" / "Kelvane" / "profiles";
    }
};

TEST_F(HeadlessFaults, HostileCallsAreAnsweredOrDroppedNeverLeftWaiting) {
    start();
    post(1, "init");
    const Json init = reply();
    ASSERT_EQ(init["ok"], true) << init.dump();

    // A call is one JSON value: text after a NUL makes it no call at all.
    post_text(std::string(R"({"id":2,"op":"cal_source"})") + '\0' + "garbage");

    // Numbers beyond the double range are infinite: refused by the checks
    // where a number belongs, and as a wrong kind where an integer does.
    // Built in place: GCC 12's Release build takes "1" + std::string(...)
    // for an overlapping copy (-Werror=restrict).
    std::string digits400(400, '0');
    digits400.front() = '1';
    const auto with = [&](const std::string& member, const std::string& number) {
        std::string text = Json{{"id", 3},
                                {"op", "response_curve"},
                                {"args", edited(init["data"], member, 12345.5)}}
                               .dump();
        return text.replace(text.find("12345.5"), 7, number);
    };
    post_text(with("sensitivity", "1e309"));
    EXPECT_EQ(reply(), (Json{{"error", sensor_text}, {"id", 3}, {"ok", false}}));
    post_text(with("sensitivity", "-" + digits400));
    EXPECT_EQ(reply(), (Json{{"error", sensor_text}, {"id", 3}, {"ok", false}}));
    Json curve = Json{{"id", 4}, {"op", "apply"}, {"args", init["data"]["profiles"][0]}};
    curve["args"] = {{"slot", 0}, {"edit", init["data"]["profiles"][0]["edit"]}};
    curve["args"]["edit"]["x"]["decay"] = 12345.5;
    std::string text = curve.dump();
    post_text(text.replace(text.find("12345.5"), 7, "1e400"));
    EXPECT_EQ(reply(), (Json{{"error", curve_text}, {"id", 4}, {"ok", false}}));
    post_text(R"({"id":5,"op":"cal_start","args":{"slot":)" + digits400 + "}}");
    EXPECT_EQ(reply(), (Json{{"error", bad_args}, {"id", 5}, {"ok", false}}));
    post_text(R"({"id":6,"op":"cal_source","args":1e309})");
    EXPECT_EQ(reply(), (Json{{"data", nullptr}, {"id", 6}, {"ok", true}}));
}

TEST_F(HeadlessFaults, LibraryRepliesStayValidUtf8AndASpecialFileBlocksNothing) {
    start();
    std::filesystem::create_directories(profiles());
    const std::filesystem::path fifo = profiles() / "p-66.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    post(1, "library");
    EXPECT_EQ(reply(), (Json{{"error", storage_prefix + fifo.string() + " · not a regular file"},
                             {"id", 1},
                             {"ok", false}}));
    post(2, "cal_source");
    EXPECT_EQ(reply(), (Json{{"data", nullptr}, {"id", 2}, {"ok", true}}));
    std::filesystem::remove(fifo);

    // reply() reads strictly: bytes that are not UTF-8 would fail the line.
    std::ofstream(profiles() / "p-\xff.json") << "{\"name\":\"\xff\"}";
    post(3, "library");
    const Json broken = reply();
    EXPECT_EQ(broken["ok"], false);
    EXPECT_TRUE(broken["error"].get<std::string>().starts_with(
        storage_prefix + (profiles() / "p-\uFFFD.json").string() + " · "))
        << broken["error"];
    std::filesystem::remove(profiles() / "p-\xff.json");

    std::ofstream(profiles() / "p-67.json") << "{\"name\":tru" + std::string(4 << 20, 'e');
    post(4, "library");
    const auto line = host->read_line();
    ASSERT_TRUE(line);
    EXPECT_LT(line->size(), 1024U);
    const std::string script = Json::parse(*line)["script"];
    EXPECT_NE(script.find(R"("id":4,"ok":false)"), std::string::npos) << script;
}

TEST_F(HeadlessFaults, KillDuringApplyLeavesTheOldOrTheNewImage) {
    // Every request of the commit takes a while, so the kills land all
    // through it: before the write, during it, during the read-back and
    // during the recording of the last-applied edit.
    start_driver({"--delay-ms", "40"});
    std::set<double> applied;
    double held = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        start();
        post(1, "init");
        const Json init = reply();
        ASSERT_EQ(init["ok"], true) << init.dump();
        held = init["data"]["profiles"][0]["edit"]["sensitivity"];
        const double wanted = 1.25 + round * 0.125;
        applied.insert(wanted);
        post(2, "apply", edited(init["data"], "sensitivity", wanted));
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 37));
        ASSERT_EQ(::kill(host->pid(), SIGKILL), 0);
        host.reset();

        start();
        // The driver serves the next program once it noticed the killed one.
        Json after;
        for (int attempt = 0; attempt < 50; ++attempt) {
            post(3, "init");
            after = reply();
            if (after["data"]["status"]["kind"] == "ready") {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(after["data"]["status"]["kind"], "ready") << after.dump();
        const double now = after["data"]["profiles"][0]["edit"]["sensitivity"];
        EXPECT_TRUE(now == held || now == wanted) << now;
        // The last-applied record is complete whenever it exists.
        post(4, "library");
        const Json library = reply();
        ASSERT_EQ(library["ok"], true) << library.dump();
        for (const Json& preset : library["data"]) {
            if (preset["name"] == "Последнее применение") {
                EXPECT_TRUE(applied.contains(preset["edit"]["sensitivity"].get<double>()));
            }
        }
        host.reset();
    }
}

TEST_F(HeadlessFaults, RacingEditorsAndAThirdWriterLoseNoUpdate) {
    // One editor changes the sensitivity, the other the rotation, each from
    // its own last view of the driver, and halfway another program writes a
    // new default DPI. An apply from a stale view must fail (else it would
    // silently revert the others' changes); a failed one refreshes and goes
    // on.
    start_driver({"--delay-ms", "2"});
    start();
    const test::Environment env = test::isolated_environment(folder);
    auto other = std::make_unique<test::ChildProcess>(test::program_path("kelvane-headless"),
                                                      std::vector<std::string>{}, env,
                                                      folder.path() / "other.stderr");
    const auto send = [](test::ChildProcess& to, std::uint32_t id, const std::string& op,
                         const Json& args) {
        Json call = {{"id", id}, {"op", op}};
        if (!args.is_null()) {
            call["args"] = args;
        }
        to.write_line(Json{{"post", call.dump()}}.dump());
    };
    const auto answer = [](test::ChildProcess& from) {
        const auto line = from.read_line();
        EXPECT_TRUE(line);
        const std::string script = Json::parse(line.value_or("{\"script\":\"x(null)\"}"))["script"];
        const std::size_t open = script.find('(');
        return Json::parse(script.substr(open + 1, script.size() - open - 2));
    };
    struct Editor {
        test::ChildProcess* process;
        std::string member;
        double base;
        Json state;
        std::optional<double> last_success;
        int successes = 0;
    };
    Editor editors[2] = {{host.get(), "sensitivity", 1.0, {}, {}, 0},
                         {other.get(), "rotation", 1.0, {}, {}, 0}};
    for (Editor& editor : editors) {
        send(*editor.process, 1, "init", nullptr);
        editor.state = answer(*editor.process)["data"];
    }
    // The third writer: another program that writes the whole image.
    const auto third_writer = [&](const std::string& command, const std::filesystem::path& file) {
        test::ChildProcess sim(test::program_path("glissor-sim"), {command, file.string()}, env,
                               folder.path() / "third.stderr");
        return sim.wait() == 0;
    };
    constexpr std::int32_t third_dpi = 1234;
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        if (round == 8) {
            const std::filesystem::path file = folder.path() / "third.image";
            ASSERT_TRUE(third_writer("read", file))
                << test::file_text(folder.path() / "third.stderr");
            std::string image = test::file_text(file);
            ASSERT_GE(image.size(), 8U);
            // The default settings' DPI: an i32 at byte 4, little-endian.
            for (int k = 0; k < 4; ++k) {
                image[4 + k] = static_cast<char>((third_dpi >> (8 * k)) & 0xFF);
            }
            std::ofstream(file, std::ios::binary | std::ios::trunc) << image;
            ASSERT_TRUE(third_writer("write", file))
                << test::file_text(folder.path() / "third.stderr");
        }
        // Each goes first in turn, so that both get their applies through.
        for (int k = 0; k < 2; ++k) {
            Editor& editor = editors[(round + k) % 2];
            send(*editor.process, 2, "apply",
                 edited(editor.state, editor.member, editor.base + 0.25 * (round + 1)));
        }
        for (Editor& editor : editors) {
            const Json applied = answer(*editor.process);
            const double wanted = editor.base + 0.25 * (round + 1);
            if (applied["ok"] == true) {
                editor.state = applied["data"]["state"];
                EXPECT_EQ(editor.state["profiles"][0]["edit"][editor.member], wanted);
                editor.last_success = wanted;
                ++editor.successes;
            } else {
                // Stale or busy: look again (the device may still be busy,
                // and the next apply then fails the same way).
                send(*editor.process, 3, "refresh", nullptr);
                const Json refreshed = answer(*editor.process);
                if (refreshed["ok"] == true) {
                    editor.state = refreshed["data"];
                }
            }
        }
    }
    send(*host, 4, "refresh", nullptr);
    const Json final_state = answer(*host)["data"];
    for (const Editor& editor : editors) {
        ASSERT_TRUE(editor.last_success) << editor.member;
        EXPECT_EQ(final_state["profiles"][0]["edit"][editor.member], *editor.last_success)
            << editor.member << " after " << editor.successes << " successful applies";
    }
    EXPECT_EQ(final_state["devices"][0]["index"], -1);
    EXPECT_EQ(final_state["devices"][0]["config"]["dpi"], third_dpi);
}

}  // namespace
}  // namespace kelvane::desktop
