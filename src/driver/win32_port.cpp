// The Windows port: the driver's device "\\.\glissor" through CreateFileW and
// DeviceIoControl, the write lock as the named mutex
// "Local\Kelvane.Write.1.7.0" (abandoned when its holder dies, and then taken
// over).

#include <windows.h>

#include <vector>

#include "driver/port.hpp"

namespace kelvane::driver::port {

namespace {

constexpr const wchar_t* device_path = L"\\\\.\\glissor";
constexpr const wchar_t* lock_name = L"Local\\Kelvane.Write.1.7.0";

HANDLE handle(Native native) {
    return reinterpret_cast<HANDLE>(native);
}

Native native(HANDLE handle) {
    return reinterpret_cast<Native>(handle);
}

OsError last_error() {
    return os_error(static_cast<int>(::GetLastError()));
}

}  // namespace

std::expected<Native, OpenError> open_device() {
    // No access rights asked for and no sharing: control requests need none,
    // and another editor's open then fails with a sharing violation.
    const HANDLE device = ::CreateFileW(device_path, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        OpenFailure kind = OpenFailure::failed;
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            kind = OpenFailure::absent;
        } else if (code == ERROR_SHARING_VIOLATION) {
            kind = OpenFailure::busy;
        }
        return std::unexpected(OpenError{kind, os_error(static_cast<int>(code))});
    }
    return native(device);
}

void close_device(Native device) {
    ::CloseHandle(handle(device));
}

std::expected<std::uint32_t, OsError> control(Native device, std::uint32_t code,
                                              bytes::ConstBytes input, bytes::Bytes output) {
    if (input.size() > MAXDWORD || output.size() > MAXDWORD) {
        return std::unexpected(os_error(ERROR_INVALID_PARAMETER));
    }
    DWORD returned = 0;
    // The driver only reads the input; the interface has no const.
    void* in = input.empty() ? nullptr : const_cast<std::uint8_t*>(input.data());
    void* out = output.empty() ? nullptr : output.data();
    if (!::DeviceIoControl(handle(device), code, in, static_cast<DWORD>(input.size()), out,
                           static_cast<DWORD>(output.size()), &returned, nullptr)) {
        return std::unexpected(last_error());
    }
    // The driver can never report more than the buffer holds.
    if (returned > output.size()) {
        return std::unexpected(os_error(ERROR_INVALID_DATA));
    }
    return returned;
}

std::expected<std::uint32_t, OsError> control_streamed(Native device, std::uint32_t code,
                                                       bytes::ConstBytes input,
                                                       std::uint32_t offered, ReplySink& sink) {
    // A control request hands its reply over whole, into one buffer.
    std::vector<std::uint8_t> reply(offered, 0);
    const auto count = control(device, code, input, reply);
    if (count) {
        sink.take(bytes::ConstBytes(reply).first(*count));
    }
    return count;
}

std::expected<Native, OsError> create_write_lock() {
    const HANDLE lock = ::CreateMutexW(nullptr, FALSE, lock_name);
    if (lock == nullptr) {
        return std::unexpected(last_error());
    }
    return native(lock);
}

bool wait_write_lock(Native lock, std::chrono::milliseconds timeout) {
    const DWORD waited = ::WaitForSingleObject(handle(lock), static_cast<DWORD>(timeout.count()));
    // Abandoned: its holder ended without releasing it; the lock is ours now.
    return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

void release_write_lock(Native lock) {
    ::ReleaseMutex(handle(lock));
}

void close_write_lock(Native lock) {
    ::CloseHandle(handle(lock));
}

}  // namespace kelvane::driver::port
