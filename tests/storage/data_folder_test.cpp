#include "storage/data_folder.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace kelvane::storage {
namespace {

// Sets the three variables for one case and puts them back afterwards.
class Environment : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : names_) {
            const char* value = std::getenv(name);
            saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            set(names_[i], saved_[i]);
        }
    }
    static void set(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    std::vector<const char*> names_{"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"};
    std::vector<std::optional<std::string>> saved_;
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
