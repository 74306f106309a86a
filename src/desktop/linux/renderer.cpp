/*
 * Gathers facts about the environment, the X display and the GPU, reduces them to one painting
 * mode, and turns that mode into environment variables. `probe_render_facts` does the reading,
 * `choose_renderer` depends on nothing but the facts it is given, and `apply_renderer` does the
 * writing. The order matters: both variables that `apply_renderer` can set also match
 * `is_rendering_variable`, so a later probe in this process would take them for the user's own
 * choice.
 */
#include "desktop/linux/renderer.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

extern char** environ;

namespace kelvane::desktop {
namespace {

// The engine's variables that steer how it paints.
bool is_rendering_variable(std::string_view name) {
    if (!name.starts_with("WEBKIT_")) {
        return false;
    }
    for (const std::string_view part : {"COMPOSITING", "DMABUF", "SKIA", "RENDER", "GPU"}) {
        if (name.find(part) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

bool user_set_rendering() {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        // Only the name counts, so a variable set to "0" or to nothing is still a user choice.
        // Without a '=' the whole entry is taken as the name.
        if (is_rendering_variable(text.substr(0, text.find('=')))) {
            return true;
        }
    }
    return false;
}

// "host:0" and "localhost:10.0" (an ssh-forwarded display) are reached over
// the network; ":0" and "unix:0" are local.
bool names_remote_host(const char* display_name) {
    if (display_name == nullptr) {
        return false;
    }
    const std::string_view name = display_name;
    const auto colon = name.rfind(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string_view host = name.substr(0, colon);
    // ":0" leaves an empty host, and a leading slash marks a socket path; both are local.
    // "localhost:10.0" leaves "localhost" and counts as remote.
    return !host.empty() && host != "unix" && !host.starts_with("/");
}

bool offers_direct_rendering(const char* display_name) {
    struct Close {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };
    const std::unique_ptr<Display, Close> display(XOpenDisplay(display_name));
    if (!display) {
        return false;
    }
    int opcode = 0;
    int event = 0;
    int error = 0;
    return XQueryExtension(display.get(), "DRI3", &opcode, &event, &error) != 0;
}

bool opens_render_node() {
    std::error_code failed;
    // With the error code, a missing `/dev/dri` gives an empty range instead of an exception, and
    // the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", failed)) {
        if (!entry.path().filename().string().starts_with("renderD")) {
            continue;
        }
        // The node is really opened because it can exist and still be denied to this user.
        if (const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC); fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

bool variable_is(const char* name, std::initializer_list<std::string_view> values) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return false;
    }
    for (const std::string_view candidate : values) {
        if (candidate == value) {
            return true;
        }
    }
    return false;
}

bool software_gl_forced() {
    const char* always = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    // Unset, empty, "0" and "false" mean off; any other text, even "no", means on.
    const bool always_on = always != nullptr && *always != '\0' &&
                           std::string_view(always) != "0" && std::string_view(always) != "false";
    return always_on || variable_is("GALLIUM_DRIVER", {"llvmpipe", "softpipe", "swr"});
}

}  // namespace

Renderer choose_renderer(const RenderFacts& facts) {
    if (facts.user_choice) {
        return Renderer::user;
    }
    // One of these is enough for software painting, so the NVIDIA driver matters only when the GPU
    // path is usable.
    if (facts.remote_display || facts.software_gl || !facts.direct_rendering ||
        !facts.render_node) {
        return Renderer::software;
    }
    return facts.nvidia ? Renderer::hardware_without_dmabuf : Renderer::hardware;
}

RenderFacts probe_render_facts(const char* display_name) {
    RenderFacts facts;
    facts.user_choice = user_set_rendering();
    if (facts.user_choice) {
        return facts;  // nothing else matters
    }
    facts.remote_display = names_remote_host(display_name);
    facts.software_gl = software_gl_forced();
    // A remote display is not contacted: it leads to software painting anyway, and connecting
    // could be slow.
    facts.direct_rendering = !facts.remote_display && offers_direct_rendering(display_name);
    facts.render_node = opens_render_node();
    std::error_code failed;
    facts.nvidia = std::filesystem::exists("/sys/module/nvidia", failed);
    return facts;
}

void apply_renderer(Renderer renderer) {
    switch (renderer) {
        case Renderer::software:
            ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
            break;
        case Renderer::hardware_without_dmabuf:
            ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
            break;
        // Both leave the environment untouched and differ only in the name reported.
        case Renderer::user:
        case Renderer::hardware:
            break;
    }
}

std::string_view renderer_name(Renderer renderer) {
    switch (renderer) {
        case Renderer::user:
            return "user";
        case Renderer::hardware:
            return "hardware";
        case Renderer::hardware_without_dmabuf:
            return "hardware-without-dmabuf";
        case Renderer::software:
            return "software";
    }
    return "hardware";
}

}  // namespace kelvane::desktop
