// The play loop's pace: simulated displays and renderers, frame after frame, and how many
// frames a second of them gets.
#include "engine/core/FramePacer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rs {
namespace {

constexpr double kHz60 = 1.0 / 60.0;

struct Display {
    bool vsyncClaimed = true;
    /// The present really waits for the next vertical blank.
    bool presentWaits = true;
    /// CPU work of a frame before its present, seconds.
    double work = 0.001;
};

struct Played {
    int frames = 0;
    double slept = 0.0;
    bool vsyncPaces = false;
};

/// Frames for `seconds` of simulated time on `display`, each slept as the pacer says.
Played Simulate(const Display& d, double seconds, FramePacer& pacer, double start = 0.0) {
    Played run;
    double t = start;
    while (t < start + seconds) {
        const double frameStart = t;
        double end = frameStart + d.work;
        if (d.presentWaits) end = std::ceil(end / kHz60 - 1e-9) * kHz60; // the next blank
        const double sleep = pacer.AfterPresent(frameStart, end);
        EXPECT_GE(sleep, 0.0);
        run.slept += sleep;
        t = end + sleep;
        ++run.frames;
    }
    run.vsyncPaces = pacer.vsyncPaces();
    return run;
}

TEST(FramePacerTest, NeverMoreFramesThanTheDisplayShows) {
    struct Case {
        const char* name;
        Display display;
        bool expectVsyncPaces;
        bool expectSleep;
    };
    const Case cases[] = {
        // SDL's word is good: presents wait, the loop never sleeps on top of them.
        {"vsync that waits", {true, true, 0.002}, true, false},
        // SDL says vsync but presents return at once (its software renderer, virtual displays).
        {"vsync claimed, not kept", {true, false, 0.001}, false, true},
        {"no vsync", {false, false, 0.003}, false, true},
        // A frame's work alone takes longer than the display's interval: nothing to sleep.
        {"slow frames", {false, false, 0.025}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacer pacer(kHz60, c.display.vsyncClaimed);
        const Played run = Simulate(c.display, 2.0, pacer);
        EXPECT_LE(run.frames, 121); // 60 a second, and the frame that crosses the end
        if (c.display.work < kHz60) {
            EXPECT_GE(run.frames, 118); // and not fewer either
        }
        EXPECT_EQ(run.vsyncPaces, c.expectVsyncPaces);
        EXPECT_EQ(run.slept > 0.0, c.expectSleep);
    }
}

TEST(FramePacerTest, AfterAPauseTheRhythmStartsAnewWithoutABurst) {
    const Display unpaced{true, false, 0.001};
    FramePacer pacer(kHz60, unpaced.vsyncClaimed);
    Simulate(unpaced, 1.0, pacer);
    // Three seconds without frames (the window in the background), then play again: the
    // frames missed are not made up for.
    pacer.Resume();
    const Played after = Simulate(unpaced, 0.5, pacer, 4.0);
    EXPECT_LE(after.frames, 31);
    EXPECT_GE(after.frames, 29);
}

TEST(FramePacerTest, VsyncThatStopsWaitingIsNoLongerTrusted) {
    FramePacer pacer(kHz60, true);
    const Played paced = Simulate({true, true, 0.002}, 1.0, pacer);
    EXPECT_TRUE(paced.vsyncPaces);
    EXPECT_EQ(paced.slept, 0.0);
    // The window moves to a display (or a compositor mode) where presents return at once.
    const Played unpaced = Simulate({true, false, 0.002}, 1.0, pacer, 1.0);
    EXPECT_FALSE(unpaced.vsyncPaces);
    EXPECT_LE(unpaced.frames, 61 + static_cast<int>(FramePacer::kWindow) / 2);
}

} // namespace
} // namespace rs
