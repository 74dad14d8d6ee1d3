// Which renderer the window makes: a GPU's OpenGL when there is one, SDL's software renderer
// when OpenGL itself would be drawn on the CPU.
#include "engine/sdl/Window.h"

#include <gtest/gtest.h>

namespace rs {
namespace {

TEST(RendererChoiceTest, OpenGlDrawnOnTheCpuIsRecognised) {
    struct Case {
        const char* glRenderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        // A GPU driver that compiles its shaders with LLVM is still a GPU.
        {"Example GPU (hwdriver, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"Example Graphics 620 (GT2)", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSoftwareGlRenderer(c.glRenderer), c.software) << c.glRenderer;
}

TEST(RendererChoiceTest, ThePlanFollowsWhatIsKnownBeforeAnyRendererIsMade) {
    struct Case {
        const char* name;
        RendererClues clues;
        RendererPlan plan;
    };
    const Case cases[] = {
        {"a GPU display", {false, false, DirectRendering::Yes}, RendererPlan::AcceleratedThenCheck},
        {"not an X display", {false, false, DirectRendering::Unknown}, RendererPlan::AcceleratedThenCheck},
        // A virtual frame buffer or a remote X display: OpenGL would run on the CPU.
        {"no direct rendering", {false, false, DirectRendering::No}, RendererPlan::Software},
        {"software GL asked for", {false, true, DirectRendering::Yes}, RendererPlan::Software},
        // The player named a renderer: that choice stands over every guess.
        {"a renderer asked for", {true, false, DirectRendering::No}, RendererPlan::AsAsked},
        {"a renderer asked for, software GL", {true, true, DirectRendering::Yes}, RendererPlan::AsAsked},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanRenderer(c.clues), c.plan) << c.name;
}

} // namespace
} // namespace rs
