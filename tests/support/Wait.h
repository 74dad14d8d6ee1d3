#pragma once
// Waiting for what another thread or process does: poll until it holds, up to a deadline that
// only turns a hang into a failure (no test asserts on how long anything took).

#include <chrono>
#include <functional>

namespace rs::testing {

/// Waits until `done` holds, polling; gives up after `limit` so a broken build fails instead of
/// hanging. Returns whether it held.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

} // namespace rs::testing
