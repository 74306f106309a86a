#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::test {
namespace {

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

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
        EXPECT_EQ(env("XDG_RUNTIME_DIR"), path.string());
        EXPECT_EQ(env("XDG_DATA_HOME"), (path / "data").string());
        EXPECT_EQ(env("LOCALAPPDATA"), std::nullopt);
        folder.write("file", std::vector<std::uint8_t>{1, 2});
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(env("XDG_RUNTIME_DIR"), "/run/user/before");
    EXPECT_EQ(env("XDG_DATA_HOME"), std::nullopt);
    EXPECT_EQ(env("LOCALAPPDATA"), "/somewhere");
}

}  // namespace
}  // namespace kelvane::test
