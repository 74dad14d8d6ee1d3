#pragma once
// Push messages over MQTT (libmosquitto). The broker, port, topic, credentials and TLS files come
// from push.json in the data directory (see docs/services.md); nothing is built in. The client runs
// its own network thread, reconnects by itself and calls the handlers on that thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rs::push {

/// Result of the dependency check; only Available lets the client run.
enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,    // push.json is not valid (the log says which field)
    UnavailableMissing,    // no push.json: push messages are off
    UnavailablePermission, // push.json cannot be read
    UnavailableUpdating,
    UnavailableUpdaterequired,
    UnavailableOther, // the MQTT library cannot start
};
/// The enumerator's name, e.g. "UnavailableMissing".
std::string_view StatusName(DependencyStatus);

struct Notification {
    std::string Title;
    std::string Body;
};

struct Message {
    /// The player opened the game from a system notification of this message.
    bool NotificationOpened = false;
    /// The notification part, when the message has one.
    std::optional<Notification> Notification_;
    std::map<std::string, std::string> Data;
};

/// The completion of an asynchronous operation.
class Task {
  public:
    /// Runs f on the thread that completes the task, or at once on this thread if already complete.
    void ContinueWith(std::function<void(DependencyStatus)> f);
    std::optional<DependencyStatus> Result() const;
    /// Completes the task and runs the continuations; later calls are ignored.
    void Complete(DependencyStatus status);

  private:
    mutable std::mutex mutex_;
    std::optional<DependencyStatus> status_;
    std::vector<std::function<void(DependencyStatus)>> continuations_;
};

/// Reads DataDir()/push.json and starts the MQTT library on a background thread.
std::shared_ptr<Task> CheckAndFixDependenciesAsync();

/// The contents of push.json.
struct TlsSettings {
    std::filesystem::path CaFile;   // required with TLS
    std::filesystem::path CertFile; // client certificate, optional (with KeyFile)
    std::filesystem::path KeyFile;
    bool Insecure = false; // skip the host-name check of the broker's certificate
};
struct Settings {
    std::string Host;
    int Port = 1883; // 8883 when TLS is on and no port is given
    std::string Topic;
    /// The MQTT client id; empty: the registration token, so the broker keeps one session per
    /// install.
    std::string ClientId;
    std::string Username;
    std::string Password;
    std::optional<TlsSettings> Tls;
    int Keepalive = 30; // seconds
};
/// Parses a settings file. On failure returns nothing, sets `status` (Missing, Permission or
/// Invalid) and `error` to a message naming the file and the field; it never quotes the values.
/// A file that holds a password is made readable by its owner only.
std::optional<Settings> LoadSettings(const std::filesystem::path& file, DependencyStatus* status,
                                     std::string* error);

class Client {
  public:
    /// The client of the run. The first call sets it up: connects to the broker of push.json,
    /// subscribes to its topic and keeps reconnecting while the broker is away.
    static Client& DefaultInstance();

    /// Called once after the first connection, with the registration token (a handler added later
    /// is called at once). The token identifies this install to the broker; keep it out of logs.
    int AddTokenReceived(std::function<void(const std::string& token)>);
    /// Called for every valid message on the topic, on the network thread.
    int AddMessageReceived(std::function<void(const Message&)>);

    /// How many times the broker has confirmed the subscription (once per connection).
    std::uint64_t Subscriptions() const;

    /// Stops the network thread and disconnects; handlers are dropped and are not called after this
    /// returns. The next DefaultInstance() starts afresh (app exit, tests). Not from a handler.
    static void Shutdown();

    struct State;

  private:
    Client() = default;
    State* state_ = nullptr;
};

/// Reads one message: JSON of at most 64 KiB in UTF-8, such as
/// {"notification": {"title": "...", "body": "..."}, "opened": false, "data": {"k": "v"}}.
/// On failure returns nothing and sets `error` (which never quotes the payload).
std::optional<Message> ParsePayload(std::string_view payload, std::string* error);

/// Largest payload accepted, in bytes.
inline constexpr std::size_t kMaxPayloadBytes = 64 * 1024;

} // namespace rs::push
