/*
 * Starts test programs and forked copies of the test through the engine's Process, choosing where
 * their output goes.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace rs::testing {

namespace {

SpawnOptions OutputTo(const std::filesystem::path& output) {
    if (output.empty()) return {ChildStream::Pipe, ChildStream::Pipe, {}};
    return {ChildStream::File, ChildStream::Stdout, output};
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, const std::filesystem::path& output)
    : Process(std::move(argv), OutputTo(output)) {}

int Run(std::vector<std::string> argv, const std::filesystem::path& output) {
    ChildProcess child(std::move(argv), output);
    return child.Started() ? child.Wait() : -1;
}

Process ForkChild(const std::function<void(int writeFd)>& body) {
    int fds[2];
    // O_CLOEXEC keeps programs started later from inheriting the write end, which would hold back
    // the reader's end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    const pid_t pid = ::fork();
    if (pid < 0) std::abort();
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    if (pid == 0) {
        ::close(fds[0]);
        body(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    return Process::Adopt(pid, fds[0]);
}

} // namespace rs::testing
