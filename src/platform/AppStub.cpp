// Stand-ins for the window backend's entry points until it is built: the commands that need a
// window say so instead of failing to link.
#include "platform/App.h"

#include <cstdio>

namespace rs {

int RunPlay(const PlayOptions&) {
    std::fprintf(stderr, "ropeshot: play needs the window backend\n");
    return 1;
}

int RunShot(const ShotOptions&) {
    std::fprintf(stderr, "ropeshot: shot needs the window backend\n");
    return 1;
}

} // namespace rs
