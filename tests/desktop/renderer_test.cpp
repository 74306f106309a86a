// How the web view paints: chosen from what the machine offers, and left to
// the user's own WEBKIT_* rendering variables when there are any.

#include "desktop/linux/renderer.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace kelvane::desktop {
namespace {

// The baseline for the table below: a local display with direct rendering and a render node, and
// no user variables. Cases start from it and change a single fact, so a failing row points at that
// fact.
RenderFacts gpu() {
    return {.user_choice = false,
            .remote_display = false,
            .direct_rendering = true,
            .render_node = true,
            .software_gl = false,
            .nvidia = false};
}

TEST(RendererChoice, HardwareWhereAGpuServesTheDisplayElseTheCpu) {
    struct Case {
        const char* name;
        RenderFacts facts;
        Renderer expected;
    };
    std::vector<Case> cases{{"local display with a GPU", gpu(), Renderer::hardware}};
    // Each row is pushed with the baseline facts and then altered through cases.back(), so the
    // line that changes a fact must directly follow its own push_back.
    cases.push_back({"NVIDIA's own driver", gpu(), Renderer::hardware_without_dmabuf});
    cases.back().facts.nvidia = true;
    cases.push_back({"Xvfb: no direct rendering", gpu(), Renderer::software});
    cases.back().facts.direct_rendering = false;
    cases.push_back({"no render node (a virtual machine)", gpu(), Renderer::software});
    cases.back().facts.render_node = false;
    cases.push_back({"remote X", gpu(), Renderer::software});
    cases.back().facts.remote_display = true;
    cases.push_back({"software OpenGL asked for", gpu(), Renderer::software});
    cases.back().facts.software_gl = true;
    // Starts from RenderFacts' own defaults instead of gpu(), naming only user_choice.
    cases.push_back({"the user's variables, even without a GPU", RenderFacts{.user_choice = true},
                     Renderer::user});
    for (const Case& test : cases) {
        EXPECT_EQ(choose_renderer(test.facts), test.expected) << test.name;
    }
}

// The variables a user sets win over the program's choice, whatever value
// they hold; other WEBKIT_ variables leave the choice to the program.
TEST(RendererChoice, TheUsersRenderingVariablesWin) {
    for (const char* name : {"WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER",
                             "WEBKIT_SKIA_ENABLE_CPU_RENDERING", "WEBKIT_FORCE_COMPOSITING_MODE"}) {
        ::setenv(name, "0", 1);
        // The same process sets and clears the variables in turn, so this holds only if the probe
        // reads the environment on every call.
        EXPECT_TRUE(probe_render_facts(":0").user_choice) << name;
        EXPECT_EQ(choose_renderer(probe_render_facts(":0")), Renderer::user) << name;
        ::unsetenv(name);
    }
    ::setenv("WEBKIT_DEBUG", "all", 1);
    // The loop has also cleared any of the four variables inherited from the shell, which would
    // otherwise make this true.
    EXPECT_FALSE(probe_render_facts(":0").user_choice);
    ::unsetenv("WEBKIT_DEBUG");
}

TEST(RendererChoice, ANetworkDisplayIsRemoteAndALocalOneIsNot) {
    // A host name before the colon makes a display remote, even "localhost", the form SSH
    // forwarding uses.
    for (const char* display : {"localhost:10.0", "workstation:0", "192.168.1.5:0.0"}) {
        EXPECT_TRUE(probe_render_facts(display).remote_display) << display;
    }
    // An empty host or "unix" is local, with or without a screen number such as ".0".
    for (const char* display : {":0", ":99.0", "unix:1"}) {
        EXPECT_FALSE(probe_render_facts(display).remote_display) << display;
    }
}

TEST(RendererChoice, SoftwareTurnsCompositingOffAndUserSetsNothing) {
    ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
    // These two go before software, whose setting stays in the process environment and would hide
    // whether they left the variable alone.
    apply_renderer(Renderer::user);
    apply_renderer(Renderer::hardware);
    EXPECT_EQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), nullptr);
    apply_renderer(Renderer::software);
    // Stops the test on null, since building a std::string from a null pointer is undefined.
    ASSERT_NE(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), nullptr);
    EXPECT_EQ(std::string(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE")), "1");
    ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
}

}  // namespace
}  // namespace kelvane::desktop
