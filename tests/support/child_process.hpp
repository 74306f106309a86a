#pragma once

// Runs one of our programs from build/bin (the stand-in driver, the window,
// the headless host) as a real child process: standard input and output on
// pipes, standard error inherited, in a pipe or in a file. The POSIX runner
// is child_process.cpp, the Windows one windows/child_process.cpp.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/temp_folder.hpp"

namespace kelvane::test {

// Changes to the test's own environment for the child.
struct Environment {
    std::map<std::string, std::string> set;
    std::vector<std::string> unset;
};

// For a child whose driver and profiles live in `folder`: the runtime folder
// is the folder itself, the data folder its `data` subfolder, given through
// LOCALAPPDATA since that is looked at first.
[[nodiscard]] Environment isolated_environment(const TempFolder& folder);

// Where the child's standard error goes.
struct Inherit {};
using ErrorSink = std::variant<Inherit, std::filesystem::path>;

// How the destructor ends a child that still runs.
enum class Stop {
    // SIGKILL to the child's process group, so helpers it started end too
    // (on Windows: the child's job is ended).
    kill,
    // SIGTERM, so the child cleans up (the stand-in driver removes its
    // socket); SIGKILL if it has not ended within five seconds (on Windows
    // CTRL_BREAK to the child's console process group stands for SIGTERM).
    terminate,
};

#ifdef _WIN32
struct WindowsChild;
#endif

class ChildProcess {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const Environment& environment = {}, const ErrorSink& errors = Inherit{},
                 Stop stop = Stop::kill);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    [[nodiscard]] pid_t pid() const { return pid_; }
    void write_line(const std::string& line);
    void close_input();
    // The next line of standard output; nothing on time-out or end.
    std::optional<std::string> read_line(
        std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // On Windows, which has no signals, any number ends the process at once
    // (TerminateProcess), as a killed process ends.
    void signal(int number);
    // The exit code; nothing when the process did not end in time or a
    // signal ended it.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  private:
#ifdef _WIN32
    std::unique_ptr<WindowsChild> child_;  // the process, its job and its pipes
    pid_t pid_ = 0;                        // the process id
#else
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
#endif
    Stop stop_;
    std::string buffer_;
};

struct Finished {
    int exit_code = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs a program to its end, its input empty, collecting both outputs.
Finished run(const std::string& program, const std::vector<std::string>& args,
             const Environment& environment = {});

// A program next to the test binary (build/bin; on Windows NAME.exe).
std::string program_path(const std::string& name);

// The stand-in driver glissor-sim, its standard error going to the test's.
class SimProcess : public ChildProcess {
  public:
    explicit SimProcess(const std::vector<std::string>& args);
};

Finished run_sim(const std::vector<std::string>& args);

// What a file holds now (empty when missing).
std::string file_text(const std::filesystem::path& file);

// Waits until `file` contains `text`.
bool wait_for_text(const std::filesystem::path& file, const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace kelvane::test
