#pragma once

// Runs one of our programs from build/bin as a real child process, with its
// standard input and output on pipes and its standard error in a file.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::desktop::testing {

struct Environment {
    std::map<std::string, std::string> set;
    std::vector<std::string> unset;
};

class ChildProcess {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const Environment& environment, const std::filesystem::path& stderr_file);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills the process if it still runs.
    ~ChildProcess();

    [[nodiscard]] pid_t pid() const { return pid_; }
    void write_line(const std::string& line);
    void close_input();
    // The next line of standard output; nothing on time-out or end.
    std::optional<std::string> read_line(
        std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The exit code; nothing when the process did not end in time or a
    // signal ended it.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
};

// A program next to the test binary (build/bin).
std::string program_path(const std::string& name);

// What a file holds now (empty when missing).
std::string file_text(const std::filesystem::path& file);

// Waits until `file` contains `text`.
bool wait_for_text(const std::filesystem::path& file, const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
  public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace kelvane::desktop::testing
