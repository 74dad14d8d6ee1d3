#pragma once
// Child processes for tests, on the engine's process utility: a program whose output goes to a
// file or to a pipe the test reads, and a forked copy of the test process running a function.
// Either is killed and reaped when the test lets go of it.

#include "engine/services/Process.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace rs::testing {

using rs::FindProgram;

/// A program started for a test: its standard output and error go to `output` (appended), or to
/// a pipe readable through ReadLine() when `output` is empty.
class ChildProcess : public Process {
  public:
    explicit ChildProcess(std::vector<std::string> argv, const std::filesystem::path& output = {});
    bool Started() const { return started(); }
    /// Waits for the child to end; its exit code, or -1 when it did not exit by itself.
    int Wait() { return Process::Wait().code; }
};

/// Runs a program to its end with its output appended to `output`; returns its exit code.
int Run(std::vector<std::string> argv, const std::filesystem::path& output);

/// A copy of this process running `body(writeFd)` and then exiting 0; what the body writes to
/// `writeFd` the parent reads through the returned process's pipe.
Process ForkChild(const std::function<void(int writeFd)>& body);

} // namespace rs::testing
