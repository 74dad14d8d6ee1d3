/*
 * Times the slices a prover gets from the frame loop and keeps their number and the longest,
 * leaving out polls made when there was nothing to work on.
 */
#include "editor/ProofClock.h"

#include "editor/Proof.h"

#include <algorithm>

namespace rs::editor {

namespace {
double MsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}
} // namespace

void ProofClock::Start() {
    *this = ProofClock{};
    started = std::chrono::steady_clock::now();
}

void ProofClock::Poll(Prover& prover, double sliceMs) {
    const auto before = std::chrono::steady_clock::now();
    // A found level is rated next, in slices of the frame too.
    const ProofResult& was = prover.Result();
    // Judged before the poll, since the poll may itself finish the work: the slice that ends a
    // search or a rating still counts.
    const bool working = was.state == ProofResult::State::Searching ||
                         (was.state == ProofResult::State::Found && !was.difficulty);
    prover.Poll(sliceMs);
    if (!working) return;
    ++slices;
    longestMs = std::max(longestMs, MsBetween(before, std::chrono::steady_clock::now()));
}

double ProofClock::SinceStartMs() const {
    return MsBetween(started, std::chrono::steady_clock::now());
}

} // namespace rs::editor
