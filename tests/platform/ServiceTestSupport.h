#pragma once
// Helpers for the service tests: temporary directories, child processes that are always
// cleaned up, a log capture and waiting for something that another thread or process does.

#include "platform/Log.h"
#include "platform/Paths.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace rs::testing {

/// A fresh directory under the system temporary folder, removed with everything in it.
class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ropeshot-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::abort();
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

/// Uses a temporary data directory for the lifetime of the object.
class ScopedDataDir {
public:
  ScopedDataDir() { paths::SetDataDir(dir_.path()); }
  ~ScopedDataDir() { paths::ClearDataDir(); }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

private:
  TempDir dir_;
};

/// Collects log lines while alive; keeps stderr quiet.
class LogCapture {
public:
  LogCapture() {
    Log::SetQuiet(true);
    id_ = Log::AddSink([this](bool isError, std::string_view line) {
      std::lock_guard lock(mutex_);
      (isError ? errors_ : infos_).emplace_back(line);
    });
  }
  ~LogCapture() {
    Log::RemoveSink(id_);
    Log::SetQuiet(false);
  }
  std::vector<std::string> Errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
  }
  std::vector<std::string> All() const {
    std::lock_guard lock(mutex_);
    auto all = infos_;
    all.insert(all.end(), errors_.begin(), errors_.end());
    return all;
  }
  std::string ErrorText() const {
    std::string text;
    for (const auto& line : Errors()) text += line + "\n";
    return text;
  }

private:
  mutable std::mutex mutex_;
  std::vector<std::string> errors_, infos_;
  int id_ = 0;
};

/// Waits until `done` holds, polling; gives up after `limit` so a broken build fails instead of
/// hanging. Returns whether it held.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

/// The full path of `program` on PATH or in the sbin folders; empty when it is not installed.
inline std::string FindProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
  }
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  path += ":/usr/sbin:/sbin";
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) {
      return dir + "/" + program;
    }
  }
  return {};
}

/// A child process, killed and reaped when the object goes away.
class ChildProcess {
public:
  /// Starts argv[0] (found by FindProgram) with its output to `output`, or to
  /// a pipe readable through ReadLine() when `output` is empty.
  ChildProcess(std::vector<std::string> argv, const std::filesystem::path& output = {}) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (output.empty()) {
      if (::pipe2(pipeFds, O_CLOEXEC) != 0) std::abort();
      posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    }
    posix_spawn_file_actions_adddup2(&actions, output.empty() ? 2 : 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string program = FindProgram(argv[0]);
    const int rc = program.empty() ? ENOENT
                                   : posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    readFd_ = pipeFds[0];
    if (rc != 0) pid_ = -1;
  }
  ~ChildProcess() {
    Kill();
    if (readFd_ >= 0) ::close(readFd_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }

  /// Kills the child (SIGKILL) and reaps it.
  void Kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  /// Waits for the child to end; returns its exit code, or -1 when it did not exit normally.
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  /// One line of the child's output (pipe mode); empty at its end.
  std::string ReadLine() {
    std::string line;
    char c;
    while (readFd_ >= 0 && ::read(readFd_, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }

private:
  pid_t pid_ = -1;
  int readFd_ = -1;
};

/// Runs a program to its end; returns its exit code.
inline int Run(std::vector<std::string> argv, const std::filesystem::path& output) {
  ChildProcess child(std::move(argv), output);
  return child.Started() ? child.Wait() : -1;
}

/// A TCP port on 127.0.0.1 that was free a moment ago.
inline int FreeLocalPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

/// True when something accepts TCP connections on 127.0.0.1:port.
inline bool LocalPortOpen(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(std::uint16_t(port));
  const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return open;
}

inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

inline void WriteFile(const std::filesystem::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), std::streamsize(text.size()));
}

} // namespace rs::testing
