/*
 * Exercises the preset library on real files in a temporary folder. A save trims and checks the
 * name, checks the edit, writes a temporary file and moves it to profiles/p-<hex>.json, where the
 * hex digits are the lower-cased name in UTF-8; the last applied edit goes to last-applied.json
 * beside that folder. Listing reads both places and fails as a whole if one profile file is bad.
 * The tests compare texts, names on disk and leftovers, and plant files by hand to imitate killed
 * writers, damaged content and other programs. They rely on POSIX calls for FIFOs and locks.
 */
#include "storage/library.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "json/json.hpp"
#include "storage/preset_file.hpp"
#include "support/temp_folder.hpp"
#include "text/utf8.hpp"
#include "wire/decode.hpp"

namespace kelvane::storage {
namespace {

constexpr const char* exists = "Такой профиль уже есть. Выберите другое имя.";
// A plain pointer, so it must be joined with a std::string; two character pointers cannot be
// added.
constexpr const char* storage_prefix = "Не удалось прочитать или сохранить профили. ";

// GoogleTest builds a new fixture for each test, so every test begins with its own temporary
// folder.
class Library : public ::testing::Test {
  protected:
    // Returns the names in listing order. A failed listing is recorded as a test failure and gives
    // an empty vector, because ASSERT cannot be used in a function that returns a value.
    std::vector<std::string> names() const {
        const auto presets = list_presets(folder_);
        EXPECT_TRUE(presets) << presets.error();
        std::vector<std::string> out;
        for (const auto& preset : presets.value_or(std::vector<model::Preset>{})) {
            out.push_back(preset.name);
        }
        return out;
    }

    // Every file under the data folder whose name marks it temporary.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        // The recursive iterator throws on a folder that does not exist, and some tests expect
        // exactly that no folder was made.
        if (!std::filesystem::exists(folder_)) {
            return out;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
            if (entry.path().filename().string().starts_with(".tmp")) {
                out.push_back(entry.path().string());
            }
        }
        return out;
    }

    // Writes around the library, creating parent folders and replacing earlier content, so that a
    // test can plant files the library itself would not produce.
    void put(const std::filesystem::path& relative, std::string_view content) const {
        std::filesystem::create_directories((folder_ / relative).parent_path());
        // The stream is a temporary and closes at the end of this statement, so the content is in
        // the file before put returns.
        std::ofstream(folder_ / relative) << content;
    }

    // Order matters: the two paths below are built from this member, and it is destroyed after
    // them.
    const test::TempFolder temp_;
    const std::filesystem::path root_ = temp_.path();
    // Not created here, which lets tests check that a refused save or a plain listing leaves no
    // folder behind.
    const std::filesystem::path folder_ = root_ / "Kelvane";
};

TEST_F(Library, EmptyWhenNothingWasSaved) {
    EXPECT_TRUE(names().empty());
    // Checked after the listing, since reading an empty library must not create the folder.
    EXPECT_FALSE(std::filesystem::exists(folder_));
}

TEST_F(Library, NamesDifferingInCaseShareOneFileThatKeepsTheFirstName) {
    ASSERT_TRUE(save_preset(folder_, "Рабочая", {}));
    // Trimming and lower-casing turn this into "рабочая", the same key as before, so the second
    // save meets the existing file.
    EXPECT_EQ(save_preset(folder_, " РАБОЧАЯ ", {}).error(), exists);
    EXPECT_EQ(names(), std::vector<std::string>{"Рабочая"});
    // Seven Cyrillic letters of two bytes each give 28 digits, starting with d180 for "р" and d0b0
    // for "а".
    EXPECT_TRUE(
        std::filesystem::exists(folder_ / "profiles" / "p-d180d0b0d0b1d0bed187d0b0d18f.json"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Library, StoresTheTrimmedNameAndRefusesBadOnes) {
    ASSERT_TRUE(save_preset(folder_, "  Work ", {}));
    EXPECT_EQ(names(), std::vector<std::string>{"Work"});
    // "Work" becomes "work": 77, 6f, 72, 6b.
    EXPECT_TRUE(std::filesystem::exists(folder_ / "profiles" / "p-776f726b.json"));
    // The first name is empty once trimmed; the second has its tab inside, where trimming does not
    // reach.
    for (const char* name : {"   ", "a\tb"}) {
        EXPECT_EQ(save_preset(folder_, name, {}).error(), "Введите имя профиля длиной до 96 байт.");
    }
}

TEST_F(Library, RefusesAnEditTheDriverWouldNotTake) {
    model::Edit edit;
    edit.y.mode = model::Mode{9};
    EXPECT_EQ(save_preset(folder_, "x", edit).error(), "Выберите режим кривой и тип ограничения.");
    // The edit is checked before anything is written, so not even the data folder appears.
    EXPECT_FALSE(std::filesystem::exists(folder_));
}

TEST_F(Library, ListingOrderWithTheLastAppliedRecordFirst) {
    model::Edit applied;
    applied.sensitivity = 2;
    // Saved out of order on purpose. In byte order "B" would come before "a", so the expected list
    // also shows that case is ignored in sorting.
    ASSERT_TRUE(save_preset(folder_, "ab", {}));
    ASSERT_TRUE(save_preset(folder_, "a", {}));
    ASSERT_TRUE(save_preset(folder_, "B", {}));
    ASSERT_TRUE(record_last_applied(folder_, applied));
    // None of these three counts as a profile file: a different extension, a name with nothing
    // before the extension, and an extension in capitals. Two hold broken JSON, so reading them
    // would fail the listing.
    put("profiles/notes.txt", "not a profile");
    put("profiles/.json", "{");
    put("profiles/x.JSON", "{");

    EXPECT_EQ(names(), (std::vector<std::string>{"Последнее применение", "a", "ab", "B"}));
    EXPECT_EQ(list_presets(folder_)->front().edit, applied);

    model::Edit second;
    second.ratio = 3;
    // Unlike a save under a taken name, recording again replaces the earlier record.
    ASSERT_TRUE(record_last_applied(folder_, second));
    EXPECT_EQ(list_presets(folder_)->front().edit, second);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Library, BrokenFileFailsTheListingAndNamesItsPath) {
    ASSERT_TRUE(save_preset(folder_, "a", {}));
    put("profiles/x.json", "{\"name\": ");
    const auto listed = list_presets(folder_);
    ASSERT_FALSE(listed);
    const std::string start = storage_prefix + (folder_ / "profiles" / "x.json").string() + " · ";
    EXPECT_TRUE(listed.error().starts_with(start)) << listed.error();
    // Something must follow the separator, but the parser's own wording is left open.
    EXPECT_GT(listed.error().size(), start.size());

    // This is well-formed JSON that lacks the edit; it must be reported under the same path as a
    // syntax error.
    put("profiles/x.json", "{\"name\": \"x\"}");
    EXPECT_TRUE(list_presets(folder_).error().starts_with(start));
}

TEST_F(Library, HostileFilesFailTheListingWithAShortValidUtf8Text) {
    using namespace std::string_literals;
    ASSERT_TRUE(save_preset(folder_, "a", {}));
    const std::string valid = preset_file_text({.name = "b", .edit = {}});
    struct Case {
        const char* what;
        std::string file;
        // Held as a string with its length, because one row contains a NUL that would cut a plain
        // C string short.
        std::string content;
    };
    // The reply that carries the text must stay valid UTF-8 and small, so
    // outside bytes are replaced and quotes of the content are bounded.
    for (const auto& [what, file, content] : {
             Case{"text after a NUL", "p-62.json", valid + "\0garbage"s},
             Case{"a byte that is not UTF-8", "p-62.json", "{\"name\":\"\xff\"}"},
             Case{"cut inside a Cyrillic letter", "p-62.json", "{\"name\":\"\xd0\"}"},
             Case{"an 8-bit encoding", "p-62.json", "{\"name\":\"\xd0\xe0\xe1\xee\xf7\xe0\xff\"}"},
             Case{"a file name that is not UTF-8", "p-\xff\xfe.json", "{\"name\": "},
             Case{"4 MiB of digits", "p-62.json", std::string(4 << 20, '7')},
             Case{"4 MiB of broken token", "p-62.json",
                  "{\"name\":tru" + std::string(4 << 20, 'e')},
             Case{"4 MiB of an unterminated name", "p-62.json",
                  "{\"name\":\"" + std::string(4 << 20, 'x')},
         }) {
        std::filesystem::remove_all(folder_ / "profiles" / "p-62.json");
        put("profiles/" + file, content);
        const auto listed = list_presets(folder_);
        ASSERT_FALSE(listed) << what;
        // The expected path gets the same replacement of bad bytes as the message, or the row with
        // a file name outside UTF-8 could not match.
        const std::string path = text::valid_utf8((folder_ / "profiles" / file).native());
        EXPECT_TRUE(listed.error().starts_with(storage_prefix + path + " · ")) << what;
        // Cleaning a text that is already valid changes nothing, so equality proves that the
        // message was valid.
        EXPECT_EQ(text::valid_utf8(listed.error()), listed.error()) << what;
        // The limit covers the prefix and the path as well as the quote, against contents of over
        // four million bytes.
        EXPECT_LE(listed.error().size(), 512U) << what;
        std::filesystem::remove(folder_ / "profiles" / file);
    }
    // With the bad files removed the good profile lists again, so a failure leaves nothing behind
    // that blocks later calls.
    EXPECT_TRUE(list_presets(folder_));
}

TEST_F(Library, SpecialFileFailsTheListingWithoutWaiting) {
    ASSERT_TRUE(save_preset(folder_, "a", {}));
    const std::filesystem::path fifo = folder_ / "profiles" / "p-66.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, so the listing runs on
    // another thread and the test can give up after ten seconds.
    auto listing = std::async(std::launch::async, [this] { return list_presets(folder_); });
    if (listing.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Opening the FIFO for writing releases a reader that waits on it.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        // FAIL returns from the test and destroys the future, whose destructor waits for the
        // listing to finish; the reader therefore has to be released first.
        FAIL() << "listing a folder holding a FIFO waits for a writer";
    }
    const auto listed = listing.get();
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), storage_prefix + fifo.string() + " · not a regular file");

    std::filesystem::remove(fifo);
    // A folder with a profile's name takes the same path as the FIFO and gives the same text.
    std::filesystem::create_directory(fifo);
    EXPECT_EQ(list_presets(folder_).error(),
              storage_prefix + fifo.string() + " · not a regular file");
}

TEST_F(Library, StaleTemporaryFilesGoWhenTheFolderIsNextWritten) {
    // Left by writers killed mid-save: ours by name, and older than a minute.
    const auto age = [](const std::filesystem::path& file, std::chrono::seconds seconds) {
        std::filesystem::last_write_time(file,
                                         std::filesystem::file_time_type::clock::now() - seconds);
    };
    const std::filesystem::path profiles = folder_ / "profiles";
    // A name qualifies with ".tmp" and exactly six more characters: "Ab3xZ9", "Fresh1" and
    // "Locked" do, "short" has five, and the last two do not fit the pattern at all.
    for (const char* name :
         {".tmpAb3xZ9", ".tmpFresh1", ".tmpLocked", ".tmpshort", "notes.tmp", ".tmpAb3xZ9.json"}) {
        put(std::filesystem::path("profiles") / name, "{\"name\": ");
        // Set after the file is written, because writing would renew its time.
        age(profiles / name, std::chrono::seconds(120));
    }
    put(".tmpQ1w2E3", "{");
    age(folder_ / ".tmpQ1w2E3", std::chrono::seconds(3600));
    // Five seconds replace the 120 set in the loop, leaving a file with a fitting name that is too
    // young to remove.
    age(profiles / ".tmpFresh1", std::chrono::seconds(5));
    // A writer that still lives holds a lock on its file, however old.
    const int held = ::open((profiles / ".tmpLocked").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock belongs to the open file, not to the process, so the library's own open of this file
    // conflicts with it just as it would from another program.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_TRUE(save_preset(folder_, "a", {}));
    EXPECT_FALSE(std::filesystem::exists(profiles / ".tmpAb3xZ9"));
    for (const char* kept :
         {".tmpFresh1", ".tmpLocked", ".tmpshort", "notes.tmp", ".tmpAb3xZ9.json"}) {
        EXPECT_TRUE(std::filesystem::exists(profiles / kept)) << kept;
    }
    // Saving a preset cleans the profiles folder, where it writes; the parent folder waits until
    // the last applied edit is recorded there.
    EXPECT_TRUE(std::filesystem::exists(folder_ / ".tmpQ1w2E3"));
    ASSERT_TRUE(record_last_applied(folder_, {}));
    EXPECT_FALSE(std::filesystem::exists(folder_ / ".tmpQ1w2E3"));
    ::close(held);
}

TEST_F(Library, UnreadableFolderFailsWithTheSystemText) {
    put("profiles", "a file where the folder should be");
    const auto listed = list_presets(folder_);
    ASSERT_FALSE(listed);
    // The folder itself could not be read, so no file path stands between the prefix and the
    // system's text.
    EXPECT_EQ(listed.error(), std::string(storage_prefix) + "Not a directory (os error 20)");
}

TEST_F(Library, TwoWritersRacingForOneNameLeaveOneCompleteFile) {
    for (int round = 0; round < 20; ++round) {
        // Starting without any folder makes both writers race to create the folders too.
        std::filesystem::remove_all(folder_);
        model::Edit first;
        first.sensitivity = 1.5;
        model::Edit second;
        second.sensitivity = 2.5;
        // Each thread writes its own status, and both are read after the joins, so no lock is
        // needed.
        kelvane::Status a, b;
        std::thread one([&] { a = save_preset(folder_, "Race", first); });
        std::thread two([&] { b = save_preset(folder_, "race", second); });
        one.join();
        two.join();
        // Exactly one writer may succeed; two successes or two refusals both fail here.
        ASSERT_NE(a.has_value(), b.has_value()) << "round " << round;
        EXPECT_EQ(a ? b.error() : a.error(), exists);
        const auto listed = list_presets(folder_);
        ASSERT_TRUE(listed) << listed.error();
        ASSERT_EQ(listed->size(), 1u);
        // Name and edit must come from the same writer, which rules out a file mixed from the two.
        EXPECT_EQ(listed->front().edit, a ? first : second);
        EXPECT_EQ(listed->front().name, a ? "Race" : "race");
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(Library, NoTemporaryFileOutlivesAFailure) {
    // The move onto a folder that is in the way fails after the file was written.
    std::filesystem::create_directories(folder_ / "last-applied.json" / "inside");
    const auto recorded = record_last_applied(folder_, {});
    ASSERT_FALSE(recorded);
    // The move's own reason follows this start and is left unchecked.
    EXPECT_TRUE(recorded.error().starts_with(std::string(storage_prefix) +
                                             "failed to persist temporary file: "))
        << recorded.error();
    EXPECT_TRUE(leftovers().empty());

    // The data folder cannot be created.
    std::filesystem::create_directories(root_);
    // A regular file stands where a parent folder is needed, so creating the data folder under it
    // fails.
    std::ofstream(root_ / "file") << "x";
    const auto blocked = save_preset(root_ / "file" / "Kelvane", "a", {});
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), std::string(storage_prefix) + "Not a directory (os error 20)");
}

// Rows tell where a profile came from and when it was saved: from the file
// when it holds them, else the date from the file system, as for files of
// earlier versions; members of the wrong kind are passed over.
TEST_F(Library, EntriesCarryTheFileTheOriginAndTheDate) {
    const model::Preset plain{.name = "b", .edit = {}};
    EXPECT_TRUE(preset_file_text(plain, {.profile = "Игры", .saved = 1700000000123})
                    .ends_with("},\n  \"profile\": \"Игры\",\n  \"saved\": 1700000000123\n}"));

    const auto before = ms_since_1970(std::chrono::system_clock::now());
    ASSERT_TRUE(save_preset(folder_, "a", {}, "Игры"));
    const std::string old_text = preset_file_text(plain);
    put("profiles/p-62.json", old_text);
    const auto written = std::filesystem::last_write_time(folder_ / "profiles/p-62.json");
    // Cuts the closing line break and brace, two characters, so that the rows below can append
    // members and close the object again.
    const std::string body = old_text.substr(0, old_text.size() - 2);
    put("profiles/p-63.json", body + ",\n  \"profile\": 5,\n  \"saved\": \"вчера\"\n}");
    // A repeated member: the check at the end of the test requires that the first value, 5, is not
    // taken.
    put("profiles/p-64.json", body + ",\n  \"saved\": 5,\n  \"saved\": 6\n}");
    put("profiles/p-65.json", body + ",\n  \"saved\": -5,\n  \"profile\": null\n}");
    ASSERT_TRUE(record_last_applied(folder_, {}));

    const auto entries = list_library(folder_);
    ASSERT_TRUE(entries) << entries.error();
    // One last applied record, the saved "a" and four planted files. Those four all hold the name
    // "b", whatever their file name says.
    ASSERT_EQ(entries->size(), 6u);
    // The last applied record has no file name to offer, unlike the saved profiles.
    EXPECT_EQ((*entries)[0].file, std::nullopt);
    EXPECT_EQ((*entries)[1].file, "p-61.json");
    EXPECT_EQ((*entries)[1].profile, "Игры");
    EXPECT_GE((*entries)[1].saved, before);
    EXPECT_LE((*entries)[1].saved, ms_since_1970(std::chrono::system_clock::now()));
    // The file clock may count from another epoch, so the time is converted to the system clock
    // before it is cut to milliseconds.
    const auto file_time = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::file_clock::to_sys(written).time_since_epoch())
                               .count();
    EXPECT_EQ((*entries)[2].saved, file_time);
    for (std::size_t i = 2; i < 6; ++i) {
        EXPECT_EQ((*entries)[i].profile, std::nullopt) << i;
        // Unusable extra members must not spoil the preset stored beside them.
        EXPECT_EQ((*entries)[i].preset, plain) << i;
        EXPECT_NE((*entries)[i].saved, 5) << i;
    }
}

TEST_F(Library, OperationsUseTheDataFolder) {
    const char* saved = std::getenv("LOCALAPPDATA");
    // Copied because changing the variable may invalidate the pointer from getenv; afterwards the
    // pointer serves just to tell whether the variable was set.
    const std::string restore = saved ? saved : "";
    ::setenv("LOCALAPPDATA", root_.c_str(), 1);

    EXPECT_EQ(library()->text, "[]");
    const auto args = json::parse_json(R"({"name":" Дом ","edit":{"x":{"mode":6,"gain":true,
        "cap_mode":2,"points":[],"offset":0,"output_offset":0,"acceleration":0.005,"decay":0.1,
        "gamma":1,"motivity":1.5,"exponent":2,"scale":1,"power":0.05,"limit":1.5,"sync":5,
        "smooth":0.5,"cap_in":15,"cap_out":1.5},"y":{"mode":6,"gain":true,"cap_mode":2,
        "points":[],"offset":0,"output_offset":0,"acceleration":0.005,"decay":0.1,"gamma":1,
        "motivity":1.5,"exponent":2,"scale":1,"power":0.05,"limit":1.5,"sync":5,"smooth":0.5,
        "cap_in":15,"cap_out":1.5},"sensitivity":1,"ratio":1,"rotation":0,"snap":0,
        "whole":true},"profile":"Игры"})");
    ASSERT_TRUE(args) << args.error();
    // The operation table decodes the page's arguments before `save` sees them.
    const auto decoded = wire::decode_args<wire::SaveArgs>(*args);
    ASSERT_TRUE(decoded) << decoded.error();
    const auto before = ms_since_1970(std::chrono::system_clock::now());
    ASSERT_TRUE(save(*decoded));
    const auto listed = library();
    ASSERT_TRUE(listed) << listed.error();
    const auto rows = json::parse_json(listed->text);
    // The conditions are tested from left to right, so the size is read after parsing succeeded
    // and the value proved to be an array.
    ASSERT_TRUE(rows && rows->array() && rows->array()->size() == 1) << listed->text;
    const json::Json& row = rows->array()->front();
    // The row decodes as a preset despite its three additional members, and it equals a default
    // Edit because the arguments above spell out the default values.
    EXPECT_EQ(wire::decode_record<model::Preset>(row), (model::Preset{.name = "Дом", .edit = {}}));
    const auto& members = *row.object();
    // The checks below go by position, so they fix the alphabetical order of the keys as well as
    // their presence.
    ASSERT_EQ(members.size(), 5u) << listed->text;
    EXPECT_EQ(members[0].key, "edit");
    EXPECT_EQ(members[1].key, "file");
    EXPECT_EQ(*members[1].value.string(), "p-d0b4d0bed0bc.json");
    EXPECT_EQ(members[2].key, "name");
    EXPECT_EQ(members[3].key, "profile");
    EXPECT_EQ(*members[3].value.string(), "Игры");
    EXPECT_EQ(members[4].key, "saved");
    const auto saved_at = static_cast<std::int64_t>(members[4].value.number()->unsigned_value);
    EXPECT_GE(saved_at, before);
    EXPECT_LE(saved_at, ms_since_1970(std::chrono::system_clock::now()));
    EXPECT_EQ(wire::decode_args<wire::SaveArgs>(json::Json()).error(),
              "Проверьте значения полей. Введите число для каждого параметра.");

    // An unset variable is removed again rather than left empty, so that later tests find the
    // environment as it was.
    if (saved) {
        ::setenv("LOCALAPPDATA", restore.c_str(), 1);
    } else {
        ::unsetenv("LOCALAPPDATA");
    }
}

}  // namespace
}  // namespace kelvane::storage
