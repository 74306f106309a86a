// The Linux shell: one GTK window holding one WebKitGTK web view on the page
// of the private scheme, the GLib main loop as the event loop, and X11 raw
// mouse input for calibration passes.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
// Xlib's macro would hide the result type of the same name.
#undef Status

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/asset_server.hpp"
#include "desktop/call_bridge.hpp"
#include "desktop/event_queue.hpp"
#include "desktop/linux/renderer.hpp"
#include "desktop/linux/x11_raw_input.hpp"
#include "desktop/startup.hpp"
#include "desktop/texts.hpp"
#include "kelvane_icon.inc"
#include "os/os_error.hpp"
#include "storage/data_folder.hpp"
#include "storage/file_port.hpp"

namespace kelvane::desktop {
namespace {

constexpr const char* start_address = "kelvane://localhost/";

// The start page in the scheme's own form and in the two forms in which a
// page of a private scheme may be reported.
constexpr std::array<std::string_view, 3> allowed_addresses = {
    "kelvane://localhost/", "http://kelvane.localhost/", "https://kelvane.localhost/"};

constexpr const char* message_channel = "kelvane";

// Defined before any page script: a read-only `window.ipc` whose frozen
// `postMessage` hands the text to the native side.
constexpr const char* ipc_script = R"JS((() => {
  const handler = window.webkit.messageHandlers.kelvane;
  const post = handler.postMessage.bind(handler);
  const ipc = Object.freeze({ postMessage(text) { post(text); } });
  Object.defineProperty(window, 'ipc', {
    value: ipc, writable: false, configurable: false, enumerable: true });
})();)JS";

// The page tells the shell once its first frame is rendered: the frame comes
// with the document (the loading state), and the shell paints it before it
// handles the page's calls, so a slow driver read on the main thread cannot
// hold back the first paint.
constexpr const char* shown_channel = "kelvaneShown";
constexpr const char* shown_script = R"JS((() => {
  const handler = window.webkit.messageHandlers.kelvaneShown;
  document.addEventListener('DOMContentLoaded', () => {
    requestAnimationFrame(() => setTimeout(() => handler.postMessage('')));
  }, { once: true });
})();)JS";

// With KELVANE_TRACE set, the shell reports on standard error what reaches
// and leaves the page and the steps of its start, each line ending with the
// time since the program started (the window tests and the window benchmark
// read it).
const auto program_start = std::chrono::steady_clock::now();

bool tracing() {
    static const bool on = std::getenv("KELVANE_TRACE") != nullptr;
    return on;
}

void trace(std::string_view what, std::string_view detail) {
    if (tracing()) {
        const std::chrono::duration<double, std::milli> since =
            std::chrono::steady_clock::now() - program_start;
        std::fprintf(stderr, "kelvane: %.*s %.*s (+%.1f ms)\n", static_cast<int>(what.size()),
                     what.data(), static_cast<int>(detail.size()), detail.data(), since.count());
    }
}

// The page's side of the start, reported through a channel of its own that
// exists only while tracing: the document begins, its deferred script has
// run (it sends `init` on its last line), the first frame is rendered.
constexpr const char* trace_channel = "kelvaneTrace";
constexpr const char* trace_script = R"JS((() => {
  const handler = window.webkit.messageHandlers.kelvaneTrace;
  const post = (what) => handler.postMessage(what);
  post('document-start');
  document.addEventListener('DOMContentLoaded', () => {
    post('page-script-ran');
    requestAnimationFrame(() => post('first-render'));
  }, { once: true });
})();)JS";

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct WidgetDestroy {
    void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};

// The path component of a request address "kelvane://localhost/PATH?QUERY".
std::string_view path_of(std::string_view address) {
    const auto scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos) {
        return {};
    }
    const auto path_start = address.find('/', scheme_end + 3);
    if (path_start == std::string_view::npos) {
        return {};
    }
    return request_path(address.substr(path_start));
}

void answer_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    const char* address = webkit_uri_scheme_request_get_uri(request);
    trace("request", address != nullptr ? address : "");
    const AssetResponse asset = serve_asset(path_of(address != nullptr ? address : ""));
    const ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
        asset.body.data(), static_cast<gssize>(asset.body.size()), nullptr));
    const ObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(asset.status),
                                          nullptr);
    if (!asset.headers.empty()) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const Header& header : asset.headers) {
            soup_message_headers_append(headers, std::string(header.name).c_str(),
                                        std::string(header.value).c_str());
        }
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);
        // WebKit takes the document's type from here, not from the header.
        webkit_uri_scheme_response_set_content_type(
            response.get(), std::string(asset.headers.front().value).c_str());
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view target = address != nullptr ? address : "";
    for (const std::string_view allowed : allowed_addresses) {
        if (target == allowed) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
    }
    trace("refused", target);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

class LinuxShell final : public Platform {
  public:
    explicit LinuxShell(std::shared_ptr<GuardedState> state)
        : state_(std::move(state)),
          raw_input_(gdk_display_get_default()),
          queue_(std::make_shared<EventQueue<AppEvent>>([this] { wake(); })),
          bridge_(*this, state_,
                  [queue = queue_](AppEvent event) { return queue->post(std::move(event)); }) {}

    LinuxShell(const LinuxShell&) = delete;
    LinuxShell& operator=(const LinuxShell&) = delete;

    ~LinuxShell() override {
        queue_->close();
        // The drains and the time limit below that are still pending.
        while (g_source_remove_by_user_data(this)) {
        }
        gdk_window_remove_filter(nullptr, &LinuxShell::filter, this);
        // The window and its web view go first: none of their signals may
        // reach a bridge that is gone.
        view_ = nullptr;
        window_.reset();
    }

    // The message hook sees every X event before GDK dispatches it.
    void install_message_hook() { gdk_window_add_filter(nullptr, &LinuxShell::filter, this); }

    void build_window() {
        window_.reset(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        GtkWindow* window = GTK_WINDOW(window_.get());
        gtk_window_set_title(window, "Kelvane");
        gtk_window_set_default_size(window, 1320, 850);
        GdkGeometry minimum{};
        minimum.min_width = 790;
        minimum.min_height = 600;
        gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
        set_icon(window);
        g_signal_connect(window, "delete-event", G_CALLBACK(&LinuxShell::close_requested), this);
        g_signal_connect(window, "focus-out-event", G_CALLBACK(&LinuxShell::focus_lost), this);
    }

    [[nodiscard]] Status build_web_view(const std::string& data_folder) {
        const ObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
            "base-data-directory", data_folder.c_str(), "base-cache-directory",
            (data_folder + "/cache").c_str(), nullptr));
        context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
        if (!context_) {
            return failure(std::string(texts::context_failed));
        }
        webkit_web_context_register_uri_scheme(context_.get(), "kelvane", &answer_scheme_request,
                                               nullptr, nullptr);
        g_signal_connect(context_.get(), "initialize-web-extensions",
                         G_CALLBACK(&LinuxShell::page_process_starts), nullptr);
        trace("start", "web-context");

        const ObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
        if (!webkit_user_content_manager_register_script_message_handler(content.get(),
                                                                         message_channel)) {
            return failure(std::string(texts::channel_failed));
        }
        g_signal_connect(content.get(), "script-message-received::kelvane",
                         G_CALLBACK(&LinuxShell::page_message), this);
        WebKitUserScript* script =
            webkit_user_script_new(ipc_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content.get(), script);
        webkit_user_script_unref(script);
        add_page_script(content.get(), shown_channel, shown_script,
                        G_CALLBACK(&LinuxShell::page_rendered), this);
        if (tracing()) {
            add_page_script(content.get(), trace_channel, trace_script,
                            G_CALLBACK(&LinuxShell::page_step), nullptr);
        }

        const ObjectPtr<WebKitSettings> settings(webkit_settings_new());
        webkit_settings_set_enable_developer_extras(settings.get(), FALSE);

        GtkWidget* view = GTK_WIDGET(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
            content.get(), "settings", settings.get(), nullptr));
        if (view == nullptr) {
            return failure(std::string(texts::view_failed));
        }
        view_ = WEBKIT_WEB_VIEW(view);
        g_signal_connect(view, "decide-policy", G_CALLBACK(&decide_policy), nullptr);
        g_signal_connect(view, "create", G_CALLBACK(&refuse_new_window), nullptr);
        g_signal_connect(view, "load-changed", G_CALLBACK(&LinuxShell::load_changed), nullptr);
        g_signal_connect(view, "load-failed", G_CALLBACK(&LinuxShell::load_failed), this);
        g_signal_connect(view, "web-process-terminated",
                         G_CALLBACK(&LinuxShell::page_process_ended), this);
        // The view fills the window's client area and follows its size.
        gtk_container_add(GTK_CONTAINER(window_.get()), view);
        // Loading first lets the page's process start while the window maps.
        webkit_web_view_load_uri(view_, start_address);
        gtk_widget_show_all(window_.get());
        trace("start", "web-view");
        return {};
    }

    void run_loop() {
        gtk_main();
        queue_->close();
    }

    // Platform
    void run_script(const std::string& script) override {
        trace("script", script);
        if (view_ == nullptr) {
            return;
        }
        webkit_web_view_evaluate_javascript(view_, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, &LinuxShell::script_done, nullptr);
    }

    Status register_raw_input(bool on) override { return raw_input_.select(on); }

    Result<std::string> identify_mouse(std::uint64_t handle) override {
        return raw_input_.identify(handle);
    }

    void exit_loop(int code) override {
        trace("exit", std::to_string(code));
        exiting_ = true;
        gtk_main_quit();
    }

  private:
    void set_icon(GtkWindow* window) {
        GBytes* bytes =
            g_bytes_new_static(icon::kelvane_64_rgba.data(), icon::kelvane_64_rgba.size());
        const ObjectPtr<GdkPixbuf> pixbuf(
            gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 64, 64, 64 * 4));
        g_bytes_unref(bytes);
        // Without usable pixels the window simply has no icon.
        if (pixbuf) {
            gtk_window_set_icon(window, pixbuf.get());
        }
    }

    // Called from any thread after an event was queued.
    void wake() {
        if (wake_pending_.exchange(true)) {
            return;
        }
        g_idle_add_full(G_PRIORITY_DEFAULT, &LinuxShell::drain, this, nullptr);
    }

    static gboolean drain(gpointer self_pointer) {
        auto* self = static_cast<LinuxShell*>(self_pointer);
        self->wake_pending_ = false;
        // Before the first paint, events wait in the queue; `open_calls`
        // drains them.
        // Once the loop is told to exit, later events are dropped.
        while (self->calls_open_ && !self->exiting_) {
            auto event = self->queue_->take();
            if (!event) {
                break;
            }
            self->bridge_.handle_event(std::move(*event));
        }
        return G_SOURCE_REMOVE;
    }

    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer self_pointer) {
        auto* self = static_cast<LinuxShell*>(self_pointer);
        if (!self->bridge_.raw_input_on()) {
            return GDK_FILTER_CONTINUE;
        }
        const auto& event = *static_cast<const XEvent*>(native);
        RawMouseMessage message = self->raw_input_.motion(event).value_or(RawMouseMessage{});
        if (message.raw_input && self->window_) {
            message.foreground = gtk_window_is_active(GTK_WINDOW(self->window_.get())) != FALSE;
        }
        self->bridge_.message_hook(message);
        return GDK_FILTER_CONTINUE;
    }

    static gboolean close_requested(GtkWidget*, GdkEvent*, gpointer self_pointer) {
        static_cast<LinuxShell*>(self_pointer)->bridge_.on_close_requested();
        return TRUE;  // the bridge decides when the loop ends
    }

    static gboolean focus_lost(GtkWidget*, GdkEvent*, gpointer self_pointer) {
        static_cast<LinuxShell*>(self_pointer)->bridge_.on_focus_lost();
        return FALSE;
    }

    static void page_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                             gpointer self_pointer) {
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (value == nullptr || !jsc_value_is_string(value)) {
            return;
        }
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        const std::string_view text(data != nullptr ? data : "", size);
        trace("message", text.substr(0, 200));
        static_cast<LinuxShell*>(self_pointer)->bridge_.on_page_message(text);
        g_bytes_unref(bytes);
    }

    // A channel of the shell's own and the script at document start that
    // posts to it.
    static void add_page_script(WebKitUserContentManager* content, const char* channel,
                                const char* source, GCallback handler, gpointer data) {
        webkit_user_content_manager_register_script_message_handler(content, channel);
        g_signal_connect(content, (std::string("script-message-received::") + channel).c_str(),
                         handler, data);
        WebKitUserScript* script =
            webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }

    // The page's first frame is rendered; the next draw of the view puts it
    // on screen, and then the calls are let through.
    static void page_rendered(WebKitUserContentManager*, WebKitJavascriptResult*,
                              gpointer self_pointer) {
        auto* self = static_cast<LinuxShell*>(self_pointer);
        trace("start", "page-rendered");
        if (self->calls_open_ || self->view_ == nullptr) {
            return;
        }
        // A window that cannot draw now (hidden, minimized) holds nothing
        // back; a covered one is given a few frames to draw.
        if (!gtk_widget_is_drawable(GTK_WIDGET(self->view_))) {
            self->open_calls();
            return;
        }
        g_signal_connect_after(self->view_, "draw", G_CALLBACK(&LinuxShell::page_drawn), self);
        gtk_widget_queue_draw(GTK_WIDGET(self->view_));
        g_timeout_add(250, &LinuxShell::draw_overdue, self);
    }

    static gboolean draw_overdue(gpointer self_pointer) {
        static_cast<LinuxShell*>(self_pointer)->open_calls();
        return G_SOURCE_REMOVE;
    }

    static gboolean page_drawn(GtkWidget* view, cairo_t*, gpointer self_pointer) {
        g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&page_drawn),
                                             self_pointer);
        trace("start", "page-drawn");
        static_cast<LinuxShell*>(self_pointer)->open_calls();
        return FALSE;
    }

    // Lets the page's calls through: its first frame is on screen, or it
    // will never come (the page failed to load, its process ended).
    void open_calls() {
        if (calls_open_) {
            return;
        }
        calls_open_ = true;
        if (view_ != nullptr) {
            g_signal_handlers_disconnect_by_func(view_, reinterpret_cast<gpointer>(&page_drawn),
                                                 this);
        }
        wake_pending_ = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, &LinuxShell::drain, this, nullptr);
    }

    static void page_step(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (value != nullptr && jsc_value_is_string(value)) {
            gchar* text = jsc_value_to_string(value);
            trace("page", text);
            g_free(text);
        }
    }

    static void page_process_starts(WebKitWebContext*, gpointer) {
        trace("start", "web-process-launch");
    }

    // The first time the view draws after its page was committed.
    static gboolean first_draw(GtkWidget* view, cairo_t*, gpointer) {
        trace("start", "first-draw");
        g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&first_draw),
                                             nullptr);
        return FALSE;
    }

    static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
        if (event == WEBKIT_LOAD_COMMITTED && tracing()) {
            trace("start", "committed");
            g_signal_connect_after(view, "draw", G_CALLBACK(&LinuxShell::first_draw), nullptr);
        }
        if (event == WEBKIT_LOAD_FINISHED) {
            const char* address = webkit_web_view_get_uri(view);
            trace("loaded", address != nullptr ? address : "");
        }
    }

    static gboolean load_failed(WebKitWebView*, WebKitLoadEvent, gchar* address, GError* error,
                                gpointer self_pointer) {
        trace("load-failed", std::string(address != nullptr ? address : "") + " " +
                                 (error != nullptr ? error->message : ""));
        static_cast<LinuxShell*>(self_pointer)->open_calls();
        return FALSE;
    }

    static void page_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                   gpointer self_pointer) {
        trace("page-process-ended", std::to_string(static_cast<int>(reason)));
        static_cast<LinuxShell*>(self_pointer)->open_calls();
    }

    static void script_done(GObject* view, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        // A reply that cannot run is lost; the page has no time-outs to wait on.
        if (error != nullptr) {
            trace("script-failed", error->message);
            g_error_free(error);
        } else {
            trace("script-done", "");
        }
        if (value != nullptr) {
            g_object_unref(value);
        }
    }

    std::shared_ptr<GuardedState> state_;
    X11RawInput raw_input_;
    std::shared_ptr<EventQueue<AppEvent>> queue_;
    std::atomic<bool> wake_pending_ = false;
    bool calls_open_ = false;
    bool exiting_ = false;
    std::unique_ptr<GtkWidget, WidgetDestroy> window_;
    ObjectPtr<WebKitWebContext> context_;
    WebKitWebView* view_ = nullptr;  // owned by the window
    CallBridge bridge_;
};

}  // namespace

Status run(std::unique_ptr<AppCore> core) {
    auto state = std::make_shared<GuardedState>(std::move(core));

    // Before the toolkit starts any thread: the choice is made through the
    // environment, which the engine reads and its processes inherit.
    const Renderer renderer = choose_renderer(probe_render_facts(std::getenv("DISPLAY")));
    apply_renderer(renderer);
    trace("start", std::string("renderer ") + std::string(renderer_name(renderer)));

    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = std::getenv("DISPLAY");
        return failure(texts::display_failed(display != nullptr ? display : texts::no_display));
    }
    trace("start", "gtk-init");
    LinuxShell shell(state);
    shell.install_message_hook();
    // Raw device events reach GDK only through our own selection while a
    // calibration pass is armed; GDK selects none of its own.
    shell.build_window();
    trace("start", "window");

    const auto folder = storage::data_folder();
    if (!folder) {
        return failure(folder.error());
    }
    const std::filesystem::path web_data = *folder / "WebView2";
    if (const auto created = storage::file_port::create_folders(web_data); !created) {
        return failure(os_error_text(created.error()));
    }
    if (Status built = shell.build_web_view(web_data.string()); !built) {
        return built;
    }
    shell.run_loop();
    return {};
}

}  // namespace kelvane::desktop
