#include "app/ProcessClock.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

namespace rs {

// A page has no process of its own (its process clock reads 0): its own clock starts when the
// page was asked for, which is when a player starts waiting.
double SinceProcessStart() {
    return emscripten_get_now() / 1000.0;
}

} // namespace rs

#else

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace rs {

namespace {

double BootSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

/// Taken before the program's other static initialisers run (after the dynamic linker's work).
double gEarliestSeen = 0.0;
__attribute__((constructor(101))) void NoteEarliest() {
    gEarliestSeen = BootSeconds();
}

} // namespace

double SinceProcessStart() {
    // The kernel keeps the start in whole clock ticks (10 ms), rounded down; the middle of that
    // tick is taken, and never later than the program's own first look at the clock.
    static const double start = [] {
        std::ifstream in("/proc/self/stat");
        std::string line;
        std::getline(in, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) return gEarliestSeen;
        // After the command name: field 3 (state) to field 22 (start time in clock ticks).
        std::istringstream fields(line.substr(close + 1));
        std::string field;
        for (int i = 3; i < 22 && fields >> field; ++i) {
        }
        unsigned long long ticks = 0;
        if (!(fields >> ticks)) return gEarliestSeen;
        const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
        return std::min(static_cast<double>(ticks) * tick + tick / 2, gEarliestSeen);
    }();
    return BootSeconds() - start;
}

} // namespace rs

#endif
