// Two copies of the program on one profiles folder, end to end: two headless
// hosts beside the stand-in driver save, rename, delete and restore the same
// names at the same moment. Each name ends with exactly one winner, and no
// profile is lost or left half written.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "headless_fixture.hpp"

namespace kelvane::desktop {
namespace {

using Json = nlohmann::json;

// The hosts' refusals are compared with these two texts in full, so a change of wording in the
// program must be repeated here.
constexpr const char* exists = "Такой профиль уже есть. Выберите другое имя.";
constexpr const char* restore_taken =
    "Профиль с таким именем уже сохранён заново, поэтому удалённый не возвращён.";
constexpr int name_count = 16;

class HeadlessLibraryRace : public HeadlessTest {
  protected:
    [[nodiscard]] std::filesystem::path profiles() const {
        return folder.path() / "data" / "Kelvane" / "profiles";
    }

    // The call is dumped to text first and then placed as a string in the line's "post" member, so
    // it is encoded twice. This returns without reading the reply, which lets a test queue many
    // calls on both hosts before it looks at an answer.
    static void send(test::ChildProcess& to, std::uint32_t id, const std::string& op,
                     const Json& args) {
        to.write_line(Json{{"post", Json{{"id", id}, {"op", op}, {"args", args}}.dump()}}.dump());
    }

    // Takes the host's next output line and parses what stands between the first "(" and the last
    // character. The id is not checked, so answers must be read in the order the calls were sent.
    // With no line the test fails, but the fallback "x(null)" still parses: the bracket is at 1,
    // and the 4 characters after it give null.
    static Json answer(test::ChildProcess& from) {
        const auto line = from.read_line();
        EXPECT_TRUE(line);
        const std::string script =
            Json::parse(line.value_or(R"j({"script":"x(null)"})j"))["script"];
        const std::size_t open = script.find('(');
        return Json::parse(script.substr(open + 1, script.size() - open - 2));
    }

    // Every file under the profiles folder and its bytes, the trash included.
    [[nodiscard]] std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        // Keys are paths relative to the profiles folder, so a deleted profile shows up as
        // ".trash/" plus its file name and a live one under the same name its library row gives in
        // "file".
        for (const auto& entry : std::filesystem::recursive_directory_iterator(profiles())) {
            if (entry.is_regular_file()) {
                std::stringstream bytes;
                bytes << std::ifstream(entry.path()).rdbuf();
                out[std::filesystem::relative(entry.path(), profiles()).string()] = bytes.str();
            }
        }
        return out;
    }

    // The library as the first host lists it, by name; every file must read.
    std::map<std::string, Json> library() {
        // Every earlier answer of the first host must have been read by now, or the next line
        // would belong to an older call.
        send(*host, 9, "library", nullptr);
        const Json listed = answer(*host);
        EXPECT_EQ(listed["ok"], true) << listed.dump();
        std::map<std::string, Json> out;
        for (const Json& row : listed["data"]) {
            // Rows with exactly the same name fall together here, so the size checks below count
            // distinct names.
            out[row["name"]] = row;
        }
        return out;
    }

    // The sensitivity serves as a signature: 1.01 to 1.04 each belong to one group of saves, so a
    // listed profile tells which call wrote it.
    Json marked(double sensitivity) const {
        Json edit = edit_;
        edit["sensitivity"] = sensitivity;
        return edit;
    }

    // The driver has to serve before the hosts ask for it, since both must report "ready". Both
    // hosts get their environment from the same folder and so work on the same profiles, but each
    // writes its own standard error file.
    void start_both() {
        start_driver();
        start();
        other = std::make_unique<test::ChildProcess>(
            test::program_path("kelvane-headless"), std::vector<std::string>{},
            test::isolated_environment(folder), folder.path() / "other.stderr");
        for (test::ChildProcess* one : {host.get(), other.get()}) {
            send(*one, 1, "init", nullptr);
            const Json init = answer(*one);
            ASSERT_EQ(init["data"]["status"]["kind"], "ready") << init.dump();
            edit_ = init["data"]["profiles"][0]["edit"];
        }
    }

    // As a member of the derived class it is destroyed before the fixture's host and driver, so
    // the driver outlives both hosts.
    std::unique_ptr<test::ChildProcess> other;
    Json edit_;
};

std::string numbered(const char* word, int i) {
    return std::string(word) + " " + std::to_string(i);
}

TEST_F(HeadlessLibraryRace, TwoHostsOnTheSameNamesLoseNothing) {
    start_both();

    // Both save every name at once, each in its own spelling.
    for (int i = 0; i < name_count; ++i) {
        // All 32 saves are sent before any answer is read, so the two hosts work through their
        // queues at the same time. The spellings differ only in case and must count as one name.
        send(*host, 100 + i, "save", {{"name", numbered("Race", i)}, {"edit", marked(1.01)}});
        send(*other, 100 + i, "save", {{"name", numbered("RACE", i)}, {"edit", marked(1.02)}});
    }
    std::map<int, bool> first_won;
    for (int i = 0; i < name_count; ++i) {
        const Json a = answer(*host);
        const Json b = answer(*other);
        // Two successes would mean a duplicate name, two refusals a lost profile.
        ASSERT_NE(a["ok"], b["ok"]) << a.dump() << b.dump();
        EXPECT_EQ((a["ok"] == true ? b : a)["error"], exists);
        first_won[i] = a["ok"] == true;
    }
    auto listed = library();
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(name_count));
    for (int i = 0; i < name_count; ++i) {
        // The winner's own spelling must be the one listed; at() throws if it is not.
        const Json& row = listed.at(numbered(first_won[i] ? "Race" : "RACE", i));
        EXPECT_EQ(row["edit"]["sensitivity"], first_won[i] ? 1.01 : 1.02);
    }

    // One renames each onto a new name while the other saves that name.
    for (int i = 0; i < name_count; ++i) {
        // The row is a reference into the map, so the listing must not be replaced until this loop
        // is done with it.
        const Json& row = listed.at(numbered(first_won[i] ? "Race" : "RACE", i));
        // A rename picks its profile by file and not by name, so it needs the listing taken after
        // the first race.
        send(*host, 200 + i, "rename", {{"file", row["file"]}, {"name", numbered("Moved", i)}});
        send(*other, 200 + i, "save", {{"name", numbered("MOVED", i)}, {"edit", marked(1.03)}});
    }
    std::map<int, bool> renamed;
    for (int i = 0; i < name_count; ++i) {
        const Json a = answer(*host);
        const Json b = answer(*other);
        ASSERT_NE(a["ok"], b["ok"]) << a.dump() << b.dump();
        EXPECT_EQ((a["ok"] == true ? b : a)["error"], exists);
        renamed[i] = a["ok"] == true;
    }
    listed = library();
    for (int i = 0; i < name_count; ++i) {
        const bool old_name_left = listed.contains(numbered(first_won[i] ? "Race" : "RACE", i));
        // A won rename takes the old name away and carries the old edit along, so "Moved 3" holds
        // 1.01 or 1.02. A lost one leaves the old profile in place, and "MOVED 3" holds the 1.03
        // of the save.
        EXPECT_EQ(old_name_left, !renamed[i]) << i;
        const Json& moved = listed.at(numbered(renamed[i] ? "Moved" : "MOVED", i));
        EXPECT_EQ(moved["edit"]["sensitivity"], renamed[i] ? (first_won[i] ? 1.01 : 1.02) : 1.03);
    }

    // One deletes each moved profile while the other saves its name anew;
    // then the first undoes its deletions.
    std::map<int, std::string> deleted_bytes;
    for (int i = 0; i < name_count; ++i) {
        const Json& row = listed.at(numbered(renamed[i] ? "Moved" : "MOVED", i));
        // The bytes must be read before the delete is sent, because that call moves the file into
        // the trash.
        deleted_bytes[i] = files().at(row["file"].get<std::string>());
        // Either may come first.
        if (i % 2 == 0) {
            send(*other, 300 + i, "save", {{"name", numbered("moved", i)}, {"edit", marked(1.04)}});
        }
        send(*host, 300 + i, "delete", {{"file", row["file"]}});
        if (i % 2 == 1) {
            send(*other, 300 + i, "save", {{"name", numbered("moved", i)}, {"edit", marked(1.04)}});
        }
    }
    std::map<int, Json> trash;
    std::map<int, bool> saved_anew;
    for (int i = 0; i < name_count; ++i) {
        const Json a = answer(*host);
        const Json b = answer(*other);
        // The delete must succeed in either order. Only the save depends on timing: it is refused
        // while the moved profile still holds the name.
        ASSERT_EQ(a["ok"], true) << a.dump();
        // The delete's answer is kept whole, as it is later handed back unchanged as the arguments
        // of "restore".
        trash[i] = a["data"];
        saved_anew[i] = b["ok"] == true;
        if (!saved_anew[i]) {
            EXPECT_EQ(b["error"], exists);
        }
    }
    for (int i = 0; i < name_count; ++i) {
        // Restores go one by one after all saves are answered, so each outcome follows from
        // saved_anew alone and not from timing.
        send(*host, 400 + i, "restore", trash[i]);
        const Json restored = answer(*host);
        if (saved_anew[i]) {
            EXPECT_EQ(restored["error"], restore_taken);
        } else {
            EXPECT_EQ(restored["ok"], true) << restored.dump();
        }
    }
    listed = library();
    const auto on_disk = files();
    std::size_t expected = 0;
    for (int i = 0; i < name_count; ++i) {
        // With 10 of 16 renames won, for example, 10 + 6 * 2 = 22 profiles must be listed.
        expected += renamed[i] ? 1 : 2;  // a name the rename lost keeps its old profile
    }
    ASSERT_EQ(listed.size(), expected);
    for (int i = 0; i < name_count; ++i) {
        SCOPED_TRACE(i);
        const std::string trashed = ".trash/" + trash[i]["trash"].get<std::string>();
        if (saved_anew[i]) {
            EXPECT_EQ(listed.at(numbered("moved", i))["edit"]["sensitivity"], 1.04);
            // The deleted one is still aside, unchanged.
            EXPECT_EQ(on_disk.at(trashed), deleted_bytes[i]);
        } else {
            const Json& row = listed.at(numbered(renamed[i] ? "Moved" : "MOVED", i));
            // An undone delete must bring back the same bytes and leave no second copy in the
            // trash.
            EXPECT_EQ(on_disk.at(row["file"].get<std::string>()), deleted_bytes[i]);
            EXPECT_FALSE(on_disk.contains(trashed));
        }
    }
    for (const auto& [path, bytes] : on_disk) {
        EXPECT_FALSE(path.starts_with(".tmp")) << path;
    }
}

}  // namespace
}  // namespace kelvane::desktop
