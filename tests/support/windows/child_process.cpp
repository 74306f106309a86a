// The child-process runner on Windows: CreateProcessW with pipes for
// standard input and output.

#include <windows.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <thread>

#include "os/windows/wide.hpp"
#include "support/child_process.hpp"

namespace kelvane::test {
namespace {

using os::windows::narrow;
using os::windows::widen;
using Clock = std::chrono::steady_clock;

HANDLE as_handle(void* handle) {
    return static_cast<HANDLE>(handle);
}

void close_handle(void*& handle) {
    if (handle != nullptr) {
        ::CloseHandle(as_handle(handle));
        handle = nullptr;
    }
}

// One argument quoted as the C runtime splits a command line.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// The test's environment with the changes, as a sorted UTF-16 block.
std::wstring environment_block(const Environment& environment) {
    std::map<std::wstring, std::wstring> entries;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring text = entry;
            // Entries such as "=C:=C:\" name the drives' folders.
            const std::size_t equals = text.find(L'=', 1);
            if (equals != std::wstring::npos) {
                entries[text.substr(0, equals)] = text.substr(equals + 1);
            }
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const std::string& name : environment.unset) {
        entries.erase(widen(name));
    }
    for (const auto& [name, value] : environment.set) {
        entries[widen(name)] = widen(value);
    }
    std::wstring block;
    for (const auto& [name, value] : entries) {
        block += name + L"=" + value + L'\0';
    }
    return block + L'\0';
}

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

// A pipe whose one end, `child_end`, the child inherits.
Pipe make_pipe(bool child_reads) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Pipe pipe;
    if (!::CreatePipe(&pipe.read, &pipe.write, &inherit, 1 << 20)) {
        throw std::runtime_error("CreatePipe failed");
    }
    ::SetHandleInformation(child_reads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

HANDLE open_errors(const ErrorSink& errors) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (const auto* file = std::get_if<std::filesystem::path>(&errors)) {
        const HANDLE handle = ::CreateFileW(file->c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                            CREATE_ALWAYS, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot open " + utf8(*file));
        }
        return handle;
    }
    HANDLE copy = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_ERROR_HANDLE),
                      ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
    return copy;
}

PROCESS_INFORMATION spawn(const std::string& program, const std::vector<std::string>& args,
                          const Environment& environment, HANDLE in, HANDLE out, HANDLE err) {
    std::wstring command = quoted(widen(program));
    for (const std::string& arg : args) {
        command += L" " + quoted(widen(arg));
    }
    std::wstring block = environment_block(environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(widen(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &info)) {
        throw std::runtime_error("cannot start " + program);
    }
    ::CloseHandle(info.hThread);
    return info;
}

// Bytes waiting in the pipe, read into `text`; false at its end.
bool read_ready(HANDLE pipe, std::string& text, bool& got) {
    got = false;
    DWORD available = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
        return false;
    }
    if (available == 0) {
        return true;
    }
    const std::size_t size = text.size();
    text.resize(size + available);
    DWORD count = 0;
    const BOOL read = ::ReadFile(pipe, text.data() + size, available, &count, nullptr);
    text.resize(size + count);
    got = count > 0;
    return read != FALSE;
}

std::string read_all(HANDLE pipe) {
    std::string text;
    char buffer[65536];
    DWORD count = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0) {
        text.append(buffer, count);
    }
    return text;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const Environment& environment, const ErrorSink& errors, Stop stop)
    : stop_(stop) {
    const Pipe in = make_pipe(true);
    const Pipe out = make_pipe(false);
    const HANDLE err = open_errors(errors);
    PROCESS_INFORMATION info{};
    try {
        info = spawn(program, args, environment, in.read, out.write, err);
    } catch (...) {
        for (const HANDLE handle : {in.read, in.write, out.read, out.write, err}) {
            ::CloseHandle(handle);
        }
        throw;
    }
    for (const HANDLE handle : {in.read, out.write, err}) {
        ::CloseHandle(handle);
    }
    pid_ = static_cast<pid_t>(info.dwProcessId);
    process_ = info.hProcess;
    input_ = in.write;
    output_ = out.read;
}

ChildProcess::~ChildProcess() {
    // Closing its input tells a serving glissor-sim to stop its driver.
    close_input();
    if (process_ != nullptr) {
        if (stop_ != Stop::terminate || !wait(std::chrono::seconds(5))) {
            ::TerminateProcess(as_handle(process_), 1);
            ::WaitForSingleObject(as_handle(process_), INFINITE);
        }
        close_handle(process_);
    }
    close_handle(output_);
}

void ChildProcess::write_line(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size() && input_ != nullptr) {
        DWORD count = 0;
        if (!::WriteFile(as_handle(input_), text.data() + done,
                         static_cast<DWORD>(text.size() - done), &count, nullptr) ||
            count == 0) {
            return;
        }
        done += count;
    }
}

void ChildProcess::close_input() {
    close_handle(input_);
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::size_t scanned = 0;
    for (;;) {
        if (const auto end = buffer_.find('\n', scanned); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        scanned = buffer_.size();
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        bool got = false;
        if (!read_ready(as_handle(output_), buffer_, got)) {
            return std::nullopt;
        }
        if (!got) {
            // An anonymous pipe cannot be waited on: look again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

void ChildProcess::signal(int /*number*/) {
    if (process_ != nullptr) {
        ::TerminateProcess(as_handle(process_), 1);
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (process_ == nullptr) {
        return std::nullopt;
    }
    if (::WaitForSingleObject(as_handle(process_), static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(as_handle(process_), &code);
    close_handle(process_);
    pid_ = -1;
    return static_cast<int>(code);
}

Finished run(const std::string& program, const std::vector<std::string>& args,
             const Environment& environment) {
    Pipe in = make_pipe(true);
    const Pipe out = make_pipe(false);
    const Pipe err = make_pipe(false);
    const PROCESS_INFORMATION info =
        spawn(program, args, environment, in.read, out.write, err.write);
    for (const HANDLE handle : {in.read, in.write, out.write, err.write}) {
        ::CloseHandle(handle);
    }
    // Both pipes at once, so a child filling one cannot stall on the other.
    Finished finished;
    std::thread errors([&] { finished.err = read_all(err.read); });
    finished.out = read_all(out.read);
    errors.join();
    ::CloseHandle(out.read);
    ::CloseHandle(err.read);
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hProcess);
    finished.exit_code = static_cast<int>(code);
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
    return narrow((std::filesystem::path(path).parent_path() / widen(name + ".exe")).wstring());
}

}  // namespace kelvane::test
