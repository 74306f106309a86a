/*
 * Starts glissor-sim as a child with posix_spawn and reads its output through pipes. run_sim
 * gathers both streams to their end and then reaps the child, while SimProcess leaves it running
 * so that a test can read it line by line and signal it. Both depend on the parent giving up its
 * write ends, since a pipe ends only when nobody holds it open for writing. In SimProcess a pid_
 * above zero means a child not yet reaped.
 */
#include "sim_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace kelvane::driver::testing {

namespace {

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Pipe make_pipe() {
    std::array<int, 2> fds{};
    // O_CLOEXEC keeps these descriptors out of the child; the copies dup2 makes for its standard
    // streams lack the flag and survive the exec.
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Spawns glissor-sim with standard output (and, when given, standard error)
// sent into pipes.
pid_t spawn(const std::vector<std::string>& args, int out, int err) {
    const std::string path = sim_path();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    if (err >= 0) {
        posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    }
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + path);
    }
    return pid;
}

std::string read_all(int fd) {
    std::string text;
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return text;
        }
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

int exit_code(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string sim_path() {
    // Looks beside the test binary itself, so the working directory does not matter.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "glissor-sim").string();
}

SimProcess::SimProcess(const std::vector<std::string>& args) {
    // The write end goes with this local when the constructor returns, which lets wait_line notice
    // the child's exit.
    Pipe out = make_pipe();
    pid_ = spawn(args, out.write.get(), -1);
    out_ = std::move(out.read);
}

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        wait();
    }
}

std::string SimProcess::wait_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Text left from an earlier read comes first: one read that brings two lines answers two
        // calls without polling.
        if (const auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{out_.get(), POLLIN, 0};
        // Less than a millisecond truncates to 0 and counts as time-out; a negative value would
        // make poll wait without limit.
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return {};
        }
        std::array<char, 512> chunk{};
        const ssize_t got = ::read(out_.get(), chunk.data(), chunk.size());
        // A last line without its newline stays in buffer_ and is not returned.
        if (got <= 0) {
            return {};
        }
        buffer_.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

void SimProcess::signal(int number) {
    if (pid_ > 0) {
        ::kill(pid_, number);
    }
}

int SimProcess::wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the number may go to another process, so signal() and the destructor must no
    // longer use it.
    pid_ = -1;
    return exit_code(status);
}

Finished run_sim(const std::vector<std::string>& args) {
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    const pid_t pid = spawn(args, out.write.get(), err.write.get());
    out.write.reset();
    err.write.reset();
    Finished finished;
    // Small outputs: reading one pipe to its end cannot block the other.
    finished.out = read_all(out.read.get());
    finished.err = read_all(err.read.get());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    finished.exit_code = exit_code(status);
    return finished;
}

}  // namespace kelvane::driver::testing
