// The main window as the system reports it, and the program file's icon.

#include "desktop/windows/main_window.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/child_process.hpp"
#include "support/temp_folder.hpp"
#include "top_windows.hpp"

namespace kelvane::desktop::windows {
namespace {

// The first test creates a real window and compares what Win32 reports about it with sizes scaled
// to its DPI; the second maps the built executable as data and rebuilds its icons from the
// resources. DPI awareness is declared before the window is created, because a window takes its
// awareness at creation. The two tests share no state, and only the first needs a display.
TEST(MainWindow, HasItsTitleIconAndLogicalSizeAtTheMonitorsScale) {
    ASSERT_TRUE(test::get_env("DISPLAY")) << "needs an X display: run tools/test-windows.sh";
    declare_dpi_awareness();
    auto window = MainWindow::create({});
    ASSERT_TRUE(window) << window.error();
    const HWND handle = (*window)->handle();
    EXPECT_EQ(test::windows::text_of(handle), "Kelvane");
    EXPECT_TRUE(::IsWindowVisible(handle));
    EXPECT_NE(::SendMessageW(handle, WM_GETICON, ICON_BIG, 0), 0);

    // The sizes are logical units at 96 DPI, so the expectation follows the monitor: at 144 DPI,
    // 1320 × 850 becomes 1980 × 1275. A client rectangle starts at 0,0, so right and bottom are
    // its width and height.
    const UINT dpi = ::GetDpiForWindow(handle);
    RECT client{};
    ::GetClientRect(handle, &client);
    EXPECT_EQ(client.right, ::MulDiv(1320, static_cast<int>(dpi), 96));
    EXPECT_EQ(client.bottom, ::MulDiv(850, static_cast<int>(dpi), 96));

    // The smallest size a user can drag it to leaves 790 × 600 for the page.
    MINMAXINFO limits{};
    ::SendMessageW(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    // Growing an empty rectangle by the window's style leaves just the frame: left and top go
    // negative, so the differences below are the full border and caption thickness. The tracking
    // limit covers the whole window, so that thickness comes off before comparing.
    RECT frame{};
    ::AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(::GetWindowLongW(handle, GWL_STYLE)),
                               FALSE, 0, dpi);
    EXPECT_EQ(limits.ptMinTrackSize.x - (frame.right - frame.left),
              ::MulDiv(790, static_cast<int>(dpi), 96));
    EXPECT_EQ(limits.ptMinTrackSize.y - (frame.bottom - frame.top),
              ::MulDiv(600, static_cast<int>(dpi), 96));
}

// The system picks the entry of the icon group that fits the size it needs;
// every size is there and decodes to an icon of that size.
TEST(ProgramFile, CarriesItsIconInEverySize) {
    const std::wstring path = os::windows::widen(test::program_path("kelvane"));
    // Mapped as data, the program's resources can be read without running its code.
    const HMODULE program = ::LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);
    HRSRC group_resource = ::FindResourceW(program, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_NE(group_resource, nullptr);
    // The pointer leads into the mapped module, so it needs no release of its own but is valid
    // only until FreeLibrary.
    auto* group = static_cast<BYTE*>(::LockResource(::LoadResource(program, group_resource)));
    ASSERT_NE(group, nullptr);
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const int id = ::LookupIconIdFromDirectoryEx(group, TRUE, size, size, LR_DEFAULTCOLOR);
        HRSRC image_resource = ::FindResourceW(program, MAKEINTRESOURCEW(id), RT_ICON);
        ASSERT_NE(image_resource, nullptr);
        auto* image = static_cast<BYTE*>(::LockResource(::LoadResource(program, image_resource)));
        const DWORD bytes = ::SizeofResource(program, image_resource);
        HICON icon =
            ::CreateIconFromResourceEx(image, bytes, TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(::GetIconInfo(icon, &info));
        // GetIconInfo hands over copies of both bitmaps, which the caller must delete besides the
        // icon. An icon without a colour bitmap holds everything in a mask of double height, so
        // the width is the measure that fits both kinds.
        BITMAP bitmap{};
        ::GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap,
                     &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        ::DestroyIcon(icon);
    }
    ::FreeLibrary(program);
}

}  // namespace
}  // namespace kelvane::desktop::windows
