#pragma once
// A real MQTT broker for the push client's tests: `mosquitto` on a free loopback port, with or
// without users.

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rs::testing {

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

    /// Publishes each payload (one line each) as its own message, in order, from one connection.
    int PublishEach(const std::string& topic, const std::vector<std::string>& payloads) {
        const auto file = dir_ / ("payloads" + std::to_string(++published_));
        std::string lines;
        for (const auto& p : payloads)
            lines += p + "\n";
        WriteFile(file, lines);
        return Run(
            {"sh", "-c",
             "exec mosquitto_pub -h 127.0.0.1 -p " + std::to_string(port_) + " -t \"$1\" -q 1 -l < \"$2\"",
             "sh", topic, file.string()},
            dir_ / "pub.log");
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

} // namespace rs::testing
