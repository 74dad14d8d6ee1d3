#pragma once
// Helpers for the service tests: temporary directories, child processes that are always
// cleaned up, a log capture and waiting for something that another thread or process does.

#include "engine/core/Log.h"
#include "engine/services/Paths.h"

#include <gio/gio.h>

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
#include <map>
#include <memory>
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
        for (const auto& line : Errors())
            text += line + "\n";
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
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipeFds[2] = {-1, -1};
        if (output.empty()) {
            if (::pipe2(pipeFds, O_CLOEXEC) != 0) std::abort();
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                             0600);
        }
        posix_spawn_file_actions_adddup2(&actions, output.empty() ? 2 : 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string program = FindProgram(argv[0]);
        const int rc = program.empty()
                           ? ENOENT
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
        while (readFd_ >= 0 && ::read(readFd_, &c, 1) == 1 && c != '\n')
            line.push_back(c);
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

/// Every line of the log capture that contains `text`.
inline std::size_t CountLines(const std::vector<std::string>& lines, const std::string& text) {
    std::size_t n = 0;
    for (const auto& line : lines)
        n += line.find(text) != std::string::npos;
    return n;
}

// ---------------------------------------------------------------------------------------------
// A real MQTT broker

/// A `mosquitto` broker on a free loopback port, started for one test and killed after it.
/// Check Available() first: the test skips when the broker is not installed.
class MosquittoBroker {
  public:
    /// With `users` (name -> password) the broker refuses anonymous clients.
    explicit MosquittoBroker(std::map<std::string, std::string> users = {}) : users_(std::move(users)) {
        if (!Available()) return;
        port_ = FreeLocalPort();
        std::string config = "listener " + std::to_string(port_) + " 127.0.0.1\npersistence false\n";
        // Started as root the broker would switch to its own user, which cannot read our private
        // temporary folder.
        if (::geteuid() == 0) config += "user root\n";
        if (users_.empty()) {
            config += "allow_anonymous true\n";
        } else {
            const auto passwords = dir_ / "passwords";
            WriteFile(passwords, "");
            for (const auto& [user, password] : users_) {
                Run({"mosquitto_passwd", "-b", passwords.string(), user, password}, dir_ / "passwd.log");
            }
            config += "allow_anonymous false\npassword_file " + passwords.string() + "\n";
        }
        WriteFile(dir_ / "mosquitto.conf", config);
        Start();
    }

    static bool Available() {
        return !FindProgram("mosquitto").empty() && !FindProgram("mosquitto_pub").empty();
    }

    /// (Re)starts the broker on the same port and waits until it accepts connections.
    bool Start() {
        broker_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"mosquitto", "-c", (dir_ / "mosquitto.conf").string()},
            dir_ / "broker.log");
        return WaitFor([&] { return LocalPortOpen(port_); }, std::chrono::seconds(10));
    }
    void Stop() { broker_.reset(); }

    int port() const { return port_; }
    std::string BrokerLog() const { return ReadFile(dir_ / "broker.log"); }

    /// Publishes `payload` (QoS 1) with mosquitto_pub; returns its exit code.
    int Publish(const std::string& topic, const std::string& payload, const std::string& user = {},
                const std::string& password = {}) {
        const auto file = dir_ / ("payload" + std::to_string(++published_));
        WriteFile(file, payload);
        std::vector<std::string> argv{"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port_), "-t",
                                      topic,           "-q", "1",         "-f", file.string()};
        if (!user.empty()) argv.insert(argv.end(), {"-u", user, "-P", password});
        return Run(argv, dir_ / "pub.log");
    }

    /// A push.json body for this broker.
    std::string Settings(const std::string& topic, const std::string& extra = {}) const {
        return R"({"host":"127.0.0.1","port":)" + std::to_string(port_) + R"(,"topic":")" + topic + "\"" +
               extra + "}";
    }

  private:
    std::map<std::string, std::string> users_;
    TempDir dir_;
    int port_ = 0;
    int published_ = 0;
    std::unique_ptr<ChildProcess> broker_;
};

// ---------------------------------------------------------------------------------------------
// A private D-Bus session with a mock notification service

/// One Notify call as the notification service received it.
struct NotifyCall {
    std::string appName, appIcon, summary, body;
    std::vector<std::string> actions;
    std::map<std::string, std::string> hints; // each value printed as GVariant text ("byte 0x01", "'x'")
    int expireTimeout = 0;
};

/// A private session bus for this test process. libnotify and GDBus keep their session connection
/// for the whole process, so the bus is started once and lives until the process ends; the
/// notification service on it comes and goes per test (NotificationServer).
class SessionBus {
  public:
    static SessionBus& Get() {
        static SessionBus bus;
        return bus;
    }
    static bool Available() { return !FindProgram("dbus-daemon").empty() && !Python().empty(); }

    /// A python3 that has python-dbusmock; empty when there is none.
    static const std::string& Python() {
        static const std::string python = [] {
            for (const char* candidate : {"/usr/bin/python3", "python3"}) {
                if (!FindProgram(candidate).empty() &&
                    Run({candidate, "-c", "import dbusmock"}, "/dev/null") == 0) {
                    return std::string(candidate);
                }
            }
            return std::string();
        }();
        return python;
    }

    bool running() const { return connection_ != nullptr; }
    GDBusConnection* connection() const { return connection_; }

    bool NameHasOwner(const std::string& name) const {
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr, nullptr);
        if (!reply) return false;
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned;
    }

  private:
    SessionBus() {
        if (!Available()) return;
        // No service directories: nothing on this bus is started on demand, so a test without the
        // mock really has no notification service.
        WriteFile(dir_ / "bus.conf",
                  R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=)" +
                      dir_.path().string() + R"(</listen>
<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*" eavesdrop="true"/>
<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>)");
        daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "dbus-daemon", "--config-file=" + (dir_ / "bus.conf").string(), "--print-address", "--nofork"});
        const std::string address = daemon_->ReadLine();
        if (address.empty()) return;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (connection_) g_dbus_connection_set_exit_on_close(connection_, FALSE);
    }
    ~SessionBus() {
        if (connection_) g_object_unref(connection_);
    }

    TempDir dir_;
    std::unique_ptr<ChildProcess> daemon_;
    GDBusConnection* connection_ = nullptr;
};

/// python-dbusmock's notification daemon on the private session bus, for one test.
class NotificationServer {
  public:
    NotificationServer() {
        SessionBus& bus = SessionBus::Get();
        if (!bus.running()) return;
        mock_ =
            std::make_unique<ChildProcess>(std::vector<std::string>{SessionBus::Python(), "-m", "dbusmock",
                                                                    "--template", "notification_daemon"},
                                           dir_ / "dbusmock.log");
        ready_ = WaitFor([&] { return bus.NameHasOwner("org.freedesktop.Notifications"); },
                         std::chrono::seconds(15));
    }
    ~NotificationServer() {
        mock_.reset();
        // The name must be gone before the next test looks for it.
        if (ready_)
            WaitFor([] { return !SessionBus::Get().NameHasOwner("org.freedesktop.Notifications"); },
                    std::chrono::seconds(5));
    }
    /// Empty when the server runs; otherwise why it does not.
    std::string Problem() const {
        if (!SessionBus::Available()) return "dbus-daemon or python3-dbusmock is not installed";
        if (!SessionBus::Get().running()) return "the private session bus did not start";
        if (!ready_) return "the mock notification service did not start: " + ReadFile(dir_ / "dbusmock.log");
        return {};
    }

    /// Every Notify call so far, oldest first.
    std::vector<NotifyCall> Calls() const {
        std::vector<NotifyCall> calls;
        GVariant* reply = g_dbus_connection_call_sync(
            SessionBus::Get().connection(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.DBus.Mock", "GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!reply) return calls;
        GVariant* list = g_variant_get_child_value(reply, 0);
        for (gsize i = 0; i < g_variant_n_children(list); ++i) {
            GVariant* call = g_variant_get_child_value(list, i);
            const gchar* method = nullptr;
            GVariant* args = nullptr;
            guint64 stamp = 0;
            g_variant_get(call, "(t&s@av)", &stamp, &method, &args);
            if (std::string(method) == "Notify" && g_variant_n_children(args) == 8) {
                auto arg = [&](gsize k) {
                    GVariant* boxed = g_variant_get_child_value(args, k);
                    GVariant* value = g_variant_get_variant(boxed);
                    g_variant_unref(boxed);
                    return value;
                };
                auto text = [&](gsize k) {
                    GVariant* v = arg(k);
                    std::string out = g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)
                                          ? g_variant_get_string(v, nullptr)
                                          : "";
                    g_variant_unref(v);
                    return out;
                };
                NotifyCall c;
                c.appName = text(0);
                c.appIcon = text(2);
                c.summary = text(3);
                c.body = text(4);
                GVariant* actions = arg(5);
                for (gsize a = 0; a < g_variant_n_children(actions); ++a) {
                    GVariant* action = g_variant_get_child_value(actions, a);
                    c.actions.emplace_back(g_variant_get_string(action, nullptr));
                    g_variant_unref(action);
                }
                g_variant_unref(actions);
                GVariant* hints = arg(6);
                for (gsize h = 0; h < g_variant_n_children(hints); ++h) {
                    const gchar* key = nullptr;
                    GVariant* value = nullptr;
                    g_variant_get_child(hints, h, "{&sv}", &key, &value);
                    gchar* printed = g_variant_print(value, TRUE);
                    c.hints[key] = printed;
                    g_free(printed);
                    g_variant_unref(value);
                }
                g_variant_unref(hints);
                GVariant* timeout = arg(7);
                c.expireTimeout = g_variant_get_int32(timeout);
                g_variant_unref(timeout);
                calls.push_back(std::move(c));
            }
            g_variant_unref(args);
            g_variant_unref(call);
        }
        g_variant_unref(list);
        g_variant_unref(reply);
        return calls;
    }

  private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> mock_;
    bool ready_ = false;
};

} // namespace rs::testing
