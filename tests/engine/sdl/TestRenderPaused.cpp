// A paused level is drawn only when its picture changes: the play loop then waits for the
// player instead of drawing the same frame sixty times a second. And the pause's dialog, made
// ready with the level's first frame, comes in without stopping a frame to make its pictures.
#include "engine/core/World.h"
#include "engine/sdl/Renderer.h"
#include "engine/services/PreferenceStore.h"

#include <gtest/gtest.h>

namespace rs {
namespace {

class PausedPicture : public ::testing::Test {
  protected:
    void SetUp() override { prefs::OpenInMemory(); }
    void TearDown() override { prefs::Close(); }

    /// One frame of play at 60 Hz with the pointer at `pointer`; whether the renderer drew it,
    /// drawing as the play loop does (a paused game only when its picture changed).
    bool Frame(InputFrame in) {
        bool drew = true;
        world.hooks.draw = [&](World& w) {
            if (w.paused())
                drew = renderer->DrawFrameIfChanged(w);
            else
                renderer->DrawFrame(w);
        };
        world.Frame(in, 1.0f / 60.0f);
        return drew;
    }

    World world{[] {
        WorldOptions o;
        o.screenWidth = 1280;
        o.screenHeight = 720;
        return o;
    }()};
    std::unique_ptr<Renderer> renderer = Renderer::CreateOffscreen(1280, 720);
};

TEST_F(PausedPicture, IsDrawnWhileItChangesAndThenLeftAlone) {
    world.LoadSceneNow("Level2");
    const Vec2 aside{40, 400};
    InputFrame rest;
    rest.pointer = aside;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(Frame(rest)) << "a level in play is drawn every frame";

    // The level's first frame made the pictures of its hidden dialogs too: the pause comes in,
    // and its buttons lift under the mouse, without making any picture in the middle of play.
    const std::int64_t made = renderer->stats().rasterisations;
    InputFrame escape = rest;
    escape.keysPressed.push_back(Key::Escape);
    EXPECT_TRUE(Frame(escape)) << "the frame that pauses";
    ASSERT_TRUE(world.paused());
    // The dialog comes in over a quarter of a second, then stands still.
    int drawn = 0;
    for (int i = 0; i < 30; ++i)
        drawn += Frame(rest) ? 1 : 0;
    EXPECT_GE(drawn, 10) << "the dialog's appearance is drawn frame by frame";
    EXPECT_LE(drawn, 20);
    for (int i = 0; i < 30; ++i)
        EXPECT_FALSE(Frame(rest)) << "nothing changed, frame " << i;

    // The mouse over Resume lifts it: drawn once, then still again; so is leaving it.
    ASSERT_TRUE(world.hooks.uiScreenPointOf);
    const auto resume = world.hooks.uiScreenPointOf(world, "Resume");
    ASSERT_TRUE(resume);
    InputFrame over;
    over.pointer = *resume;
    EXPECT_TRUE(Frame(over));
    EXPECT_EQ(renderer->stats().rasterisations, made) << "pictures made while the pause came in";
    // The frame drawn only because it changed is the frame a whole draw gives.
    const Image onlyChanged = renderer->ReadPixels();
    renderer->DrawFrame(world);
    EXPECT_TRUE(onlyChanged.rgba == renderer->ReadPixels().rgba);
    EXPECT_TRUE(Frame(over)) << "a whole frame drawn in between is no reason to skip the next";
    EXPECT_FALSE(Frame(over));
    EXPECT_TRUE(Frame(rest));
    EXPECT_FALSE(Frame(rest));

    // A picture drawn by anyone else (the window system lost it) is no reason to skip the next.
    renderer->DrawFrame(world);
    EXPECT_TRUE(Frame(rest));
    // Nor is a new size.
    renderer->ResizeOffscreen(1366, 768);
    EXPECT_TRUE(Frame(rest));
    EXPECT_FALSE(Frame(rest));
}

} // namespace
} // namespace rs
