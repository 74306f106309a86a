// Windows Raw Input as the shell uses it: the registration's effect as the
// system reports it, and the mouse identifier within an instance identifier.

#include "desktop/windows/raw_mouse.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/windows/main_window.hpp"
#include "support/temp_folder.hpp"

namespace kelvane::desktop::windows {
namespace {

// Registers and removes raw mouse input for a real window and reads the result back from the
// system through a helper, rather than relying on the return value alone. The remaining tests need
// no window: one passes an ordinary mouse message to the converter, the other runs a table of
// instance identifiers through the function that shortens them.
std::vector<RAWINPUTDEVICE> registered() {
    // With a null buffer the call only stores the number of registrations in count, which sizes
    // the vector.
    UINT count = 0;
    ::GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE));
    std::vector<RAWINPUTDEVICE> devices(count);
    if (count > 0) {
        // The result is the number of entries written, or -1 as an unsigned value on failure; a
        // failure therefore reads as an empty list.
        count = ::GetRegisteredRawInputDevices(devices.data(), &count, sizeof(RAWINPUTDEVICE));
        devices.resize(count == static_cast<UINT>(-1) ? 0 : count);
    }
    return devices;
}

TEST(RawMouse, RegistersTheGenericMouseForTheWindowAlsoInTheBackground) {
    ASSERT_TRUE(test::get_env("DISPLAY")) << "needs an X display: run tools/test-windows.sh";
    auto window = MainWindow::create({});
    ASSERT_TRUE(window) << window.error();
    // Registrations belong to the process, not to a window, so any left from earlier would break
    // the count of one below.
    remove_raw_devices();
    EXPECT_TRUE(registered().empty());

    ASSERT_TRUE(register_raw_mouse((*window)->handle(), true));
    const std::vector<RAWINPUTDEVICE> on = registered();
    ASSERT_EQ(on.size(), 1U);
    EXPECT_EQ(on[0].usUsagePage, 1);
    EXPECT_EQ(on[0].usUsage, 2);
    // This flag delivers input while another window is in front, and it requires a target window.
    EXPECT_EQ(on[0].dwFlags, static_cast<DWORD>(RIDEV_INPUTSINK));
    EXPECT_EQ(on[0].hwndTarget, (*window)->handle());

    ASSERT_TRUE(register_raw_mouse((*window)->handle(), false));
    EXPECT_TRUE(registered().empty());
}

TEST(RawMouse, ANonRawMessageCarriesNoMotion) {
    MSG message{};
    message.message = WM_MOUSEMOVE;
    const RawMouseMessage raw = raw_mouse_message(message, nullptr);
    EXPECT_FALSE(raw.raw_input);
    EXPECT_EQ(raw.handle, 0U);
}

struct Identifier {
    std::wstring instance_id;
    // No value means there was no backslash to cut at; an empty string means the only one came
    // first, as in \ROOT.
    std::optional<std::wstring> expected;
};

class MouseIdentifier : public testing::TestWithParam<Identifier> {};

TEST_P(MouseIdentifier, IsTheInstanceIdentifierWithoutItsLastPart) {
    EXPECT_EQ(mouse_identifier(GetParam().instance_id), GetParam().expected);
}

// Identifiers with an inner zero need an explicit length, since a plain literal would end there.
// The 22 characters are HID\VID_1\0, the zero and ten more; cutting at the zero, then at the last
// backslash, gives HID\VID_1.
INSTANTIATE_TEST_SUITE_P(
    Windows, MouseIdentifier,
    testing::Values(
        Identifier{L"HID\\VID_046D&PID_C077\\7&2A1B3C4D&0&0000", L"HID\\VID_046D&PID_C077"},
        // The text ends at its first zero; what follows in the buffer is not part of it.
        Identifier{std::wstring(L"HID\\VID_1\\0\0HID\\MORE\\X", 22), L"HID\\VID_1"},
        Identifier{L"ACPI\\PNP0F13\\4&1", L"ACPI\\PNP0F13"}, Identifier{L"\\ROOT", L""},
        Identifier{L"NO-BACKSLASH", std::nullopt}, Identifier{L"", std::nullopt},
        Identifier{std::wstring(L"\0HID\\A\\B", 8), std::nullopt}));

}  // namespace
}  // namespace kelvane::desktop::windows
