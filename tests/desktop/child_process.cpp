/*
 * Starts a program with fork() and execve(), exchanges whole lines with it over pipes, and cleans
 * up after it. Output read beyond a line end stays in a buffer for the next read, and timed waits
 * run towards a deadline fixed at their start. The child leads its own process group, so a kill of
 * the group also reaches helpers that stayed in it. Once wait() has reaped the child, pid_ is -1
 * and the destructor sends no signal.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace kelvane::desktop::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Copies the parent's entries except the names to set or unset, then adds the set ones, so a name
// in both lists ends up set. For `PATH=/bin` the name compared is `PATH`.
std::vector<std::string> child_environment(const Environment& environment) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool dropped = environment.set.contains(name);
        for (const std::string& unset : environment.unset) {
            dropped = dropped || unset == name;
        }
        if (!dropped) {
            entries.push_back(text);
        }
    }
    for (const auto& [name, value] : environment.set) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// The pointers lead into `texts`, which must stay alive and unchanged until execve(). The null at
// the end is the terminator execve() needs.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const Environment& environment,
                           const std::filesystem::path& stderr_file) {
    int in_pipe[2];
    int out_pipe[2];
    // Close-on-exec drops the original pipe ends in the child. If it kept in_pipe[1], its own
    // standard input would not end when the parent closes its side. The dup2() copies lack the
    // flag and survive.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // All strings are built before fork(): in a program with several threads, the child may not
    // safely allocate memory.
    std::vector<std::string> argv_texts{program};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<std::string> env_texts = child_environment(environment);
    std::vector<char*> argv = pointers(argv_texts);
    std::vector<char*> envp = pointers(env_texts);
    const int err = ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    pid_ = fork();
    if (pid_ == 0) {
        dup2(in_pipe[0], STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Its own process group, so the web view's helpers end with it.
        setpgid(0, 0);
        execve(program.c_str(), argv.data(), envp.data());
        // Skips the exit handlers and the buffered output inherited from the parent; wait() then
        // reports 127.
        _exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err);
    // The parent's copies of the child's ends are closed by now. With out_pipe[1] still open here,
    // reading would not see the end of output.
    input_ = in_pipe[1];
    output_ = out_pipe[0];
}

ChildProcess::~ChildProcess() {
    close_input();
    if (output_ >= 0) {
        ::close(output_);
    }
    // The group exists only after the child has run setpgid(), so the child is also killed by its
    // own id. waitpid() then clears the zombie.
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void ChildProcess::write_line(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text, so the loop goes on from `done`. After an error
        // other than an interruption the rest is dropped silently.
        const ssize_t count = ::write(input_, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        done += static_cast<std::size_t>(count);
    }
}

void ChildProcess::close_input() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Looks in the buffer before the clock, so a line already read is returned even with no
        // time left. From `a\nb` it returns `a` and keeps `b`.
        if (const auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd ready{output_, POLLIN, 0};
        // A time-out and an interrupted poll() both go back to the deadline check.
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char chunk[65536];
        const ssize_t count = ::read(output_, chunk, sizeof chunk);
        // At the end of output, a last piece without a newline stays in the buffer and is not
        // returned.
        if (count <= 0) {
            return std::nullopt;
        }
        buffer_.append(chunk, static_cast<std::size_t>(count));
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        int status = 0;
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        // The group is killed before pid_ is reset; afterwards -pid_ would be 1, another process.
        if (ended == pid_) {
            ::kill(-pid_, SIGKILL);
            pid_ = -1;
            if (WIFEXITED(status)) {
                return WEXITSTATUS(status);
            }
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

std::string program_path(const std::string& name) {
    // Linux links /proc/self/exe to the running binary, so the result does not depend on the
    // working folder.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool wait_for_text(const std::filesystem::path& file, const std::string& text,
                   std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        // Rereads the whole file each time, so a text written in two parts is found once it is
        // complete.
        if (file_text(file).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-test-XXXXXX").string();
    // mkdtemp() replaces the six X in place, so path_ is set only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error code remove_all() reports failures without throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace kelvane::desktop::testing
