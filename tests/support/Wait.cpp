/*
 * Polls a condition on the calling thread, sleeping 20 ms between tries.
 */
#include "support/Wait.h"

#include <thread>

namespace rs::testing {

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Tested before the deadline, so even a zero limit gets one try.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace rs::testing
