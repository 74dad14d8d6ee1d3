#pragma once
// How long the play loop sleeps between frames, so that the game never draws more frames than
// the display shows. SDL may say that presenting waits for the vertical blank when it does not
// (its software renderer, some remote and virtual displays): the pacer watches how long each
// frame really took up to the end of its present and only trusts vsync while presents are
// seen to wait. Times are seconds on any steady clock; the pacer holds no clock of its own, so
// its decisions can be replayed.
#include <array>
#include <cstddef>

namespace rs {

class FramePacer {
  public:
    /// `displayInterval`: seconds between two refreshes of the display (1/60 when unknown);
    /// `vsyncClaimed`: the renderer says its present waits for the vertical blank.
    FramePacer(double displayInterval, bool vsyncClaimed);

    /// A frame started at `frameStart` and its present returned at `presentEnd`. Returns how
    /// long to sleep before the next frame starts (0 when the present itself kept the pace).
    double AfterPresent(double frameStart, double presentEnd);
    /// The loop did not run frames for a while (paused, hidden): the next frame starts a new
    /// rhythm instead of catching up.
    void Resume();

    /// Presents are seen to wait for the display, so the loop does not sleep.
    bool vsyncPaces() const;
    /// The median time from a frame's start to the end of its present over the recent frames.
    double medianFrameTime() const;
    double displayInterval() const { return interval_; }

    /// Recent frames the decision looks at.
    static constexpr std::size_t kWindow = 15;

  private:
    double interval_;
    bool vsyncClaimed_;
    std::array<double, kWindow> recent_{};
    std::size_t count_ = 0; // frames seen, up to kWindow
    std::size_t next_ = 0;
    double deadline_ = -1.0; // when the next frame should start; < 0: not set
};

} // namespace rs
