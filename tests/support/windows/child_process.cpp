// The child-process runner on Windows: CreateProcessW with a UTF-16 command
// line and environment block, anonymous pipes read by a thread of their own
// (they cannot be polled), and a job object so that ending the child ends
// whatever it started.

#include <windows.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cwctype>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "os/windows/wide.hpp"
#include "support/child_process.hpp"

namespace kelvane::test {
namespace {

using Clock = std::chrono::steady_clock;
using os::windows::narrow;
using os::windows::widen;

class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    [[nodiscard]] HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset() {
        if (handle_ != nullptr) {
            ::CloseHandle(handle_);
            handle_ = nullptr;
        }
    }

  private:
    HANDLE handle_ = nullptr;
};

struct Pipe {
    Handle read;
    Handle write;
};

Pipe make_pipe() {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    // Not inheritable: only the child's ends are made so, one child at a time.
    if (::CreatePipe(&read, &write, nullptr, 0) == FALSE) {
        throw std::runtime_error("CreatePipe failed");
    }
    return {Handle(read), Handle(write)};
}

// One argument quoted as the C runtime splits command lines: backslashes are
// literal unless they precede a quotation mark.
void append_argument(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) {
        line += L' ';
    }
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(2 * backslashes + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

std::wstring command_line(const std::string& program, const std::vector<std::string>& args) {
    std::wstring line;
    append_argument(line, widen(program));
    for (const std::string& arg : args) {
        append_argument(line, widen(arg));
    }
    return line;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// The test's environment with the changes, as a sorted UTF-16 block.
std::wstring environment_block(const Environment& environment) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            const std::wstring_view text(entry);
            // Entries such as "=C:=C:\..." name a drive's folder; kept as they are.
            const std::size_t equals = text.find(L'=', 1);
            const std::wstring_view name = text.substr(0, equals);
            bool dropped = false;
            for (const auto& [set, value] : environment.set) {
                dropped = dropped || same_name(name, widen(set));
            }
            for (const std::string& unset : environment.unset) {
                dropped = dropped || same_name(name, widen(unset));
            }
            if (!dropped) {
                entries.emplace_back(text);
            }
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : environment.set) {
        entries.push_back(widen(name) + L"=" + widen(value));
    }
    std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                      static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

Handle inheritable(const Handle& handle) {
    HANDLE copy = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), handle.get(), ::GetCurrentProcess(), &copy, 0,
                          TRUE, DUPLICATE_SAME_ACCESS) == FALSE) {
        throw std::runtime_error("DuplicateHandle failed");
    }
    return Handle(copy);
}

// The child's standard error: the test's own (none when it has none), or a file.
Handle open_errors(const ErrorSink& errors) {
    const auto* file = std::get_if<std::filesystem::path>(&errors);
    if (file == nullptr) {
        HANDLE own = ::GetStdHandle(STD_ERROR_HANDLE);
        HANDLE copy = nullptr;
        if (own == nullptr || own == INVALID_HANDLE_VALUE ||
            ::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS) == FALSE) {
            return {};
        }
        return Handle(copy);
    }
    // Shared for reading, so a test can look at it while the child writes.
    HANDLE handle = ::CreateFileW(file->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + utf8(*file));
    }
    return Handle(handle);
}

struct Started {
    Handle process;
    Handle job;
    DWORD id = 0;
};

// Children are started one at a time: the handles a child inherits are
// inheritable only while it is created, so no other child gets them.
std::mutex& spawn_mutex() {
    static std::mutex mutex;
    return mutex;
}

Started spawn(const std::string& program, const std::vector<std::string>& args,
              const Environment& environment, const Handle& in, const Handle& out,
              const Handle& err, bool own_group) {
    std::wstring line = command_line(program, args);
    std::wstring block = environment_block(environment);
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        (void)::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                        sizeof limits);
    }
    const std::lock_guard lock(spawn_mutex());
    const Handle child_in = inheritable(in);
    const Handle child_out = inheritable(out);
    const Handle child_err = err ? inheritable(err) : Handle();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in.get();
    startup.hStdOutput = child_out.get();
    startup.hStdError = child_err.get();
    PROCESS_INFORMATION info{};
    const DWORD flags =
        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | (own_group ? CREATE_NEW_PROCESS_GROUP : 0);
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, block.data(), nullptr,
                         &startup, &info) == FALSE) {
        throw std::runtime_error("cannot start " + program + " (error " +
                                 std::to_string(::GetLastError()) + ")");
    }
    // In the job before it runs, so everything it starts is in it too.
    if (job) {
        (void)::AssignProcessToJobObject(job.get(), info.hProcess);
    }
    ::ResumeThread(info.hThread);
    ::CloseHandle(info.hThread);
    return {Handle(info.hProcess), std::move(job), info.dwProcessId};
}

// Reads a pipe to its end on a thread of its own, keeping what arrived.
class PipeReader {
  public:
    explicit PipeReader(Handle pipe) : pipe_(std::move(pipe)), thread_([this] { read_all(); }) {}
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    ~PipeReader() {
        {
            // A writer's end that outlives the child (a helper outside its
            // job) would block the read for good: it is cancelled.
            const std::lock_guard lock(mutex_);
            if (!ended_ && thread_handle_) {
                (void)::CancelSynchronousIo(thread_handle_.get());
            }
        }
        thread_.join();
    }

    // Waits until `ready(text)` holds or the pipe ends or the time is up;
    // `ready` runs with the text locked and may take from it.
    template <class Ready>
    bool wait(Clock::time_point deadline, Ready ready) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (ready(text_)) {
                return true;
            }
            if (ended_) {
                return false;
            }
            if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
                return ready(text_);
            }
        }
    }

    std::string take_all() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ended_; });
        return std::move(text_);
    }

  private:
    void read_all() {
        {
            HANDLE self = nullptr;
            ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                              &self, 0, FALSE, DUPLICATE_SAME_ACCESS);
            const std::lock_guard lock(mutex_);
            thread_handle_ = Handle(self);
        }
        std::array<char, 65536> chunk{};
        for (;;) {
            DWORD count = 0;
            if (::ReadFile(pipe_.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &count,
                           nullptr) == FALSE ||
                count == 0) {
                break;
            }
            const std::lock_guard lock(mutex_);
            text_.append(chunk.data(), count);
            changed_.notify_all();
        }
        const std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    Handle pipe_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    bool ended_ = false;
    Handle thread_handle_;  // the reading thread's own, for cancelling its read
    std::thread thread_;
};

std::optional<int> exit_code_of(const Handle& process) {
    DWORD code = 0;
    if (::GetExitCodeProcess(process.get(), &code) == FALSE || code == STILL_ACTIVE) {
        return std::nullopt;
    }
    return static_cast<int>(code);
}

}  // namespace

struct WindowsChild {
    Handle process;
    Handle job;
    Handle input;
    std::unique_ptr<PipeReader> output;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const Environment& environment, const ErrorSink& errors, Stop stop)
    : stop_(stop) {
    Pipe in = make_pipe();
    Pipe out = make_pipe();
    const Handle err = open_errors(errors);
    Started started =
        spawn(program, args, environment, in.read, out.write, err, stop == Stop::terminate);
    child_ = std::make_unique<WindowsChild>();
    child_->process = std::move(started.process);
    child_->job = std::move(started.job);
    child_->input = std::move(in.write);
    out.write.reset();
    child_->output = std::make_unique<PipeReader>(std::move(out.read));
    pid_ = static_cast<pid_t>(started.id);
}

ChildProcess::~ChildProcess() {
    if (!child_) {
        return;
    }
    close_input();
    if (child_->process && stop_ == Stop::terminate && !exit_code_of(child_->process)) {
        // The child's own console process group; a child without a console
        // does not get it and is ended below.
        (void)::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid_));
        (void)wait(std::chrono::seconds(5));
    }
    if (child_->job) {
        ::TerminateJobObject(child_->job.get(), 1);
    }
    if (child_->process) {
        ::TerminateProcess(child_->process.get(), 1);
        ::WaitForSingleObject(child_->process.get(), INFINITE);
    }
    child_->output.reset();
}

void ChildProcess::write_line(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (child_->input && done < text.size()) {
        DWORD count = 0;
        if (::WriteFile(child_->input.get(), text.data() + done,
                        static_cast<DWORD>(text.size() - done), &count, nullptr) == FALSE ||
            count == 0) {
            return;
        }
        done += count;
    }
}

void ChildProcess::close_input() {
    child_->input.reset();
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
    std::optional<std::string> line;
    child_->output->wait(Clock::now() + timeout, [&](std::string& text) {
        const auto end = text.find('\n');
        if (end == std::string::npos) {
            return false;
        }
        line = text.substr(0, end);
        text.erase(0, end + 1);
        // Lines written by the C runtime in text mode end in CR LF.
        if (!line->empty() && line->back() == '\r') {
            line->pop_back();
        }
        return true;
    });
    return line;
}

void ChildProcess::signal(int /*number*/) {
    if (child_->process) {
        ::TerminateProcess(child_->process.get(), 1);
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (!child_->process) {
        return std::nullopt;
    }
    const auto ms = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, INFINITE - 1));
    if (::WaitForSingleObject(child_->process.get(), ms) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    const std::optional<int> code = exit_code_of(child_->process);
    // Whatever it left behind in its job ends with it.
    if (child_->job) {
        ::TerminateJobObject(child_->job.get(), 1);
    }
    child_->process.reset();
    return code;
}

Finished run(const std::string& program, const std::vector<std::string>& args,
             const Environment& environment) {
    Pipe in = make_pipe();
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    Started started = spawn(program, args, environment, in.read, out.write, err.write, false);
    in = {};
    out.write.reset();
    err.write.reset();
    // Both pipes at once, so a child filling one cannot stall on the other.
    PipeReader out_reader(std::move(out.read));
    PipeReader err_reader(std::move(err.read));
    Finished finished;
    ::WaitForSingleObject(started.process.get(), INFINITE);
    finished.exit_code = exit_code_of(started.process).value_or(-1);
    // Helpers it left running would keep the pipes open.
    if (started.job) {
        ::TerminateJobObject(started.job.get(), 1);
    }
    finished.out = out_reader.take_all();
    finished.err = err_reader.take_all();
    return finished;
}

std::string program_path(const std::string& name) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return utf8(std::filesystem::path(path).parent_path() / (name + ".exe"));
}

}  // namespace kelvane::test
