#pragma once
// `ropeshot play` started as a player starts it, for the benchmarks that measure the whole
// program under a display (run them under xvfb-run): when a line appears on its standard error,
// how much CPU its threads have used, and its peak resident size.
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace rs::bench {

class PlayProcess {
  public:
    using Clock = std::chrono::steady_clock;

    /// Starts build/ropeshot (beside this benchmark) with `args` after the program name.
    explicit PlayProcess(const std::vector<std::string>& args) {
        const std::filesystem::path binary =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ropeshot";
        std::vector<std::string> all = {binary.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int pipeFd[2];
        if (::pipe(pipeFd) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
        started_ = Clock::now();
        if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFd[1]);
        err_ = pipeFd[0];
    }
    ~PlayProcess() {
        if (err_ >= 0) ::close(err_);
        if (pid_ > 0 && !ended_) Wait();
    }
    PlayProcess(const PlayProcess&) = delete;
    PlayProcess& operator=(const PlayProcess&) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }
    /// Everything read from standard error so far.
    const std::string& seen() const { return seen_; }

    /// Reads standard error until `text` appears (then the time it was read) or the program
    /// closes it.
    std::optional<Clock::time_point> WaitFor(const std::string& text) {
        char buf[4096];
        std::size_t from = 0;
        while (true) {
            if (auto at = seen_.find(text, from); at != std::string::npos) return Clock::now();
            from = seen_.size() > text.size() ? seen_.size() - text.size() : 0;
            const ssize_t n = ::read(err_, buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            seen_.append(buf, static_cast<std::size_t>(n));
        }
    }

    /// CPU seconds used so far by all of the program's threads (the scheduler's own count, in
    /// nanoseconds, not the 10 ms ticks of its accounting).
    double CpuSeconds() const {
        double total = 0;
        std::error_code ec;
        const auto dir = std::filesystem::path("/proc") / std::to_string(pid_) / "task";
        for (const auto& t : std::filesystem::directory_iterator(dir, ec)) {
            std::ifstream in(t.path() / "schedstat");
            std::uint64_t ns = 0;
            if (in >> ns) total += static_cast<double>(ns) * 1e-9;
        }
        return total;
    }

    /// Asks the program to quit, as closing its window does (SDL turns the signal into a quit).
    void Quit() {
        if (pid_ > 0 && !ended_) ::kill(pid_, SIGTERM);
    }

    /// The program's peak resident size so far, MB (the kernel's high-water mark of its own
    /// memory, which starts afresh at exec; the rusage of a spawned child would also count
    /// what its parent held when it started it).
    double PeakMB() const {
        std::ifstream in(std::filesystem::path("/proc") / std::to_string(pid_) / "status");
        for (std::string key; in >> key;) {
            if (key == "VmHWM:") {
                double kb = 0;
                in >> kb;
                return kb / 1024.0;
            }
            std::string rest;
            std::getline(in, rest);
        }
        return 0;
    }

    struct Ended {
        bool ok = false;
        Clock::time_point at;
    };
    /// Reads what is left of standard error and waits for the program to end.
    Ended Wait() {
        char buf[4096];
        for (ssize_t n; err_ >= 0 && (n = ::read(err_, buf, sizeof buf)) > 0;)
            seen_.append(buf, static_cast<std::size_t>(n));
        int status = 0;
        Ended e;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_)
            e.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ended_ = true;
        e.at = Clock::now();
        return e;
    }

  private:
    pid_t pid_ = -1;
    int err_ = -1;
    bool ended_ = false;
    Clock::time_point started_;
    std::string seen_;
};

/// A data directory of its own for one benchmark, removed afterwards.
struct ScratchDataDir {
    std::filesystem::path path;
    explicit ScratchDataDir(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("ropeshot-bench-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDataDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace rs::bench
