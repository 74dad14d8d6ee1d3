#include "engine/core/FramePacer.h"

#include <algorithm>

namespace rs {

namespace {
/// A present that waits for the display takes the frame to about one display interval; one
/// that does not returns as soon as the work is done, which is far less on any machine the
/// pace matters for. Half an interval tells the two apart.
constexpr double kPacedShare = 0.5;
/// Before this many frames are seen, each frame is judged on its own.
constexpr std::size_t kFirstFrames = 3;
} // namespace

FramePacer::FramePacer(double displayInterval, bool vsyncClaimed)
    : interval_(displayInterval > 0.0 ? displayInterval : 1.0 / 60.0), vsyncClaimed_(vsyncClaimed) {}

double FramePacer::medianFrameTime() const {
    if (count_ == 0) return 0.0;
    std::array<double, kWindow> sorted = recent_;
    auto end = sorted.begin() + static_cast<std::ptrdiff_t>(count_);
    auto mid = sorted.begin() + static_cast<std::ptrdiff_t>(count_ / 2);
    std::nth_element(sorted.begin(), mid, end);
    return *mid;
}

bool FramePacer::vsyncPaces() const {
    return vsyncClaimed_ && count_ >= kFirstFrames && medianFrameTime() >= kPacedShare * interval_;
}

double FramePacer::AfterPresent(double frameStart, double presentEnd) {
    const double took = std::max(0.0, presentEnd - frameStart);
    recent_[next_] = took;
    next_ = (next_ + 1) % kWindow;
    count_ = std::min(count_ + 1, kWindow);
    // Until a few frames are seen, a single short frame already says the present did not wait.
    const bool paced =
        count_ < kFirstFrames ? vsyncClaimed_ && took >= kPacedShare * interval_ : vsyncPaces();
    if (paced) {
        deadline_ = -1.0;
        return 0.0;
    }
    // Frames start one display interval apart. A frame that ran late starts the rhythm anew
    // rather than being followed by a burst that catches up.
    if (deadline_ < 0.0 || presentEnd - deadline_ > interval_)
        deadline_ = frameStart + interval_;
    else
        deadline_ += interval_;
    return std::max(0.0, deadline_ - presentEnd);
}

void FramePacer::Resume() {
    deadline_ = -1.0;
}

} // namespace rs
