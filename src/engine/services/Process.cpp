/*
 * Starts child programs without a shell, routes their output and collects their exit status. A
 * Process owns the child's pid and, where one was asked for, the read end of its pipe; -1 in
 * either field means nothing is held. The constructor leaves pid_ at -1 when the start fails, and
 * Wait and Kill set it back once the child is reaped. RunProcess puts start, read and wait in
 * order for one command, and RunProcesses spreads many such runs over threads.
 */
#include "engine/services/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace rs {

std::string FindProgram(const std::string& program) {
    if (program.empty()) return {};
    // A name with a slash is taken as a path and not searched for.
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : "";
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    path += ":/usr/sbin:/sbin";
    std::stringstream dirs(path);
    // Empty entries are skipped, so "/a::/b" searches /a and /b but not the current directory.
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
    return {};
}

Process::Process(std::vector<std::string> argv, const SpawnOptions& options) {
    if (argv.empty()) return;
    const std::string program = FindProgram(argv[0]);
    if (program.empty()) return;
    // These pointers refer to the strings in argv, this constructor's own copy, which must stay
    // alive until posix_spawn returns.
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);

    // Close-on-exec, so that a child started at the same time from another thread does not keep
    // this one's pipe open (and its reader waiting for an end that never comes).
    int pipeFds[2] = {-1, -1};
    const bool wantPipe = options.out == ChildStream::Pipe || options.err == ChildStream::Pipe;
    if (wantPipe && ::pipe2(pipeFds, O_CLOEXEC) != 0) return;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    auto route = [&](ChildStream to, int fd) {
        switch (to) {
        case ChildStream::Inherit:
            break;
        case ChildStream::Null:
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
            break;
        case ChildStream::Pipe:
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], fd);
            break;
        case ChildStream::File:
            posix_spawn_file_actions_addopen(&actions, fd, options.file.c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0600);
            break;
        case ChildStream::Stdout:
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, fd);
            break;
        }
    };
    route(options.out, STDOUT_FILENO);
    // Standard error goes second, so ChildStream::Stdout copies descriptor 1 as already routed:
    // with out as Pipe, both streams end in the pipe.
    route(options.err, STDERR_FILENO);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, reading would never reach the end of the pipe.
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    readFd_ = pipeFds[0];
    // posix_spawn leaves the pid unspecified when it fails.
    if (rc != 0) pid_ = -1;
}

Process Process::Adopt(pid_t pid, int readFd) {
    Process p;
    p.pid_ = pid;
    p.readFd_ = readFd;
    return p;
}

Process::~Process() {
    Release();
}

Process::Process(Process&& other) noexcept : pid_(other.pid_), readFd_(other.readFd_) {
    other.pid_ = -1;
    other.readFd_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // Ends and reaps the child held so far; both fields are then -1, which the swaps hand to
        // `other`.
        Release();
        std::swap(pid_, other.pid_);
        std::swap(readFd_, other.readFd_);
    }
    return *this;
}

void Process::Release() {
    Kill();
    if (readFd_ >= 0) ::close(readFd_);
    readFd_ = -1;
}

std::string Process::ReadLine() {
    std::string line;
    char c;
    for (;;) {
        // One byte at a time, so nothing past the newline is consumed and a later ReadSome or
        // ReadAll continues there. An empty line and the end of the output both return "".
        const ssize_t n = readFd_ >= 0 ? ::read(readFd_, &c, 1) : 0;
        if (n < 0 && errno == EINTR) continue;
        if (n != 1 || c == '\n') break;
        line.push_back(c);
    }
    return line;
}

bool Process::ReadSome(std::string& into) {
    char buf[4096];
    for (;;) {
        const ssize_t n = readFd_ >= 0 ? ::read(readFd_, buf, sizeof buf) : 0;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into.append(buf, static_cast<std::size_t>(n));
        return true;
    }
}

std::string Process::ReadAll() {
    std::string all;
    while (ReadSome(all)) {
    }
    return all;
}

void Process::Signal(int signal) {
    // kill() takes 0 or -1 as a whole group of processes, hence the check.
    if (pid_ > 0) ::kill(pid_, signal);
}

void Process::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

ProcessExit Process::Wait() {
    ProcessExit e;
    if (pid_ <= 0) return e;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // A reaped pid may be reused by the system, so a later Kill must not signal it.
    pid_ = -1;
    if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    return e;
}

ProcessResult RunProcess(const std::vector<std::string>& argv) {
    ProcessResult r;
    Process child(argv, SpawnOptions{ChildStream::Pipe, ChildStream::Inherit, {}});
    if (!child.started()) {
        r.output = "cannot start " + (argv.empty() ? std::string("nothing") : argv[0]) + "\n";
        return r;
    }
    // Read before waiting: a child that fills the pipe blocks until someone reads, and would never
    // exit.
    r.output = child.ReadAll();
    r.exit = child.Wait();
    return r;
}

std::vector<ProcessResult> RunProcesses(const std::vector<std::vector<std::string>>& commands, int jobs) {
    std::vector<ProcessResult> results(commands.size());
    std::atomic<std::size_t> next{0};
    // With 3 commands, 8 jobs give 3 threads and 0 jobs give 1.
    const int threads = std::max(1, std::min(jobs, static_cast<int>(commands.size())));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // Each index is handed out once, so threads write separate slots without a lock and
            // results keep the order of commands.
            for (std::size_t i = next++; i < commands.size(); i = next++)
                results[i] = RunProcess(commands[i]);
        });
    for (auto& t : pool)
        t.join();
    return results;
}

} // namespace rs
