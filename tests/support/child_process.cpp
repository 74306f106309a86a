/*
 * Starts a program by fork and execve with pipes on its standard streams, either held open for an
 * exchange of lines or run to its end with both outputs collected. Both ways share the spawning
 * and the reading code. The parent must close its copies of the child's pipe ends, because a read
 * reports the end only when no write end is left open. A positive pid_ means a child not yet
 * reaped; wait sets it to -1, and later signals and waits then do nothing.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <thread>

#include "os/memory.hpp"

extern char** environ;

namespace kelvane::test {
namespace {

using Clock = std::chrono::steady_clock;

// Inherited entries that are also in the set map are dropped, so the child does not get two
// values: with A=1 inherited and A set to 2, only A=2 is passed on.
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

// The result points into the given strings, which must outlive it unchanged; execve finds the end
// of the array by the null pointer.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe make_pipe() {
    std::array<int, 2> fds{};
    // Close-on-exec keeps these descriptors out of the started program, while the copies dup2
    // makes lack the flag and stay open. Otherwise the child would hold its own input's write end
    // and never see that input end.
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    return {fds[0], fds[1]};
}

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Standard error of the child: a file, or -1 to keep the test's.
int open_errors(const ErrorSink& errors) {
    const auto* file = std::get_if<std::filesystem::path>(&errors);
    if (file == nullptr) {
        return -1;
    }
    const int fd = ::open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + file->string());
    }
    return fd;
}

// Forks and runs `program`; the child's ends of the pipes are closed here.
pid_t spawn(const std::string& program, const std::vector<std::string>& args,
            const Environment& environment, int in, int out, int err) {
    std::vector<std::string> argv_texts{program};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<std::string> env_texts = child_environment(environment);
    // Both arrays are built before the fork, since the child of a process with several threads may
    // make only async-signal-safe calls until execve, and allocating is not one.
    const std::vector<char*> argv = pointers(argv_texts);
    const std::vector<char*> envp = pointers(env_texts);
    const pid_t pid = ::fork();
    // execve returns only on failure, so a program that cannot be run shows up as exit code 127,
    // not as an exception. _exit leaves out the exit handlers and the flushing of stdio buffers
    // copied from the parent.
    if (pid == 0) {
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        if (err >= 0) {
            ::dup2(err, STDERR_FILENO);
        }
        // Its own process group, so the web view's helpers end with it.
        ::setpgid(0, 0);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0) {
        throw std::runtime_error("cannot start " + program);
    }
    return pid;
}

std::optional<int> exit_code(int status) {
    return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt;
}

// Reads whatever is ready on `fd` into `text`; false at the end.
bool read_some(int fd, std::string& text) {
    // Straight into the text's free room, grown by doubling: a reply of tens
    // of megabytes is copied once, from the pipe.
    constexpr std::size_t chunk = 1 << 20;
    const std::size_t size = text.size();
    // At least 1 MiB is free for each read: an empty text gets room for 1 MiB, and a full one of 1
    // MiB grows to 2 MiB.
    if (text.capacity() - size < chunk) {
        text.reserve(std::max(2 * text.capacity(), size + chunk));
        kelvane::os::prefer_large_pages(text.data() + size, text.capacity() - size);
    }
    ssize_t count = 0;
    const std::size_t room = text.capacity();
    text.resize_and_overwrite(room, [&](char* data, std::size_t /*room*/) {
        count = ::read(fd, data + size, room - size);
        return size + static_cast<std::size_t>(std::max<ssize_t>(count, 0));
    });
    if (count < 0 && errno == EINTR) {
        return true;
    }
    return count > 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const Environment& environment, const ErrorSink& errors, Stop stop)
    : stop_(stop) {
    Pipe in = make_pipe();
    Pipe out = make_pipe();
    int err = open_errors(errors);
    try {
        pid_ = spawn(program, args, environment, in.read, out.write, err);
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the ends are closed here.
        for (int* fd : {&in.read, &in.write, &out.read, &out.write, &err}) {
            close_fd(*fd);
        }
        throw;
    }
    close_fd(in.read);
    close_fd(out.write);
    close_fd(err);
    input_ = in.write;
    output_ = out.read;
}

ChildProcess::~ChildProcess() {
    close_input();
    close_fd(output_);
    if (pid_ <= 0) {
        return;
    }
    if (stop_ == Stop::terminate) {
        ::kill(pid_, SIGTERM);
        // wait also gives nothing when the signal ended the child, but has then set pid_ to -1, so
        // nothing is left to kill.
        if (wait(std::chrono::seconds(5)) || pid_ <= 0) {
            return;
        }
    }
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    // The negative id reached the whole group, the plain one a child that had not yet made its
    // group. This wait reaps the child, so no zombie is left.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void ChildProcess::write_line(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    // A pipe may take only part of the text: after 3 of 10 bytes, the next write offers the other
    // 7.
    while (done < text.size()) {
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
    close_fd(input_);
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Only the bytes read since the last look can end the line: a reply of
    // tens of megabytes is not searched again for every chunk.
    std::size_t scanned = 0;
    for (;;) {
        // The buffer is searched before the clock is read, so a line already held is returned even
        // with no time left. When two lines are held, the second stays for the next call.
        if (const auto end = buffer_.find('\n', scanned); end != std::string::npos) {
            if (end + 1 == buffer_.size()) {
                // The usual case: the line is all there is, and is handed over whole.
                std::string line = std::move(buffer_);
                line.pop_back();
                buffer_ = {};
                return line;
            }
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        scanned = buffer_.size();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // An unfinished line stays in buffer_, where a later call can complete it.
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd ready{output_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        if (!read_some(output_, buffer_)) {
            return std::nullopt;
        }
    }
}

void ChildProcess::signal(int number) {
    // kill with -1 would signal every process the test may signal, so a reaped child must be
    // skipped.
    if (pid_ > 0) {
        ::kill(pid_, number);
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // waitpid has no time-out, so the child is looked at every 10 ms.
    while (pid_ > 0 && Clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // Whatever it left behind in its group ends with it.
            ::kill(-pid_, SIGKILL);
            pid_ = -1;
            return exit_code(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

Finished run(const std::string& program, const std::vector<std::string>& args,
             const Environment& environment) {
    Pipe in = make_pipe();
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    const pid_t pid = spawn(program, args, environment, in.read, out.write, err.write);
    for (int* fd : {&in.read, &in.write, &out.write, &err.write}) {
        close_fd(*fd);
    }
    // Both pipes at once, so a child filling one cannot stall on the other.
    Finished finished;
    std::array<pollfd, 2> ends{pollfd{out.read, POLLIN, 0}, pollfd{err.read, POLLIN, 0}};
    std::array<std::string*, 2> texts{&finished.out, &finished.err};
    // poll passes over negative descriptors, so a pipe that has ended is set to -1 and the loop
    // runs until both are.
    while (ends[0].fd >= 0 || ends[1].fd >= 0) {
        if (::poll(ends.data(), ends.size(), -1) < 0 && errno != EINTR) {
            break;
        }
        for (std::size_t k = 0; k < ends.size(); ++k) {
            // A closed pipe may report POLLHUP without POLLIN, so any event leads to a read, which
            // then finds the end.
            if (ends[k].fd >= 0 && ends[k].revents != 0 && !read_some(ends[k].fd, *texts[k])) {
                ends[k].fd = -1;
            }
        }
    }
    close_fd(out.read);
    close_fd(err.read);
    int status = 0;
    // The wait comes after the pipes are drained, since a child blocked on a full pipe could not
    // exit.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    finished.exit_code = exit_code(status).value_or(-1);
    return finished;
}

std::string program_path(const std::string& name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

}  // namespace kelvane::test
