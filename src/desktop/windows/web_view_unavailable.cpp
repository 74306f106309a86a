// The web view of this build: none. The WebView2 SDK (its headers and its
// loader) is not available to this build, so no view can be made and the
// program ends at start-up with the failure dialog, as it does on a system
// without the WebView2 runtime.

#include "desktop/texts.hpp"
#include "desktop/windows/web_view.hpp"

namespace kelvane::desktop::windows {

Result<std::unique_ptr<WebView>> create_web_view(const WebViewSetup& /*setup*/) {
    return failure(texts::web_view_unavailable);
}

}  // namespace kelvane::desktop::windows
