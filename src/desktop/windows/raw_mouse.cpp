/*
 * Turns raw mouse input from Windows into RawMouseMessage values and identifies the device behind
 * them. Registration makes WM_INPUT messages reach the target window; one such message is then
 * read into a value whose handle can be passed to identify_raw_mouse. That function goes from the
 * handle to the interface name, from there to the device instance identifier through a cfgmgr32
 * function found at run time, and cuts off the last part. The function's address is the one piece
 * of state kept between calls.
 */
#include "desktop/windows/raw_mouse.hpp"

// The device property keys are defined (not only declared) in this file.
#include <initguid.h>
//
#include <cfgmgr32.h>
#include <devpkey.h>

#include <array>
#include <cstring>

#include "os/os_error.hpp"
#include "os/windows/wide.hpp"

namespace kelvane::desktop::windows {
namespace {

constexpr USHORT generic_desktop = 1;
constexpr USHORT usage_mouse = 2;
constexpr USHORT usage_keyboard = 6;

// Longest interface name accepted, in UTF-16 units.
constexpr UINT max_device_name = 32768;
// Room for the instance identifier: 1024 bytes.
constexpr std::size_t instance_id_units = 512;

// One raw input record of a mouse: the header and the mouse's data.
static_assert(sizeof(RAWINPUTHEADER) == 24 && sizeof(RAWINPUT) == 48);

// Call it straight after the failing call: another system call in between may replace the thread's
// last error.
std::string last_error_text() {
    return os_error_text(os_error(static_cast<int>(::GetLastError())));
}

// CM_Get_Device_Interface_PropertyW, looked up when first needed: neither
// every cfgmgr32.dll nor every import library has it, and a program that
// imported it could not start where it is missing.
using InterfaceProperty = CONFIGRET(WINAPI*)(LPCWSTR interface_name, const DEVPROPKEY* key,
                                             DEVPROPTYPE* type, PBYTE buffer, PULONG size,
                                             ULONG flags);

// The static is initialised once, even with several threads calling, and a failed lookup is
// remembered as null, so callers must test the result.
InterfaceProperty interface_property() {
    static const InterfaceProperty function = [] {
        HMODULE module = ::LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) {
            return InterfaceProperty{};
        }
        // The module stays loaded for the process's life.
        return reinterpret_cast<InterfaceProperty>(
            reinterpret_cast<void*>(::GetProcAddress(module, "CM_Get_Device_Interface_PropertyW")));
    }();
    return function;
}

Result<std::wstring> device_name(HANDLE device) {
    UINT length = 0;
    // With a null buffer the call returns 0 and stores the needed length; anything else is a
    // failure.
    if (::GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, nullptr, &length) != 0) {
        return failure(last_error_text());
    }
    if (length < 1 || length > max_device_name) {
        return failure("device name of " + std::to_string(length) + " characters");
    }
    // The extra unit keeps the name zero-terminated. The string's size therefore counts trailing
    // zeros, so read it through c_str().
    std::wstring name(length + 1, L'\0');
    UINT room = length + 1;
    if (::GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, name.data(), &room) ==
        static_cast<UINT>(-1)) {
        return failure(last_error_text());
    }
    return name;
}

}  // namespace

Status register_raw_mouse(HWND target, bool on) {
    RAWINPUTDEVICE device{};
    device.usUsagePage = generic_desktop;
    device.usUsage = usage_mouse;
    device.dwFlags = on ? RIDEV_INPUTSINK : RIDEV_REMOVE;
    // RIDEV_REMOVE is refused unless the target is null, while RIDEV_INPUTSINK needs a window.
    device.hwndTarget = on ? target : nullptr;
    if (::RegisterRawInputDevices(&device, 1, sizeof device) == FALSE) {
        return failure(last_error_text());
    }
    return {};
}

void remove_raw_devices() {
    // One call for each usage, so that a failed removal of one does not keep the other registered.
    for (const USHORT usage : {usage_mouse, usage_keyboard}) {
        RAWINPUTDEVICE device{};
        device.usUsagePage = generic_desktop;
        device.usUsage = usage;
        device.dwFlags = RIDEV_REMOVE;
        (void)::RegisterRawInputDevices(&device, 1, sizeof device);
    }
}

RawMouseMessage raw_mouse_message(const MSG& message, HWND main_window) {
    RawMouseMessage raw;
    if (message.message != WM_INPUT) {
        return raw;
    }
    raw.raw_input = true;
    // Set before the record is read, so it holds even when the early return below leaves out the
    // motion.
    raw.foreground = ::GetForegroundWindow() == main_window;
    RAWINPUT record{};
    UINT size = sizeof record;
    const UINT read = ::GetRawInputData(reinterpret_cast<HRAWINPUT>(message.lParam), RID_INPUT,
                                        &record, &size, sizeof(RAWINPUTHEADER));
    // A record that cannot be read, or another device's, carries no motion.
    if (read == static_cast<UINT>(-1) || read < sizeof(RAWINPUTHEADER) ||
        record.header.dwType != RIM_TYPEMOUSE) {
        return raw;
    }
    const RAWMOUSE& mouse = record.data.mouse;
    // With this flag, x and y are positions instead of deltas; they are passed on unconverted.
    raw.absolute = (mouse.usFlags & MOUSE_MOVE_ABSOLUTE) != 0;
    raw.x = mouse.lLastX;
    raw.y = mouse.lLastY;
    raw.extra = mouse.ulExtraInformation;
    raw.handle = reinterpret_cast<std::uintptr_t>(record.header.hDevice);
    return raw;
}

// For example, "HID\VID_1234&PID_5678\7&1a2b" gives "HID\VID_1234&PID_5678". Without a zero unit,
// find returns npos and the whole view is used.
std::optional<std::wstring> mouse_identifier(std::wstring_view instance_id) {
    const std::wstring_view text = instance_id.substr(0, instance_id.find(L'\0'));
    const std::size_t last = text.rfind(L'\\');
    if (last == std::wstring_view::npos) {
        return std::nullopt;
    }
    return std::wstring(text.substr(0, last));
}

Result<std::string> identify_raw_mouse(std::uint64_t handle) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle came from the system as a number
    auto* device = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
    const Result<std::wstring> name = device_name(device);
    if (!name) {
        return failure(name.error());
    }
    const InterfaceProperty property = interface_property();
    if (property == nullptr) {
        return failure("CM_Get_Device_Interface_PropertyW is not available");
    }
    std::array<wchar_t, instance_id_units> id{};
    // The size is in bytes, not units: 512 units of 2 bytes make 1024. A longer identifier makes
    // the call fail instead of being cut short.
    ULONG bytes = sizeof id;
    DEVPROPTYPE type = 0;
    const CONFIGRET result = property(name->c_str(), &DEVPKEY_Device_InstanceId, &type,
                                      reinterpret_cast<PBYTE>(id.data()), &bytes, 0);
    if (result != CR_SUCCESS) {
        return failure("CM_Get_Device_Interface_PropertyW failed (" + std::to_string(result) + ")");
    }
    // The view spans the whole array, zeros included; mouse_identifier finds the end of the text
    // itself.
    const std::optional<std::wstring> identifier =
        mouse_identifier(std::wstring_view(id.data(), id.size()));
    if (!identifier) {
        return failure("device instance identifier without a backslash");
    }
    return os::windows::narrow(*identifier);
}

}  // namespace kelvane::desktop::windows
