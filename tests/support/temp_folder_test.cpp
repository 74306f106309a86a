#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::test {
namespace {

// A test whose driver or profiles leak into the user's folders, or into the
// next test's, would pass for the wrong reason.
TEST(TempFolder, IsolatesAndRestoresTheFolders) {
    const ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/before");
    const ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    const ScopedEnv local("LOCALAPPDATA", "/somewhere");
    std::filesystem::path path;
    {
        const TempFolder folder(TempFolder::Env::isolated);
        path = folder.path();
        EXPECT_TRUE(std::filesystem::is_directory(path));
        EXPECT_EQ(get_env("XDG_RUNTIME_DIR"), utf8(path));
        EXPECT_EQ(get_env("XDG_DATA_HOME"), utf8(path / "data"));
        EXPECT_EQ(get_env("LOCALAPPDATA"), std::nullopt);
        folder.write("file", std::vector<std::uint8_t>{1, 2});
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(get_env("XDG_RUNTIME_DIR"), "/run/user/before");
    EXPECT_EQ(get_env("XDG_DATA_HOME"), std::nullopt);
    EXPECT_EQ(get_env("LOCALAPPDATA"), "/somewhere");
}

}  // namespace
}  // namespace kelvane::test
