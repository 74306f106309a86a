#pragma once

// Runs the real glissor-sim next to the test binary as a child process.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "os/posix/unique_fd.hpp"

namespace kelvane::driver::testing {

struct Finished {
    int exit_code = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

class SimProcess {
  public:
    // Starts glissor-sim with the arguments; its standard output is kept
    // for wait_line, its standard error goes to the test's.
    explicit SimProcess(const std::vector<std::string>& args);
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    // Ends the process with SIGTERM if it still runs.
    ~SimProcess();

    // The next line of standard output, or an empty text on time-out or end.
    std::string wait_line(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void signal(int number);
    // The exit code, or -1 when a signal ended it.
    int wait();

  private:
    pid_t pid_ = -1;
    UniqueFd out_;
    std::string buffer_;
};

// Runs glissor-sim to its end.
Finished run_sim(const std::vector<std::string>& args);

std::string sim_path();

}  // namespace kelvane::driver::testing
