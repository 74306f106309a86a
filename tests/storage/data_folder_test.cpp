#include "storage/data_folder.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "support/temp_folder.hpp"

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
    for (const Case& c : cases) {
        set("LOCALAPPDATA", c.local);
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        const auto folder = data_folder();
        if (c.folder == nullptr) {
            ASSERT_FALSE(folder);
            EXPECT_EQ(folder.error(), "Недоступна папка профилей пользователя.");
        } else {
            ASSERT_TRUE(folder) << folder.error();
            EXPECT_EQ(folder->string(), c.folder);
        }
    }
}

}  // namespace
}  // namespace kelvane::storage
