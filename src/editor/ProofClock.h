#pragma once
// How a proof spends the editor's frames: when it began, how many frames gave it a slice and the
// longest of those slices. In the page, which has no threads, the search runs inside the frame, so
// the longest slice is what it costs the editor's frame at worst; on the desktop a poll only reads
// the worker's result. When the proof ends the editor logs these and puts them in the trace.
#include <chrono>

namespace rs::editor {

class Prover;

struct ProofClock {
    std::chrono::steady_clock::time_point started{};
    int slices = 0;
    double longestMs = 0.0;
    /// The proof's end has been told.
    bool told = false;

    void Start();
    /// Gives the prover its slice of this frame, timed.
    void Poll(Prover& prover, double sliceMs);
    double SinceStartMs() const;
};

} // namespace rs::editor
