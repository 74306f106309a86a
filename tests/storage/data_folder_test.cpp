#include "storage/data_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "json/json.hpp"
#include "storage/library.hpp"
#include "support/temp_folder.hpp"
#include "wire/decode.hpp"

namespace kelvane::storage {
namespace {

// Sets the three variables for one case and puts them back afterwards.
class Environment : public ::testing::Test {
  protected:
    static void set(const char* name, const std::optional<std::string>& value) {
        test::set_env(name, value);
    }

    const test::ScopedEnv local_{"LOCALAPPDATA"};
    const test::ScopedEnv xdg_{"XDG_DATA_HOME"};
    const test::ScopedEnv home_{"HOME"};
};

TEST_F(Environment, FolderFollowsTheVariablesInOrder) {
    struct Case {
        std::optional<std::string> local, xdg, home;
        const char* folder;  // nullptr: unavailable
    };
    const Case cases[] = {
        {"/l", "/x", "/h", "/l/Kelvane"},
        {std::nullopt, "/x", "/h", "/x/Kelvane"},
        {"", "/x", "/h", "/x/Kelvane"},
        {std::nullopt, "relative", "/h", "/h/.local/share/Kelvane"},
        {std::nullopt, std::nullopt, "/h", "/h/.local/share/Kelvane"},
        {std::nullopt, std::nullopt, std::nullopt, nullptr},
        {"", "", "", nullptr},
    };
    for (Case c : cases) {
        if (test::on_windows && c.local.value_or("").empty()) {
            c.folder = nullptr;  // only LOCALAPPDATA counts there
        }
        set("LOCALAPPDATA", c.local);
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        const auto folder = data_folder();
        if (c.folder == nullptr) {
            ASSERT_FALSE(folder);
            EXPECT_EQ(folder.error(), "Недоступна папка профилей пользователя.");
        } else {
            ASSERT_TRUE(folder) << folder.error();
            EXPECT_EQ(*folder, std::filesystem::path(c.folder));
        }
    }
}

// A user folder named in another script than the system's code page (a
// narrow read gives "????" on Windows) is kept whole.
TEST_F(Environment, FolderKeepsEveryLetterOfTheVariable) {
    set("LOCALAPPDATA", "C:\\Users\\Иван Ωμέγα 雪\\AppData\\Local");
    const auto folder = data_folder();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder,
              std::filesystem::path(u8"C:\\Users\\Иван Ωμέγα 雪\\AppData\\Local") / "Kelvane");
}

// Saving and listing through such a folder, with a name outside Latin-1: the
// files land where the user's folder is, and read back as saved.
TEST_F(Environment, ProfilesLiveInAFolderNamedInAnyScript) {
    const test::TempFolder temp;
    const std::filesystem::path user = temp.path() / u8"Иван Ωμέγα 雪";
    set("LOCALAPPDATA", test::utf8(user));
    const auto args = json::parse_json(
        R"({"name":" Домашний 雪 ","edit":{"x":{"mode":6,"gain":true,"cap_mode":2,"points":[],
        "offset":0,"output_offset":0,"acceleration":0.005,"decay":0.1,"gamma":1,
        "motivity":1.5,"exponent":2,"scale":1,"power":0.05,"limit":1.5,"sync":5,"smooth":0.5,
        "cap_in":15,"cap_out":1.5},"y":{"mode":6,"gain":true,"cap_mode":2,"points":[],
        "offset":0,"output_offset":0,"acceleration":0.005,"decay":0.1,"gamma":1,
        "motivity":1.5,"exponent":2,"scale":1,"power":0.05,"limit":1.5,"sync":5,"smooth":0.5,
        "cap_in":15,"cap_out":1.5},"sensitivity":1,"ratio":1,"rotation":0,"snap":0,
        "whole":true}})");
    ASSERT_TRUE(args) << args.error();
    // The operation table decodes the page's arguments before `save` sees them.
    const auto decoded = wire::decode_args<wire::SaveArgs>(*args);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_TRUE(save(*decoded));
    const std::filesystem::path profiles = user / "Kelvane" / "profiles";
    // "домашний 雪" lower-cased, as UTF-8 bytes in hexadecimal.
    EXPECT_TRUE(std::filesystem::is_regular_file(
        profiles / "p-d0b4d0bed0bcd0b0d188d0bdd0b8d0b920e99baa.json"));
    EXPECT_EQ(save(*decoded).error(), "Такой профиль уже есть. Выберите другое имя.");

    const auto listed = list_library(user / "Kelvane");
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().preset.name, "Домашний 雪");

    // A broken file is named in the failure by its whole path.
    const std::filesystem::path broken = profiles / u8"сломан 雪.json";
    std::ofstream(broken) << "{";
    const auto failed = library();
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Не удалось прочитать или сохранить профили. " +
                                           test::utf8(broken) + " · "))
        << failed.error();
}

}  // namespace
}  // namespace kelvane::storage
