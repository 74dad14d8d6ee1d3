#pragma once
// `ropeshot play` started as a player starts it, for the benchmarks that measure the whole
// program under a display (run them under xvfb-run): when a line appears on its standard error,
// how much CPU its threads have used, and its peak resident size.
#include "engine/services/Process.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace rs::bench {

class PlayProcess {
  public:
    using Clock = std::chrono::steady_clock;

    /// Starts build/ropeshot (beside this benchmark) with `args` after the program name.
    explicit PlayProcess(const std::vector<std::string>& args)
        : started_(Clock::now()),
          process_(Command(args), SpawnOptions{ChildStream::Null, ChildStream::Pipe, {}}) {}
    PlayProcess(const PlayProcess&) = delete;
    PlayProcess& operator=(const PlayProcess&) = delete;

    bool running() const { return process_.started(); }
    pid_t pid() const { return process_.pid(); }
    Clock::time_point started() const { return started_; }
    /// Everything read from standard error so far.
    const std::string& seen() const { return seen_; }

    /// Reads standard error until `text` appears (then the time it was read) or the program
    /// closes it.
    std::optional<Clock::time_point> WaitFor(const std::string& text) {
        std::size_t from = 0;
        while (true) {
            if (auto at = seen_.find(text, from); at != std::string::npos) return Clock::now();
            from = seen_.size() > text.size() ? seen_.size() - text.size() : 0;
            if (!process_.ReadSome(seen_)) return std::nullopt;
        }
    }

    /// CPU seconds used so far by all of the program's threads (the scheduler's own count, in
    /// nanoseconds, not the 10 ms ticks of its accounting).
    double CpuSeconds() const {
        double total = 0;
        std::error_code ec;
        const auto dir = std::filesystem::path("/proc") / std::to_string(pid()) / "task";
        for (const auto& t : std::filesystem::directory_iterator(dir, ec)) {
            std::ifstream in(t.path() / "schedstat");
            std::uint64_t ns = 0;
            if (in >> ns) total += static_cast<double>(ns) * 1e-9;
        }
        return total;
    }

    /// Asks the program to quit, as closing its window does (SDL turns the signal into a quit).
    void Quit() {
        if (!ended_) process_.Signal(SIGTERM);
    }

    /// The program's peak resident size so far, MB (the kernel's high-water mark of its own
    /// memory, which starts afresh at exec; the rusage of a spawned child would also count
    /// what its parent held when it started it).
    double PeakMB() const {
        std::ifstream in(std::filesystem::path("/proc") / std::to_string(pid()) / "status");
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
        seen_ += process_.ReadAll();
        Ended e;
        e.ok = process_.Wait().ok();
        ended_ = true;
        e.at = Clock::now();
        return e;
    }

  private:
    /// build/ropeshot (beside this benchmark) with `args` after the program name.
    static std::vector<std::string> Command(const std::vector<std::string>& args) {
        std::vector<std::string> all = {
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ropeshot").string()};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    Clock::time_point started_;
    Process process_;
    bool ended_ = false;
    std::string seen_;
};

/// A data directory of its own for one benchmark, removed afterwards.
struct ScratchDataDir {
    explicit ScratchDataDir(const std::string& name) : dir("ropeshot-bench-" + name), path(dir.path()) {}
    testing::TempDir dir;
    std::filesystem::path path;
};

} // namespace rs::bench
