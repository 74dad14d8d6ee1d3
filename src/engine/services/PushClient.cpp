// The push client: one MQTT connection on its own network thread, the registration token it
// subscribes with, and the handlers it calls.
#include "engine/services/PushClient.h"

#include "engine/core/Log.h"
#include "engine/services/Paths.h"
#include "engine/services/PushShared.h"

#ifndef __EMSCRIPTEN__
#include <mosquitto.h>
#else
// A page has no TCP socket: the same client speaks MQTT over a WebSocket, through the page's own
// small transport (tools/web/push.js). Everything above the bytes on the wire is shared.
#include <emscripten.h>
struct mosquitto;
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

namespace rs::push {

#ifndef __EMSCRIPTEN__
bool LibraryStarted() {
    static const bool started = [] { return mosquitto_lib_init() == MOSQ_ERR_SUCCESS; }();
    return started;
}
#endif

namespace {

constexpr int kQos = 1;

// ---------------------------------------------------------------------------------------------
// Registration token

bool IsToken(const std::string& text) {
    // Only lower-case hex is accepted, the form NewToken writes.
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::optional<std::string> NewToken() {
    // The kernel's random source (getentropy: the page's crypto source in a browser).
    unsigned char bytes[16];
    if (::getentropy(bytes, sizeof bytes) != 0) {
        return std::nullopt;
    }
    static const char* digits = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token.push_back(digits[b >> 4]);
        token.push_back(digits[b & 15]);
    }
    return token;
}

// The token is created once per install and kept readable by this user only.
std::optional<std::string> LoadOrCreateToken(const std::filesystem::path& file) {
    if (int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); fd >= 0) {
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        struct stat info {};
        if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) {
            ::fchmod(fd, 0600);
        }
        ::close(fd);
        std::string text(buffer, n > 0 ? std::size_t(n) : 0);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
            text.pop_back();
        }
        if (IsToken(text)) {
            return text;
        }
        Log::Error("push: the registration token file " + file.string() +
                   " is not valid; creating a new token");
    }
    const auto token = NewToken();
    if (!token) {
        Log::Error("push: no random source for a registration token");
        return std::nullopt;
    }
    std::filesystem::path temporary = file;
    temporary += ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        const std::string line = *token + "\n";
        ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size()) && ::fsync(fd) == 0;
        ::close(fd);
        ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        Log::Error("push: cannot write the registration token file " + file.string() + ": " +
                   std::strerror(errno));
        return std::nullopt;
    }
    return token;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The client

struct Client::State {
    // Guards all the fields below, which are shared by the game's threads and the network thread.
    // It must be free while handlers run, since a handler may call back into the client.
    mutable std::mutex mutex;
    bool started = false;
    mosquitto* mosq = nullptr;
    Settings settings;
    std::string token;
    // Set at the first successful connection. From then on a newly added token handler is called
    // straight away by AddTokenReceived.
    bool tokenDelivered = false;
    bool connected = false;
    // Limits the log to one line per spell of failed attempts; a successful connection clears it.
    bool reportedConnectProblem = false;
    std::uint64_t subscriptions = 0;
    // Id of the latest subscribe request, used to match the broker's answer. MQTT ids start at 1,
    // so -1 matches none.
    int subscribeMid = -1;
    // Shared by both handler maps and not reset by Shutdown, so an id is not handed out twice.
    int nextHandlerId = 1;
    std::map<int, std::function<void(const std::string&)>> tokenHandlers;
    std::map<int, std::function<void(const Message&)>> messageHandlers;

    std::string Broker() const {
#ifdef __EMSCRIPTEN__
        return WebSocketUrl(settings);
#else
        return settings.Host + ":" + std::to_string(settings.Port);
#endif
    }
};

namespace {

// The library callbacks reach the state through this function, not through their user-data
// argument.
Client::State& ClientState() {
    static auto* state = new Client::State; // never destroyed: the network thread may outlive main()
    return *state;
}

template <typename Handler, typename... Args>
void CallAll(const std::vector<Handler>& handlers, const char* what, const Args&... args) {
    for (const auto& handler : handlers) {
        try {
            handler(args...);
        } catch (const std::exception& e) {
            Log::Error(std::string("push: a ") + what + " handler failed: " + e.what());
        } catch (...) {
            Log::Error(std::string("push: a ") + what + " handler failed");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// What the connection reports. The same for both transports: libmosquitto's callbacks on the
// desktop, the page's WebSocket in a browser; only the bytes on the wire differ.

#ifndef __EMSCRIPTEN__
bool SendSubscribe(Client::State& s, std::string* why) {
    const int rc = mosquitto_subscribe(s.mosq, &s.subscribeMid, s.settings.Topic.c_str(), kQos);
    if (rc != MOSQ_ERR_SUCCESS) *why = mosquitto_strerror(rc);
    return rc == MOSQ_ERR_SUCCESS;
}
#else
EM_JS(int, PageSubscribe, (const char* topic, int qos),
      { return Module.ropeshotPush ? Module.ropeshotPush.subscribe(UTF8ToString(topic), qos) : 0; });
bool SendSubscribe(Client::State& s, std::string* why) {
    s.subscribeMid = PageSubscribe(s.settings.Topic.c_str(), kQos);
    if (s.subscribeMid <= 0) *why = "the connection is closed";
    return s.subscribeMid > 0;
}
#endif

// The broker's answer to a connection: 0 accepted, anything else refused for `refusal`.
void Connected(int rc, const std::string& refusal) {
    Client::State& s = ClientState();
    std::vector<std::function<void(const std::string&)>> tokenHandlers;
    std::string token;
    {
        std::lock_guard lock(s.mutex);
        if (rc != 0) {
            if (!s.reportedConnectProblem) {
                s.reportedConnectProblem = true;
                Log::Error("push: the broker " + s.Broker() + " refused the connection: " + refusal +
                           "; retrying");
            }
            return;
        }
        s.connected = true;
        s.reportedConnectProblem = false;
        Log::Info("push: connected to " + s.Broker());
        if (std::string why; !SendSubscribe(s, &why)) {
            Log::Error("push: cannot subscribe to " + s.settings.Topic + ": " + why);
        }
        if (!s.tokenDelivered) {
            s.tokenDelivered = true;
            token = s.token;
            for (const auto& [id, handler] : s.tokenHandlers)
                tokenHandlers.push_back(handler);
        }
    }
    CallAll(tokenHandlers, "token", token);
}

// The connection ended; `unexpected` unless the client itself closed it.
void Disconnected(bool unexpected) {
    Client::State& s = ClientState();
    std::lock_guard lock(s.mutex);
    const bool wasConnected = s.connected;
    s.connected = false;
    if (unexpected && wasConnected) {
        // The one line of this outage: the attempts that follow are not told again.
        s.reportedConnectProblem = true;
        Log::Error("push: lost the connection to " + s.Broker() + "; reconnecting");
    }
}

void Subscribed(int mid, int count, const int* grantedQos) {
    Client::State& s = ClientState();
    std::lock_guard lock(s.mutex);
    if (mid != s.subscribeMid) {
        return;
    }
    if (count < 1 || grantedQos[0] > 2) { // 0x80: the broker refused the subscription
        Log::Error("push: the broker refused the subscription to " + s.settings.Topic);
        return;
    }
    ++s.subscriptions;
    Log::Info("push: subscribed to " + s.settings.Topic);
}

void Received(std::string_view topic, std::string_view payload) {
    Client::State& s = ClientState();
    std::string error;
    const auto message = ParsePayload(payload, &error);
    if (!message) {
        Log::Error("push: dropped a message on " + std::string(topic) + ": " + error);
        return;
    }
    std::vector<std::function<void(const Message&)>> handlers;
    {
        std::lock_guard lock(s.mutex);
        for (const auto& [id, handler] : s.messageHandlers)
            handlers.push_back(handler);
    }
    CallAll(handlers, "message", *message);
}

// Reads the settings and the token, and says once a run when a password would travel in the
// clear. False (with the reason logged) when push messages cannot run.
bool Prepare(Client::State& s) {
    const auto file = SettingsFile();
    DependencyStatus status{};
    std::string error;
    auto settings = LoadSettings(file, &status, &error);
    if (!settings) {
        Log::Error(error);
        return false;
    }
#ifndef __EMSCRIPTEN__
    if (!LibraryStarted()) {
        Log::Error("push: the MQTT library cannot start");
        return false;
    }
#endif
    auto token = LoadOrCreateToken(paths::DataDir() / "push_token");
    if (!token) {
        return false;
    }
    s.settings = std::move(*settings);
    s.token = std::move(*token);
    if (!s.settings.Password.empty() && !s.settings.Tls) {
        // Said once a run: the client starts again after every shutdown, and the settings
        // the player chose do not change by being repeated.
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true)) {
            Log::Error("push: " + file.string() +
                       " gives a password but no \"tls\": the password is sent to " + s.Broker() +
                       " unencrypted");
        }
    }
    return true;
}

// A persistent session keyed by the client id (the token unless the settings name one): the
// broker keeps messages sent while the game was closed (QoS 1) and hands them over at the next
// start.
const std::string& ClientId(const Client::State& s) {
    return s.settings.ClientId.empty() ? s.token : s.settings.ClientId;
}

#ifndef __EMSCRIPTEN__
void OnConnect(mosquitto*, void*, int rc) {
    Connected(rc, rc == 0 ? "" : mosquitto_connack_string(rc));
}

void OnDisconnect(mosquitto*, void*, int rc) {
    Disconnected(rc != 0);
}

void OnSubscribe(mosquitto*, void*, int mid, int count, const int* grantedQos) {
    Subscribed(mid, count, grantedQos);
}

void OnMessage(mosquitto*, void*, const mosquitto_message* incoming) {
    Received(incoming->topic ? incoming->topic : "",
             std::string_view(static_cast<const char*>(incoming->payload),
                              incoming->payloadlen > 0 ? std::size_t(incoming->payloadlen) : 0));
}

// Sets the client up; on any failure it logs why and stays idle for the run.
void StartLocked(Client::State& s) {
    if (!Prepare(s)) {
        return;
    }
    mosquitto* mosq = mosquitto_new(ClientId(s).c_str(), false, nullptr);
    if (!mosq) {
        Log::Error("push: cannot create the MQTT client");
        return;
    }
    auto failed = [&](const char* what, int rc) {
        Log::Error(std::string("push: ") + what + ": " + mosquitto_strerror(rc));
        mosquitto_destroy(mosq);
    };
    mosquitto_connect_callback_set(mosq, OnConnect);
    mosquitto_disconnect_callback_set(mosq, OnDisconnect);
    mosquitto_subscribe_callback_set(mosq, OnSubscribe);
    mosquitto_message_callback_set(mosq, OnMessage);
    mosquitto_reconnect_delay_set(mosq, 1, 30, true);
    if (!s.settings.Username.empty()) {
        const int rc =
            mosquitto_username_pw_set(mosq, s.settings.Username.c_str(),
                                      s.settings.Password.empty() ? nullptr : s.settings.Password.c_str());
        if (rc != MOSQ_ERR_SUCCESS) return failed("cannot set the user name", rc);
    }
    if (s.settings.Tls) {
        const TlsSettings& tls = *s.settings.Tls;
        auto cstr = [](const std::filesystem::path& p) { return p.empty() ? nullptr : p.c_str(); };
        int rc = mosquitto_tls_set(mosq, cstr(tls.CaFile), nullptr, cstr(tls.CertFile), cstr(tls.KeyFile),
                                   nullptr);
        if (rc != MOSQ_ERR_SUCCESS) return failed("cannot set up TLS", rc);
        rc = mosquitto_tls_insecure_set(mosq, tls.Insecure);
        if (rc != MOSQ_ERR_SUCCESS) return failed("cannot set up TLS", rc);
    }
    if (int rc = mosquitto_loop_start(mosq); rc != MOSQ_ERR_SUCCESS) {
        return failed("cannot start the network thread", rc);
    }
    s.mosq = mosq;
    // When the broker is not there yet the network thread keeps trying; say so once.
    if (int rc =
            mosquitto_connect_async(mosq, s.settings.Host.c_str(), s.settings.Port, s.settings.Keepalive);
        rc != MOSQ_ERR_SUCCESS) {
        s.reportedConnectProblem = true;
        Log::Error("push: cannot reach the broker " + s.Broker() + " (" +
                   (rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc)) + "); retrying");
    }
}
#else
// The page's transport (tools/web/push.js) opens the WebSocket, keeps it alive and opens it again
// after 1 s, doubling up to 30 s, as libmosquitto does on the desktop. The password goes to it
// only to be sent in the connection's first packet.
EM_JS(int, PageConnect,
      (const char* url, const char* clientId, const char* username, const char* password, int keepalive), {
          if (!Module.ropeshotPush) return 0;
          Module.ropeshotPush.connect(UTF8ToString(url), UTF8ToString(clientId),
                                      username ? UTF8ToString(username) : null,
                                      password ? UTF8ToString(password) : null, keepalive);
          return 1;
      });

void StartLocked(Client::State& s) {
    if (!Prepare(s)) {
        return;
    }
    const char* username = s.settings.Username.empty() ? nullptr : s.settings.Username.c_str();
    const char* password = s.settings.Password.empty() ? nullptr : s.settings.Password.c_str();
    if (!PageConnect(s.Broker().c_str(), ClientId(s).c_str(), username, password, s.settings.Keepalive)) {
        Log::Error("push: this page has no WebSocket transport; push messages are off");
    }
}

// The MQTT 3.1.1 refusals, in libmosquitto's words.
std::string Refusal(int rc) {
    switch (rc) {
    case 1:
        return "Connection Refused: unacceptable protocol version";
    case 2:
        return "Connection Refused: identifier rejected";
    case 3:
        return "Connection Refused: broker unavailable";
    case 4:
        return "Connection Refused: bad username or password";
    case 5:
        return "Connection Refused: not authorised";
    }
    return "Connection Refused: unknown reason";
}

EM_JS(void, PageStop, (), {
    if (Module.ropeshotPush) Module.ropeshotPush.stop();
});
#endif

} // namespace

#ifdef __EMSCRIPTEN__
// Called by the page's transport, on the page's one thread.
extern "C" {
EMSCRIPTEN_KEEPALIVE void ropeshot_push_connack(int rc) {
    Connected(rc, rc == 0 ? "" : Refusal(rc));
}
// A socket that closed before the broker answered: the broker cannot be reached (said once until
// a connection is made); one that had been connected is a lost connection.
EMSCRIPTEN_KEEPALIVE void ropeshot_push_closed(int wasConnected) {
    if (wasConnected) {
        return Disconnected(true);
    }
    Client::State& s = ClientState();
    std::lock_guard lock(s.mutex);
    if (!s.reportedConnectProblem) {
        s.reportedConnectProblem = true;
        Log::Error("push: cannot reach the broker " + s.Broker() + "; retrying");
    }
}
EMSCRIPTEN_KEEPALIVE void ropeshot_push_suback(int mid, int grantedQos) {
    Subscribed(mid, 1, &grantedQos);
}
EMSCRIPTEN_KEEPALIVE void ropeshot_push_message(const char* topic, int topicSize, const char* payload,
                                                int payloadSize) {
    Received(std::string_view(topic, std::size_t(std::max(topicSize, 0))),
             std::string_view(payload, std::size_t(std::max(payloadSize, 0))));
}
}
#endif

// Starts the client on the first call and again on the first call after Shutdown. The flag is set
// before the attempt, so a failed start is not repeated on every call.
Client& Client::DefaultInstance() {
    static auto* client = new Client;
    State& s = ClientState();
    client->state_ = &s;
    std::lock_guard lock(s.mutex);
    if (!s.started) {
        s.started = true;
        StartLocked(s);
    }
    return *client;
}

// If the token was already delivered, the handler runs on the calling thread before the id is
// returned; otherwise it runs on the network thread at the first connection. The lock is released
// first, so the handler may use the client.
int Client::AddTokenReceived(std::function<void(const std::string& token)> handler) {
    std::unique_lock lock(state_->mutex);
    const int id = state_->nextHandlerId++;
    state_->tokenHandlers.emplace(id, handler);
    if (state_->tokenDelivered) {
        const std::string token = state_->token;
        lock.unlock();
        CallAll(std::vector{handler}, "token", token);
    }
    return id;
}

// Gets messages from now on only; unlike the token, earlier ones are not repeated. The handler
// runs on the network thread.
int Client::AddMessageReceived(std::function<void(const Message&)> handler) {
    std::lock_guard lock(state_->mutex);
    const int id = state_->nextHandlerId++;
    state_->messageHandlers.emplace(id, std::move(handler));
    return id;
}

std::uint64_t Client::Subscriptions() const {
    std::lock_guard lock(state_->mutex);
    return state_->subscriptions;
}

void Client::Shutdown() {
    State& s = ClientState();
#ifdef __EMSCRIPTEN__
    PageStop();
#endif
    mosquitto* mosq = nullptr;
    {
        std::lock_guard lock(s.mutex);
        mosq = s.mosq;
        s.mosq = nullptr;
    }
    if (mosq) {
#ifndef __EMSCRIPTEN__
        mosquitto_disconnect(mosq);
        mosquitto_loop_stop(mosq, false);
        mosquitto_destroy(mosq);
#endif
    }
    std::lock_guard lock(s.mutex);
    s.started = false;
    s.tokenDelivered = false;
    s.connected = false;
    s.reportedConnectProblem = false;
    s.subscriptions = 0;
    s.token.clear();
    s.settings = {};
    s.tokenHandlers.clear();
    s.messageHandlers.clear();
}

} // namespace rs::push
