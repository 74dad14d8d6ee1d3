#pragma once
// Child processes: starting a program (never through a shell), reading what it prints, waiting
// for it or ending it, and running many at once. The program's subcommands fan out to workers with
// it, the tests start brokers and buses with it, and the benchmarks start the game with it.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rs {

/// The full path of `program` on PATH or in the sbin folders (a name with a slash: itself when it
/// can be run); empty when there is none.
std::string FindProgram(const std::string& program);

/// Where a child's standard output or error goes. The child's standard input is /dev/null.
enum class ChildStream {
    Inherit, ///< this process's own
    Null,    ///< /dev/null
    Pipe,    ///< a pipe this process reads (Process::ReadLine and friends); out and err may share it
    File,    ///< appended to SpawnOptions::file (created private)
    Stdout,  ///< (standard error only) wherever standard output goes
};

struct SpawnOptions {
    ChildStream out = ChildStream::Pipe;
    ChildStream err = ChildStream::Inherit;
    std::filesystem::path file;
};

/// How a child ended: its exit code, or the signal that ended it.
struct ProcessExit {
    int code = -1;  ///< -1 when it did not exit by itself (or never started)
    int signal = 0; ///< the signal that ended it, or 0
    bool ok() const { return code == 0; }
};

/// One child process. It never outlives the object: a child still running when the object goes
/// away is killed and reaped.
class Process {
  public:
    /// Starts argv[0] (found by FindProgram) with argv as its arguments.
    explicit Process(std::vector<std::string> argv, const SpawnOptions& options = {});
    /// Takes over a child this process made itself (fork), with the read end of its pipe or -1.
    static Process Adopt(pid_t pid, int readFd);
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    /// One line from the pipe (without its newline); empty at its end.
    std::string ReadLine();
    /// Whatever the pipe has next, appended to `into`; false at its end.
    bool ReadSome(std::string& into);
    /// Everything left in the pipe.
    std::string ReadAll();
    /// The read end of the pipe, or -1.
    int readFd() const { return readFd_; }

    /// Sends `signal` to a child still running.
    void Signal(int signal);
    /// Kills the child (SIGKILL) and reaps it.
    void Kill();
    /// Waits for the child to end.
    ProcessExit Wait();

  private:
    Process() = default;
    void Release();
    pid_t pid_ = -1;
    int readFd_ = -1;
};

/// What a finished child printed on its standard output, and how it ended.
struct ProcessResult {
    ProcessExit exit;
    std::string output;
};

/// Runs argv to its end and collects its standard output; its standard error is this process's.
/// When it cannot start, `output` says why.
ProcessResult RunProcess(const std::vector<std::string>& argv);

/// Runs every command, at most `jobs` at once, each as RunProcess does; the results are in the
/// order of the commands, however the children finish.
std::vector<ProcessResult> RunProcesses(const std::vector<std::vector<std::string>>& commands, int jobs);

} // namespace rs
