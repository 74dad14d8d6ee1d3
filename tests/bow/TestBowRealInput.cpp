// Real input as the window delivers it: SDL finger and mouse events through SdlInput into the
// frames. A finger never also arrives as a pointer press (the mouse events SDL would make up
// for it are dropped), so each lifted finger launches one arrow and each mouse release one.
#include "BowTestSupport.h"

#include "engine/sdl/SdlInput.h"

#include <SDL.h>

namespace rs::bowtest {
namespace {

constexpr glm::ivec2 kScreen{1920, 1080};

SDL_Event Finger(Uint32 type, SDL_FingerID id, Vec2 pixels) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = pixels.x / static_cast<float>(kScreen.x);
    e.tfinger.y = 1.0f - pixels.y / static_cast<float>(kScreen.y);
    return e;
}

/// A mouse event; `which` SDL_TOUCH_MOUSEID marks one that SDL made up from a finger.
SDL_Event Mouse(Uint32 type, Vec2 pixels, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    const int x = static_cast<int>(pixels.x), y = kScreen.y - 1 - static_cast<int>(pixels.y);
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.which = which;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

struct RealInputLevel : BowLevel {
    SdlInput input;
    /// Feeds the events, then runs one frame with what SdlInput makes of them.
    void Frame(std::vector<SDL_Event> events) {
        for (auto& e : events)
            input.Handle(e, kScreen, kScreen);
        world.Frame(input.NextFrame());
    }
};

TEST(BowRealInput, EachLiftedFingerLaunchesOneArrowEvenWithMadeUpMouseEvents) {
    RealInputLevel level;
    TraceLog shots("shot");
    const Vec2 onBow = BowLevel::Screen(kBowAt), pulled = BowLevel::PullScreen({-1.0f, -1.0f});
    for (int gesture = 0; gesture < 2; ++gesture) {
        const SDL_FingerID id = 40 + gesture;
        level.Frame(
            {Finger(SDL_FINGERDOWN, id, onBow), Mouse(SDL_MOUSEBUTTONDOWN, onBow, SDL_TOUCH_MOUSEID)});
        level.Frame(
            {Finger(SDL_FINGERMOTION, id, pulled), Mouse(SDL_MOUSEMOTION, pulled, SDL_TOUCH_MOUSEID)});
        EXPECT_EQ(level.visibleDots(), 15);
        level.Frame({});
        level.Frame({Finger(SDL_FINGERUP, id, pulled), Mouse(SDL_MOUSEBUTTONUP, pulled, SDL_TOUCH_MOUSEID)});
        EXPECT_EQ(shots.events.size(), static_cast<std::size_t>(gesture + 1));
        for (int i = 0; i < 5; ++i)
            level.Frame({});
        EXPECT_EQ(shots.events.size(), static_cast<std::size_t>(gesture + 1));
    }
    EXPECT_EQ(level.bow().GetRemainingShootCount(), 3);
}

TEST(BowRealInput, AMouseDragLaunchesOneArrowOnRelease) {
    RealInputLevel level;
    TraceLog shots("shot");
    const Vec2 onBow = BowLevel::Screen(kBowAt), pulled = BowLevel::PullScreen({-1.0f, -0.5f});
    level.Frame({Mouse(SDL_MOUSEMOTION, onBow), Mouse(SDL_MOUSEBUTTONDOWN, onBow)});
    level.Frame({Mouse(SDL_MOUSEMOTION, pulled)});
    level.Frame({});
    EXPECT_NEAR(BowAngle(level.bow()), std::atan2(0.5f, 1.0f) * kRad2Deg, 0.5f); // a pixel of rounding
    EXPECT_TRUE(shots.events.empty());
    // The window reports a release as held for the frame it came in, let go in the next.
    level.Frame({Mouse(SDL_MOUSEBUTTONUP, pulled)});
    level.Frame({});
    EXPECT_EQ(shots.events.size(), 1u);
    for (int i = 0; i < 5; ++i)
        level.Frame({});
    EXPECT_EQ(shots.events.size(), 1u);
}

SDL_Event FocusLost() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    return e;
}

TEST(BowRealInput, LosingTheFocusMidAimHidesTheDotsAndShootsNothing) {
    // The play loop hands SDL's focus event to SdlInput like any other; the release that comes
    // when the player is back (or never) must not fire an arrow they never let go of.
    struct Case {
        const char* device;
        std::vector<SDL_Event> press, drag, release;
    };
    const Vec2 onBow = BowLevel::Screen(kBowAt), pulled = BowLevel::PullScreen({-1.5f, -0.8f});
    const Case cases[] = {
        {"mouse",
         {Mouse(SDL_MOUSEMOTION, onBow), Mouse(SDL_MOUSEBUTTONDOWN, onBow)},
         {Mouse(SDL_MOUSEMOTION, pulled)},
         {Mouse(SDL_MOUSEBUTTONUP, pulled)}},
        {"finger",
         {Finger(SDL_FINGERDOWN, 9, onBow)},
         {Finger(SDL_FINGERMOTION, 9, pulled)},
         {Finger(SDL_FINGERUP, 9, pulled)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        RealInputLevel level;
        TraceLog shots("shot");
        level.Frame(c.press);
        level.Frame(c.drag);
        level.Frame({});
        ASSERT_EQ(level.visibleDots(), 15) << "aiming shows the preview";
        level.Frame({FocusLost()});
        EXPECT_EQ(level.visibleDots(), 0) << "a canceled aim hides the preview at once";
        for (int i = 0; i < 3; ++i)
            level.Frame({});
        level.Frame(c.release);
        for (int i = 0; i < 3; ++i)
            level.Frame({});
        EXPECT_TRUE(shots.events.empty());
        EXPECT_TRUE(level.arrows().empty());
        EXPECT_EQ(level.bow().GetRemainingShootCount(), 5);
        // The next aim works as ever.
        level.Frame(c.press);
        level.Frame(c.drag);
        level.Frame({});
        level.Frame(c.release);
        level.Frame({});
        EXPECT_EQ(shots.events.size(), 1u);
    }
}

} // namespace
} // namespace rs::bowtest
