// Serving on Windows: glissor-sim.exe installs the stand-in kernel driver
// glissor.sys (found beside it) as the service "glissor", starts it, hands it
// the image and the faults through the driver's private setup request, and
// keeps it running while it serves. Serving ends on Ctrl+C, Ctrl+Break or
// the console closing, or when standard input is a pipe and its writer
// closes it; the driver is then stopped and the service removed.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "glissor_setup.h"
#include "os/os_error.hpp"
#include "server.hpp"

namespace kelvane::sim {

namespace {

constexpr const wchar_t* service_name = L"glissor";
constexpr const wchar_t* device_path = L"\\\\.\\glissor";

void complain(const std::string& what) {
    std::fprintf(stderr, "glissor-sim: %s: %s\n", what.c_str(),
                 os_error_text(os_error(static_cast<int>(::GetLastError()))).c_str());
}

class ServiceHandle {
  public:
    explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    ~ServiceHandle() {
        if (handle_ != nullptr) {
            ::CloseServiceHandle(handle_);
        }
    }
    [[nodiscard]] SC_HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    SC_HANDLE handle_;
};

// The mutex only the serving glissor-sim holds; released and closed with
// its scope.
class ServerMutex {
  public:
    explicit ServerMutex(HANDLE handle) : handle_(handle) {}
    ServerMutex(const ServerMutex&) = delete;
    ServerMutex& operator=(const ServerMutex&) = delete;
    ~ServerMutex() {
        if (handle_ != nullptr) {
            if (owned_) {
                ::ReleaseMutex(handle_);
            }
            ::CloseHandle(handle_);
        }
    }
    [[nodiscard]] HANDLE get() const { return handle_; }
    // WAIT_OBJECT_0 or WAIT_ABANDONED when it is ours now.
    [[nodiscard]] DWORD claim() const {
        const DWORD result = ::WaitForSingleObject(handle_, 0);
        owned_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
        return result;
    }

  private:
    HANDLE handle_;
    mutable bool owned_ = false;
};

// Set when serving is to end.
HANDLE stop_event = nullptr;

BOOL WINAPI on_console_event(DWORD) {
    ::SetEvent(stop_event);
    return TRUE;
}

std::filesystem::path own_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

std::filesystem::path installed_driver() {
    std::wstring system(MAX_PATH, L'\0');
    system.resize(::GetSystemDirectoryW(system.data(), static_cast<DWORD>(system.size())));
    return std::filesystem::path(system) / L"drivers" / L"glissor.sys";
}

// Waits until the service reaches `state` (at most a minute).
bool wait_for_state(SC_HANDLE service, DWORD state) {
    for (int i = 0; i < 6000; ++i) {
        SERVICE_STATUS status{};
        if (!::QueryServiceStatus(service, &status)) {
            return false;
        }
        if (status.dwCurrentState == state) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::SetLastError(ERROR_TIMEOUT);
    return false;
}

// Stops the service if it runs and removes it.
void remove_service(SC_HANDLE service) {
    SERVICE_STATUS status{};
    if (::ControlService(service, SERVICE_CONTROL_STOP, &status)) {
        (void)wait_for_state(service, SERVICE_STOPPED);
    }
    ::DeleteService(service);
}

// A fresh service for the driver file: one left by a server that was killed
// is stopped and replaced first.
bool install(SC_HANDLE manager, const std::filesystem::path& driver_file) {
    {
        const ServiceHandle old(::OpenServiceW(manager, service_name, SERVICE_ALL_ACCESS));
        if (old) {
            remove_service(old.get());
        }
    }
    const std::filesystem::path source = own_folder() / L"glissor.sys";
    if (!::CopyFileW(source.c_str(), driver_file.c_str(), FALSE)) {
        complain("cannot copy " + source.string() + " to " + driver_file.string());
        return false;
    }
    const ServiceHandle created(
        ::CreateServiceW(manager, service_name, L"Glissor stand-in driver", SERVICE_ALL_ACCESS,
                         SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                         driver_file.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!created) {
        complain("cannot create the service");
        return false;
    }
    return true;
}

void put_u32(std::vector<std::uint8_t>& block, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        block[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The driver's setup request: the faults, then the image.
bool set_up(const driver::ConfigImage& image, const Faults& faults,
            std::chrono::milliseconds delay) {
    std::vector<std::uint8_t> block(GLISSOR_SETUP_SIZE, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        put_u32(block, GLISSOR_SETUP_VERSION + 4 * i, faults.version[i]);
    }
    put_u32(block, GLISSOR_SETUP_VERSION_BYTES, faults.version_bytes);
    put_u32(block, GLISSOR_SETUP_HEADER_BYTES, faults.header_bytes.value_or(~0U));
    const std::uint32_t flags = (faults.grow_after_header ? GLISSOR_FAULT_GROW_AFTER_HEADER : 0) |
                                (faults.counts_lie ? GLISSOR_FAULT_COUNTS_LIE : 0) |
                                (faults.refuse_writes ? GLISSOR_FAULT_REFUSE_WRITES : 0) |
                                (faults.readback_differs ? GLISSOR_FAULT_READBACK_DIFFERS : 0);
    put_u32(block, GLISSOR_SETUP_FLAGS, flags);
    put_u32(block, GLISSOR_SETUP_DELAY_MS, static_cast<std::uint32_t>(delay.count()));
    block.insert(block.end(), image.begin(), image.end());

    const HANDLE device = ::CreateFileW(device_path, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        complain("cannot open the device");
        return false;
    }
    DWORD returned = 0;
    const BOOL done =
        ::DeviceIoControl(device, GLISSOR_SETUP_CODE, block.data(),
                          static_cast<DWORD>(block.size()), nullptr, 0, &returned, nullptr);
    if (!done) {
        complain("the driver refused the setup");
    }
    ::CloseHandle(device);
    return done != FALSE;
}

// When standard input is a pipe, its end ends serving: the parent that
// started the server is gone or done.
void watch_input() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE ||
        ::GetFileType(input) != FILE_TYPE_PIPE) {
        return;
    }
    std::thread([input] {
        char buffer[256];
        DWORD read = 0;
        while (::ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        }
        ::SetEvent(stop_event);
    }).detach();
}

}  // namespace

void prepare_output() {
    (void)::_setmode(::_fileno(stdout), _O_BINARY);
}

int serve(driver::ConfigImage image, const Faults& faults, std::chrono::milliseconds delay) {
    // One server at a time, as on Linux; a server that was killed leaves
    // this mutex abandoned, and its service is replaced below.
    const ServerMutex serving(::CreateMutexW(nullptr, FALSE, L"Local\\glissor-sim.serve"));
    if (serving.get() == nullptr) {
        complain("cannot create the server's mutex");
        return 1;
    }
    const DWORD claimed = serving.claim();
    if (claimed != WAIT_OBJECT_0 && claimed != WAIT_ABANDONED) {
        std::fprintf(stderr, "glissor-sim: another server is serving \\\\.\\glissor\n");
        return 1;
    }
    stop_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stop_event == nullptr) {
        complain("cannot create an event");
        return 1;
    }
    const ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        complain("cannot reach the service manager");
        return 1;
    }
    if (!install(manager.get(), installed_driver())) {
        return 1;
    }
    const ServiceHandle service(::OpenServiceW(manager.get(), service_name, SERVICE_ALL_ACCESS));
    if (!service) {
        complain("cannot open the service");
        return 1;
    }
    if (!::StartServiceW(service.get(), 0, nullptr) ||
        !wait_for_state(service.get(), SERVICE_RUNNING)) {
        complain("cannot start the driver");
        ::DeleteService(service.get());
        return 1;
    }
    int code = 1;
    if (set_up(image, faults, delay)) {
        ::SetConsoleCtrlHandler(on_console_event, TRUE);
        watch_input();
        std::printf("glissor-sim: serving \\\\.\\glissor\n");
        std::fflush(stdout);
        ::WaitForSingleObject(stop_event, INFINITE);
        code = 0;
    }
    remove_service(service.get());
    return code;
}

}  // namespace kelvane::sim
