// The file port's own promises that the writer's safety rests on, where the
// library's tests cannot reach them: a name collision of the temporary file,
// the hold that outlives the closed file, and the moves' effect on both files.

#include "storage/file_port.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "support/temp_folder.hpp"

namespace kelvane::storage::file_port {
namespace {

class FilePort : public ::testing::Test {
  protected:
    static void put(const std::filesystem::path& path, const std::string& content) {
        std::ofstream(path) << content;
    }
    static std::string content(const std::filesystem::path& path) {
        std::stringstream out;
        out << std::ifstream(path).rdbuf();
        return out.str();
    }
    // A temporary file with `text` written and closed, still held.
    static Temporary written(const std::filesystem::path& path, const std::string& text) {
        const auto created = create_temporary(path);
        EXPECT_TRUE(created);
        EXPECT_TRUE(write_and_flush(created->file, text));
        EXPECT_TRUE(close_file(created->file));
        return *created;
    }

    const test::TempFolder temp_;
    const std::filesystem::path folder_ = temp_.path();
};

constexpr std::chrono::seconds at_once{0};

// A taken name must read as a collision, so that the writer draws another
// name instead of failing the save, and the file there stays as it was.
TEST_F(FilePort, TemporaryFileNeverTakesAnExistingName) {
    const auto path = folder_ / ".tmpTaken";
    put(path, "someone else's");
    const auto created = create_temporary(path);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind, CreateFailure::exists);
    EXPECT_EQ(content(path), "someone else's");

    const auto elsewhere = create_temporary(folder_ / "missing" / ".tmpX");
    ASSERT_FALSE(elsewhere);
    EXPECT_EQ(elsewhere.error().kind, CreateFailure::failed);
    // The system's own words are not checked on Windows: Wine has its own.
    if (test::on_windows) {
        EXPECT_EQ(elsewhere.error().error.code, 3u);  // ERROR_PATH_NOT_FOUND
        EXPECT_FALSE(elsewhere.error().error.message.empty());
    } else {
        EXPECT_EQ(os_error_text(elsewhere.error().error), "No such file or directory (os error 2)");
    }
}

// The writer closes its file before the move; until it releases the hold, a
// second writer cleaning up must still see the file as alive.
TEST_F(FilePort, HoldKeepsAClosedTemporaryFileFromTheCleanUp) {
    const auto path = folder_ / ".tmpAlive1";
    const Temporary temporary = written(path, "complete");
    remove_abandoned(path, at_once);
    EXPECT_TRUE(std::filesystem::exists(path));

    release_hold(temporary.hold);
    remove_abandoned(path, std::chrono::hours(1));
    EXPECT_TRUE(std::filesystem::exists(path)) << "a fresh file is not abandoned";
    remove_abandoned(path, at_once);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FilePort, CleanUpLeavesLinksAndWhatTheyPointAt) {
    const auto victim = folder_ / "victim.json";
    put(victim, "keep");
    const auto link = folder_ / ".tmpLink01";
    std::error_code error;
    std::filesystem::create_symlink(victim, link, error);
    if (error && test::on_windows) {
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    }
    ASSERT_FALSE(error) << error.message();
    remove_abandoned(link, at_once);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(content(victim), "keep");
}

TEST_F(FilePort, MoveOntoAnExistingTargetReplacesOnlyWhenAsked) {
    struct Case {
        bool replace;
        bool moved;
        const char* target_after;
        bool source_left;  // for the writer to remove
    };
    // clang-format off
    const Case cases[] = {
        {false, false, "old", true},
        {true,  true,  "new", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto target = folder_ / "p.json";
        const auto source = folder_ / ".tmpMove01";
        put(target, "old");
        release_hold(written(source, "new").hold);

        const auto result = move_into_place(source, target, c.replace);
        EXPECT_EQ(result.has_value(), c.moved) << c.replace;
        if (!result) {
            EXPECT_EQ(result.error().kind, MoveFailure::exists);
            if (test::on_windows) {
                EXPECT_EQ(result.error().error.code, 183u);  // ERROR_ALREADY_EXISTS
            } else {
                EXPECT_EQ(os_error_text(result.error().error), "File exists (os error 17)");
            }
        }
        EXPECT_EQ(content(target), c.target_after) << c.replace;
        EXPECT_EQ(std::filesystem::exists(source), c.source_left) << c.replace;
        std::filesystem::remove(source);
    }
}

TEST_F(FilePort, MoveIntoAMissingFolderFailsWithoutClaimingTheName) {
    const auto source = folder_ / ".tmpMove02";
    release_hold(written(source, "new").hold);
    for (const bool replace : {false, true}) {
        const auto result = move_into_place(source, folder_ / "missing" / "p.json", replace);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, MoveFailure::failed) << replace;
        EXPECT_TRUE(std::filesystem::exists(source)) << replace;
    }
}

// Deleting and renaming rest on these: of two programs moving one file,
// the loser learns that it is gone rather than that something failed, and a
// read tells a vanished file from a failure.
TEST_F(FilePort, MovingAndReadingAFileThatIsGone) {
    const auto source = folder_ / "p-61.json";
    put(source, "saved");
    ASSERT_TRUE(move_into_place(source, folder_ / "aside", false));
    for (const bool replace : {false, true}) {
        const auto again = move_into_place(source, folder_ / "other", replace);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().kind, MoveFailure::missing) << replace;
    }
    const auto missing = read_file(source);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ReadFailure::missing);

    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
    const auto read = read_file(folder_ / "aside");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bytes, "saved");
    EXPECT_GE(read->modified, before);
    EXPECT_LE(read->modified, std::chrono::system_clock::now());
}

}  // namespace
}  // namespace kelvane::storage::file_port
