// Renaming, deleting and restoring saved profiles on the real files: moves
// that never replace a file, names confined to the profiles folder, and a
// deleted file that comes back byte for byte.

#include "storage/profile_changes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "storage/library.hpp"
#include "storage/preset_name.hpp"
#include "support/temp_folder.hpp"
#include "wire/encode.hpp"

namespace kelvane::storage {
namespace {

// The tests compare these messages in full, so rewording one in the storage code means changing it
// here too.
constexpr const char* exists = "Такой профиль уже есть. Выберите другое имя.";
constexpr const char* not_found =
    "Профиль не найден: возможно, его уже удалили или переименовали. Обновите список.";
constexpr const char* not_in_trash = "Удалённый профиль больше не найден, вернуть его нельзя.";
constexpr const char* restore_taken =
    "Профиль с таким именем уже сохранён заново, поэтому удалённый не возвращён.";
constexpr const char* bad_name = "Введите имя профиля длиной до 96 байт.";

// Gives each test its own data folder and two views of it: files() reads the raw bytes on disk,
// listed() goes through list_library. Checking both shows whether a call changed the files as well
// as what the user would see.
class ProfileChanges : public ::testing::Test {
  protected:
    static std::string file_of(std::string_view name) { return profile_file_name(name); }

    [[nodiscard]] std::filesystem::path profiles() const { return folder_ / "profiles"; }

    // Every regular file under the data folder and its bytes, trash included.
    [[nodiscard]] std::map<std::string, std::string> files() const {
        // Keys are paths relative to the data folder, such as "profiles/x.json". The map sorts
        // them, so two snapshots compare equal whatever order the directory is walked in.
        std::map<std::string, std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
            if (entry.is_regular_file()) {
                std::stringstream bytes;
                bytes << std::ifstream(entry.path()).rdbuf();
                out[std::filesystem::relative(entry.path(), folder_).string()] = bytes.str();
            }
        }
        return out;
    }

    [[nodiscard]] std::string bytes(const std::string& file) const {
        // A missing file makes at() throw and fails the test, instead of passing for an empty
        // file.
        return files().at("profiles/" + file);
    }

    [[nodiscard]] std::vector<LibraryEntry> listed() const {
        auto entries = list_library(folder_);
        // ASSERT_TRUE would not compile in a function that returns a value, so a failed listing is
        // recorded here and an empty list goes back to the caller.
        EXPECT_TRUE(entries) << entries.error();
        return entries.value_or(std::vector<LibraryEntry>{});
    }

    const test::TempFolder temp_;
    // Built from temp_, which must therefore stay declared before it.
    const std::filesystem::path folder_ = temp_.path() / "Kelvane";
};

TEST_F(ProfileChanges, RenameMovesTheProfileWithItsOriginAndDateAndNeverReplaces) {
    model::Edit edit;
    edit.sensitivity = 1.5;
    ASSERT_TRUE(save_preset(folder_, "Рабочая", edit, "Игры"));
    ASSERT_TRUE(save_preset(folder_, "Гость", {}));
    // "Гость" was saved second yet is listed first, so "Рабочая" is at index 1. The check below
    // guards that order, which the later indexes also rely on.
    const LibraryEntry before = listed()[1];
    ASSERT_EQ(before.preset.name, "Рабочая");

    // Onto another profile's name, in any spelling: refused, nothing moves.
    const auto untouched = files();
    // Trimmed and lower-cased, " ГОСТЬ " leads to the same file as "Гость", so the name counts as
    // taken.
    EXPECT_EQ(rename_profile(folder_, file_of("Рабочая"), " ГОСТЬ ").error(), exists);
    EXPECT_EQ(files(), untouched);

    const auto renamed = rename_profile(folder_, file_of("Рабочая"), " Дом ");
    ASSERT_TRUE(renamed) << renamed.error();
    EXPECT_EQ(*renamed, file_of("Дом"));
    const auto after = listed();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].preset.name, "Гость");
    EXPECT_EQ(after[1].preset, (model::Preset{.name = "Дом", .edit = edit}));
    EXPECT_EQ(after[1].file, file_of("Дом"));
    EXPECT_EQ(after[1].profile, "Игры");
    EXPECT_EQ(after[1].saved, before.saved);
    EXPECT_FALSE(files().contains("profiles/" + file_of("Рабочая")));

    // Only the spelling changes: the same file, the new name inside.
    ASSERT_EQ(rename_profile(folder_, file_of("Дом"), "ДОМ").value_or(""), file_of("Дом"));
    // Both spellings share one key, so the profile must not be refused as a clash with itself; its
    // saved date survives the rewrite too.
    EXPECT_EQ(listed()[1].preset.name, "ДОМ");
    EXPECT_EQ(listed()[1].saved, before.saved);
    EXPECT_EQ(rename_profile(folder_, file_of("Дом"), "ДОМ").value_or(""), file_of("Дом"));

    EXPECT_EQ(rename_profile(folder_, file_of("Дом"), " \t ").error(), bad_name);
    // The file name is well formed but nothing was saved under it, so the refusal comes from the
    // lookup.
    EXPECT_EQ(rename_profile(folder_, file_of("Нет"), "Да").error(), not_found);
    // Nothing is left aside by a rename.
    for (const auto& [path, content] : files()) {
        EXPECT_FALSE(path.starts_with("profiles/.")) << path;
    }
}

TEST_F(ProfileChanges, DeleteMovesTheFileAsideAndRestoreBringsItBackByteForByte) {
    // Saving first also creates the profiles folder, which the plain ofstream below would not do.
    ASSERT_TRUE(save_preset(folder_, "a", {}));
    // A file as an older version, or a person, wrote it: odd spacing, an
    // extra member, no date.
    std::ofstream(profiles() / file_of("b"))
        << R"({ "name":"B",  "extra":[1,2], "edit":)" << wire::encode(model::Edit{}).text << "}\n";
    ASSERT_EQ(listed().size(), 2u);
    // Parsing and writing this profile again would lose the odd spacing, so equal bytes after the
    // restore show that the content was kept as it was.
    const std::string original = bytes(file_of("b"));

    // The returned value names the trash entry and is what restore_profile takes; a successful
    // restore uses it up, so a second one finds nothing.
    const auto trash = delete_profile(folder_, file_of("b"));
    ASSERT_TRUE(trash) << trash.error();
    ASSERT_EQ(listed().size(), 1u);
    EXPECT_EQ(delete_profile(folder_, file_of("b")).error(), not_found);

    ASSERT_TRUE(restore_profile(folder_, *trash));
    EXPECT_EQ(bytes(file_of("b")), original);
    EXPECT_EQ(listed().size(), 2u);
    EXPECT_EQ(restore_profile(folder_, *trash).error(), not_in_trash);

    // Saved anew meanwhile: the new one keeps the name, the deleted one
    // stays aside.
    const auto again = delete_profile(folder_, file_of("a"));
    ASSERT_TRUE(again);
    model::Edit other;
    // Makes the new profile differ from the deleted one; otherwise a restore that overwrote it
    // could go unnoticed.
    other.rotation = 3;
    ASSERT_TRUE(save_preset(folder_, "A", other));
    const std::string newer = bytes(file_of("a"));
    EXPECT_EQ(restore_profile(folder_, *again).error(), restore_taken);
    EXPECT_EQ(bytes(file_of("a")), newer);
    // A refused restore keeps its entry, so the deleted profile is not lost.
    EXPECT_TRUE(files().contains("profiles/.trash/" + *again));
}

// The page names a file; nothing it sends reaches outside the profiles
// folder or touches the last-applied record.
TEST_F(ProfileChanges, OnlyTheProgramsOwnProfileFilesAreTaken) {
    ASSERT_TRUE(record_last_applied(folder_, {}));
    ASSERT_TRUE(save_preset(folder_, "Последнее применение", {}));
    ASSERT_TRUE(save_preset(folder_, "a", {}));
    // A readable preset under a name of the wrong form: it exists, so its refusal below cannot be
    // put down to a missing file.
    std::ofstream(profiles() / "x.json") << preset_file_text({.name = "x", .edit = {}});
    const auto untouched = files();

    // The letter a is byte 0x61, so its profile is p-61.json. The cases vary that name by letter
    // case, an odd, empty or non-hex key, an added suffix, and path parts that would lead to it or
    // elsewhere.
    const char* outside[] = {
        "../last-applied.json",
        "last-applied.json",
        "x.json",
        "p-61.JSON",
        "p-6.json",
        "p-.json",
        "p-61.json/",
        "./p-61.json",
        "p-61.json/../p-61.json",
        "/tmp/p-61.json",
        "p-6g.json",
        ".trash",
        "",
        "P-61.json",
        "p-61.json.tmp",
    };
    for (const char* file : outside) {
        EXPECT_EQ(delete_profile(folder_, file).error(), not_found) << file;
        // "b" is a valid and free name, so the error can only come from the file argument.
        EXPECT_EQ(rename_profile(folder_, file, "b").error(), not_found) << file;
    }
    // An entry reads as a time, six characters and a profile file name, joined by dashes.
    // "1-abc-p-61.json" has three characters where six belong, and "-1-abcdef-p-61.json" has a
    // negative time.
    const char* not_entries[] = {
        "",
        "p-61.json",
        "1-abcdef-../p-61.json",
        "1-abcdef-p-61.json/../../x",
        "1-abc-p-61.json",
        "-1-abcdef-p-61.json",
        "../../1-abcdef-p-61.json",
    };
    for (const char* trash : not_entries) {
        EXPECT_EQ(restore_profile(folder_, trash).error(), not_in_trash) << trash;
    }
    EXPECT_EQ(files(), untouched);

    // The saved profile that carries the record's name goes; the record stays.
    const auto entries = listed();
    // The four are the last-applied record, the two saved profiles and x.json, which is listed
    // although it has no file name to rename or delete it by.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].file, std::nullopt);  // the last-applied record
    EXPECT_EQ(entries[3].file, std::nullopt);  // x.json, not of the program's form
    ASSERT_TRUE(delete_profile(folder_, *entries[2].file));
    EXPECT_EQ(files().at("last-applied.json"), untouched.at("last-applied.json"));
    // The record still leads the list under the name that the deleted profile shared with it.
    EXPECT_EQ(listed()[0].preset.name, "Последнее применение");
}

TEST_F(ProfileChanges, DeletedFilesAreKeptForADay) {
    ASSERT_TRUE(save_preset(folder_, "a", {}));
    ASSERT_TRUE(save_preset(folder_, "b", {}));
    const auto now = ms_since_1970(std::chrono::system_clock::now());
    std::filesystem::create_directories(profiles() / ".trash");
    // One entry is a minute past 24 hours and the other a minute short of it, a margin that the
    // test's own running time should not use up. Both files are created just now, so the age has
    // to come from the number in the name, not from the file's write time.
    const std::string old_entry =
        std::to_string(now - 24 * 3600 * 1000LL - 60'000) + "-AAAAAA-" + file_of("c");
    const std::string young_entry =
        std::to_string(now - 24 * 3600 * 1000LL + 60'000) + "-AAAAAA-" + file_of("d");
    std::ofstream(profiles() / ".trash" / old_entry) << "old";
    std::ofstream(profiles() / ".trash" / young_entry) << "young";
    // Not named like a trash entry, so the clean-up must leave it alone.
    std::ofstream(profiles() / ".trash" / "notes.txt") << "mine";

    // Deleting a profile is also what clears out expired entries; no separate call is made for it.
    ASSERT_TRUE(delete_profile(folder_, file_of("a")));
    const auto left = files();
    EXPECT_FALSE(left.contains("profiles/.trash/" + old_entry));
    EXPECT_TRUE(left.contains("profiles/.trash/" + young_entry));
    EXPECT_TRUE(left.contains("profiles/.trash/notes.txt"));
    // The entry was made by hand and its content is not JSON, so restoring relies on the entry's
    // name alone and moves the bytes unread.
    ASSERT_TRUE(restore_profile(folder_, young_entry));
    EXPECT_EQ(bytes(file_of("d")), "young");
}

}  // namespace
}  // namespace kelvane::storage
