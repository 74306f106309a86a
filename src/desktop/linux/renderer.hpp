#pragma once

// How the web view paints, decided once at start from what the machine
// offers, before the engine starts: WebKitGTK reads its rendering switches
// from the environment, once per process, and its page process inherits
// them. A user's own WEBKIT_* rendering variables always win.

#include <string_view>

namespace kelvane::desktop {

// What the machine offers the web view to paint with.
struct RenderFacts {
    // The user set one of the engine's rendering variables.
    bool user_choice = false;
    // The X server is reached over the network (DISPLAY names a host).
    bool remote_display = false;
    // The X server offers direct rendering to its clients (DRI3).
    bool direct_rendering = false;
    // A GPU render node can be opened.
    bool render_node = false;
    // OpenGL is told to rasterize in software (LIBGL_ALWAYS_SOFTWARE, a
    // software Gallium driver).
    bool software_gl = false;
    // NVIDIA's own kernel driver is loaded.
    bool nvidia = false;
};

enum class Renderer {
    // The user's WEBKIT_* variables decide; nothing is set.
    user,
    // The engine's own choice: hardware compositing through the GPU.
    hardware,
    // Hardware compositing without DMA-BUF buffers between the processes,
    // which NVIDIA's own driver shows as a blank window.
    hardware_without_dmabuf,
    // Without a usable GPU the engine's compositing goes through a software
    // OpenGL rasterizer and the page shows late, or never on a loaded
    // machine: the page is painted on the CPU instead.
    software,
};

[[nodiscard]] Renderer choose_renderer(const RenderFacts& facts);

// Looks at the environment, the X display `display_name` (a connection of
// its own, closed again) and the GPU device nodes.
[[nodiscard]] RenderFacts probe_render_facts(const char* display_name);

// Sets the engine's variables for `renderer`; call it before any thread
// starts, and before the toolkit and the engine are initialized.
void apply_renderer(Renderer renderer);

// "user", "hardware", "hardware-without-dmabuf" or "software".
[[nodiscard]] std::string_view renderer_name(Renderer renderer);

}  // namespace kelvane::desktop
