// The Windows program's start when no web view can be made: the start-up
// failure dialog, read from outside, its window gone, and exit code 0 once
// the user has pressed OK.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/texts.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"
#include "top_windows.hpp"

namespace kelvane::test {
namespace {

using namespace std::chrono_literals;

// Message boxes are dialogs of the system's dialog class.
const std::wstring dialog_class = L"#32770";
const std::wstring main_window_class = L"Kelvane.MainWindow";

struct Start {
    const char* name;
    bool local_app_data;  // LOCALAPPDATA names a fresh folder; unset otherwise
    std::string_view detail;
};

class StartupDialog : public testing::TestWithParam<Start> {};

TEST_P(StartupDialog, ShowsTheFailureAndEndsWithZeroOnceClosed) {
    ASSERT_TRUE(get_env("DISPLAY")) << "needs an X display: run tools/test-windows.sh";
    const Start& start = GetParam();
    const TempFolder folder;
    const std::filesystem::path local = folder.path() / "Local Иван";
    Environment environment;
    if (start.local_app_data) {
        environment.set["LOCALAPPDATA"] = utf8(local);
    } else {
        environment.unset.push_back("LOCALAPPDATA");
    }
    ChildProcess kelvane(program_path("kelvane"), {}, environment);
    const auto pid = static_cast<DWORD>(kelvane.pid());

    const auto dialog = windows::wait_for_window(pid, dialog_class, 60s);
    ASSERT_TRUE(dialog) << "no dialog appeared";
    EXPECT_EQ(windows::text_of(*dialog), "Kelvane");
    const std::vector<std::string> texts = windows::control_texts(*dialog, L"Static");
    const std::string expected = desktop::texts::startup_failed(start.detail);
    EXPECT_TRUE(std::ranges::find(texts, expected) != texts.end())
        << "dialog texts: " << testing::PrintToString(texts);
    EXPECT_EQ(expected.substr(0, expected.find('\n')),
              "Не удалось открыть Kelvane. Проверьте установку Microsoft Edge WebView2 Runtime.");
    // The program never runs without its web view: no window of its own stays.
    EXPECT_TRUE(windows::process_windows(pid, main_window_class).empty());
    // The web view's folder is made, parents included, before the view.
    EXPECT_EQ(std::filesystem::is_directory(local / "Kelvane" / "WebView2"), start.local_app_data);

    ASSERT_NE(::PostMessageW(*dialog, WM_COMMAND, IDOK, 0), FALSE);
    EXPECT_EQ(kelvane.wait(30s), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, StartupDialog,
    testing::Values(Start{"NoWebView", true, desktop::texts::web_view_unavailable},
                    Start{"NoLocalAppData", false, "Недоступна папка профилей пользователя."}),
    [](const testing::TestParamInfo<Start>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvane::test
