#include "support/child_process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace kelvane::test {
namespace {

using namespace std::chrono_literals;

const std::string child = program_path("support_child");

TEST(ChildProcess, RunCollectsBothOutputsAndTheExitCode) {
    const Finished finished = run(child, {"out", "to out", "err", "to err", "exit", "3"});
    EXPECT_EQ(finished.exit_code, 3);
    EXPECT_EQ(finished.out, "to out\n");
    EXPECT_EQ(finished.err, "to err\n");
}

// Command lines are quoted for the child's own splitting on Windows: each
// argument must arrive as it was given.
TEST(ChildProcess, ArgumentsArriveUnchanged) {
    const std::vector<std::string> args = {"plain",         "two words",  "",
                                           "quote\"inside", "trailing\\", "back\\\\\"slash",
                                           "tab\there",     "Иван"};
    std::vector<std::string> command = {"args"};
    command.insert(command.end(), args.begin(), args.end());
    std::string expected;
    for (const std::string& arg : args) {
        expected += "[" + arg + "]\n";
    }
    EXPECT_EQ(run(child, command).out, expected);
}

TEST(ChildProcess, EnvironmentChangesReachTheChildAlone) {
    const ScopedEnv gone("KELVANE_CHILD_GONE", "still here");
    const ScopedEnv kept("KELVANE_CHILD_KEPT", "kept");
    const Environment environment{.set = {{"KELVANE_CHILD_SET", "Иван ü"}},
                                  .unset = {"KELVANE_CHILD_GONE"}};
    const Finished finished =
        run(child,
            {"env", "KELVANE_CHILD_SET", "env", "KELVANE_CHILD_GONE", "env", "KELVANE_CHILD_KEPT"},
            environment);
    EXPECT_EQ(finished.out, "Иван ü\n<unset>\nkept\n");
    EXPECT_EQ(get_env("KELVANE_CHILD_GONE"), "still here");
    EXPECT_EQ(get_env("KELVANE_CHILD_SET"), std::nullopt);
}

TEST(ChildProcess, LinesGoBothWaysAndReadingTimesOut) {
    ChildProcess echo(child, {"echo", "exit", "5"});
    echo.write_line("first");
    echo.write_line("second line");
    EXPECT_EQ(echo.read_line(), "first");
    EXPECT_EQ(echo.read_line(), "second line");
    EXPECT_EQ(echo.read_line(100ms), std::nullopt);
    EXPECT_EQ(echo.wait(50ms), std::nullopt);  // still reading its input
    echo.close_input();
    EXPECT_EQ(echo.wait(), 5);
    EXPECT_EQ(echo.read_line(100ms), std::nullopt);  // its output ended with it
}

// A child that would never end is ended with the runner, its standard error
// having gone to the file asked for.
TEST(ChildProcess, EndsAChildThatStillRunsAndKeepsItsErrorsInAFile) {
    const TempFolder folder;
    const auto log = folder.path() / "child.log";
    {
        ChildProcess waiting(child, {"err", "started", "wait"}, {}, log);
        ASSERT_TRUE(wait_for_text(log, "started\n"));
        EXPECT_EQ(waiting.wait(50ms), std::nullopt);
    }
    EXPECT_EQ(file_text(log), "started\n");
}

}  // namespace
}  // namespace kelvane::test
