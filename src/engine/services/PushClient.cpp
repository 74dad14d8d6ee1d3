/*
 * Receives push messages as JSON over MQTT and hands them, with a per-install registration token,
 * to the handlers the game adds. Startup reads and checks push.json, loads or creates the token,
 * then starts the MQTT library's network thread, whose callbacks parse payloads and call the
 * handlers. The client's shared state sits behind one mutex, and handlers are called with that
 * mutex released. A dependency check on its own thread tests the same settings and completes a
 * Task. Shutdown stops the network thread and clears the state, so the next DefaultInstance call
 * starts afresh and handlers must be added again.
 */
#include "engine/services/PushClient.h"

#include "engine/core/Log.h"
#include "engine/services/Paths.h"

#ifndef __EMSCRIPTEN__
#include <mosquitto.h>
#else
// A page has no TCP socket, so the web build has no MQTT library; the client stays idle.
struct mosquitto;
#endif
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace rs::push {
namespace {

using nlohmann::json;

// QoS 1 means at least once: the broker may deliver a message again after a lost acknowledgement,
// so a handler can see the same message twice.
[[maybe_unused]] constexpr int kQos = 1; // unused where the client is left out (web)
// 32 open levels still pass; the 33rd gets the message refused.
constexpr int kMaxNesting = 32;

// ---------------------------------------------------------------------------------------------
// Payloads

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// Returns the offset of the first bad byte, or npos.
std::size_t FindInvalidUtf8(std::string_view text) {
    // The bytes are read as unsigned because the range checks below would fail for bytes from 0x80
    // up where char is signed.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        // Only the second byte's range depends on the lead byte; later bytes always use 0x80 to
        // 0xBF.
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        // C0 and C1 are left out because they could only encode values below 0x80, which fit in
        // one byte. They end in the final else, as does a continuation byte found where a
        // character should start.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // E0 followed by less than A0 would be an overlong form of a value below U+0800. ED
            // followed by more than 9F would encode a surrogate: ED A0 80 is U+D800.
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            // F0 90 80 80 is U+10000, the smallest value that needs four bytes, and F4 8F BF BF is
            // U+10FFFF, the largest allowed.
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        // This must come before the reads of s[i + 1] and beyond. With E2 82 at the end of the
        // text, length is 3 but two bytes remain, so the offset of E2 is returned.
        if (i + length > n) {
            return i;
        }
        // For a bad later byte the offset returned is still that of the character's lead byte.
        if (s[i + 1] < low || s[i + 1] > high) {
            return i;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) {
                return i;
            }
        }
        i += length;
    }
    return std::string_view::npos;
}

// Deepest nesting of arrays and objects outside strings; stops counting past the limit.
int NestingDepth(std::string_view text) {
    // A plain scan that needs no valid JSON, so it can run before the parser builds anything. For
    // {"a":[1]} depth goes 1, 2, 1, 0 and the result is 2.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        // Brackets inside strings are text and must not count. The escaped flag covers one
        // character, so \" does not end a string, while in "\\" the second backslash is used up
        // and the quote after it does.
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
            if (deepest > kMaxNesting) {
                return deepest;
            }
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

// Absent and null both count as success and leave out unchanged; false means the field is there
// with another type.
bool ReadText(const json& object, const char* field, std::string& out) {
    const auto it = object.find(field);
    if (it == object.end() || it->is_null()) {
        return true;
    }
    if (!it->is_string()) {
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Settings

std::string Where(const std::filesystem::path& file) {
    return "push settings " + file.string();
}

// Line and column of a byte offset, for parse errors that must not echo the text.
std::string Position(std::string_view text, std::size_t byte) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// access alone would also accept a directory, so the file type is checked as well.
bool CheckReadableFile(const std::filesystem::path& file) {
    return ::access(file.c_str(), R_OK) == 0 && std::filesystem::is_regular_file(file);
}

// A password in the settings file must not be readable by other users of the machine.
void KeepPrivate(const std::filesystem::path& file) {
    // 077 covers the group and other permission bits. A mode of 0644 has some of them set and
    // becomes 0600; a file at 0600 is left as it is, with no log line.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || (info.st_mode & 077) == 0) {
        return;
    }
    if (::chmod(file.c_str(), info.st_mode & 0700) == 0) {
        Log::Info(Where(file) + " holds a password; made it readable by its owner only");
    } else {
        Log::Error(Where(file) + " holds a password and is readable by other users; cannot change that: " +
                   std::strerror(errno));
    }
}

#ifndef __EMSCRIPTEN__
// The static is initialised once even when the dependency check's thread and the client's start
// arrive together; the second waits for the first. A failure is remembered too, so the library
// start is not tried again in this process.
bool LibraryStarted() {
    static const bool started = [] { return mosquitto_lib_init() == MOSQ_ERR_SUCCESS; }();
    return started;
}
#endif

// ---------------------------------------------------------------------------------------------
// Registration token

bool IsToken(const std::string& text) {
    // Only lower-case hex is accepted, the form NewToken writes.
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// 16 random bytes become 32 hex digits, high half first: 0x3f gives "3f". Returns nullopt when the
// system cannot supply random bytes.
std::optional<std::string> NewToken() {
    unsigned char bytes[16];
    std::size_t got = 0;
    // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop goes
    // on from where it stopped.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        got += std::size_t(n);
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
[[maybe_unused]] std::optional<std::string> LoadOrCreateToken(const std::filesystem::path& file) {
    // O_NOFOLLOW makes the open fail on a symbolic link. A failed open, for whatever reason, falls
    // through to creating a new token.
    if (int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); fd >= 0) {
        // A valid file holds 33 bytes, the token and a newline, so one read into 64 bytes is
        // enough.
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        struct stat info {};
        if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) {
            ::fchmod(fd, 0600);
        }
        ::close(fd);
        // A failed read gives an empty text, which IsToken refuses, so the file is then replaced.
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
    // The token is written to a second file and renamed over the real name, so a reader finds
    // either the old file or the complete new one, never half a token.
    std::filesystem::path temporary = file;
    temporary += ".new";
    ::unlink(temporary.c_str());
    // O_EXCL insists on making the file itself, which is why a leftover from an earlier run is
    // removed first. Mode 0600 applies from creation, so there is no moment when others could open
    // it.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        const std::string line = *token + "\n";
        // The data is synced before the rename; the other order could leave the final name
        // pointing at an empty file after a power cut.
        ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size()) && ::fsync(fd) == 0;
        ::close(fd);
        ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        Log::Error("push: cannot write the registration token file " + file.string() + ": " +
                   std::strerror(errno));
        // The new token is not used when it could not be stored, because the next start would then
        // come up with a different one.
        return std::nullopt;
    }
    return token;
}

} // namespace

// ---------------------------------------------------------------------------------------------

std::string_view StatusName(DependencyStatus status) {
    switch (status) {
    case DependencyStatus::Available:
        return "Available";
    case DependencyStatus::UnavailableDisabled:
        return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid:
        return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing:
        return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission:
        return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdating:
        return "UnavailableUpdating";
    case DependencyStatus::UnavailableUpdaterequired:
        return "UnavailableUpdaterequired";
    case DependencyStatus::UnavailableOther:
        return "UnavailableOther";
    }
    // Reached only for a value outside the enumerators. The returned views point at string
    // literals, so they stay valid for the whole run.
    return "UnavailableOther";
}

// Runs f at once on the calling thread when the status is already known; otherwise f is kept and
// runs on the thread that calls Complete. The lock is released before f runs, so f may use this
// task again.
void Task::ContinueWith(std::function<void(DependencyStatus)> f) {
    std::unique_lock lock(mutex_);
    if (status_) {
        const DependencyStatus status = *status_;
        lock.unlock();
        f(status);
        return;
    }
    continuations_.push_back(std::move(f));
}

// Does not wait: nullopt means the task is not complete yet.
std::optional<DependencyStatus> Task::Result() const {
    std::lock_guard lock(mutex_);
    return status_;
}

// The first status wins and later calls do nothing. Setting the status and taking the list happen
// under one lock, so a continuation added at the same moment is either in the list taken here or
// sees the status itself, and runs once either way.
void Task::Complete(DependencyStatus status) {
    std::vector<std::function<void(DependencyStatus)>> continuations;
    {
        std::lock_guard lock(mutex_);
        if (status_) {
            return;
        }
        status_ = status;
        continuations.swap(continuations_);
    }
    for (auto& f : continuations) {
        f(status);
    }
}

// The cheap checks on size, encoding and nesting come first, so the parser only sees text within
// those limits. Top-level fields that are absent or null keep their defaults and unknown ones are
// ignored, so {} is a valid message. On failure the result is nullopt and the reason goes to
// error, which may be null.
std::optional<Message> ParsePayload(std::string_view payload, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<Message> {
        if (error) {
            *error = std::move(why);
        }
        return std::nullopt;
    };
    if (payload.size() > kMaxPayloadBytes) {
        return fail("message of " + std::to_string(payload.size()) + " bytes is over the " +
                    std::to_string(kMaxPayloadBytes) + "-byte limit");
    }
    if (const std::size_t bad = FindInvalidUtf8(payload); bad != std::string_view::npos) {
        return fail("message is not valid UTF-8 (byte " + std::to_string(bad) + ")");
    }
    if (NestingDepth(payload) > kMaxNesting) {
        return fail("message nests deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    json document;
    try {
        // The parser counts bytes from 1 and Position takes an offset from 0, hence the minus one;
        // the test for 0 keeps the unsigned value from wrapping. parse_error must be caught before
        // its base class, or the position would be lost.
        document = json::parse(payload);
    } catch (const json::parse_error& e) {
        return fail("message is not valid JSON (" + Position(payload, e.byte ? e.byte - 1 : 0) + ")");
    } catch (const json::exception&) {
        // A number too large for a double (1e400) is reported as out of range, not as a parse error.
        return fail("message is not valid JSON (a number is out of range)");
    }
    if (!document.is_object()) {
        return fail("message is not a JSON object");
    }
    Message message;
    if (const auto it = document.find("opened"); it != document.end() && !it->is_null()) {
        if (!it->is_boolean()) {
            return fail("\"opened\" must be true or false");
        }
        message.NotificationOpened = it->get<bool>();
    }
    if (const auto it = document.find("notification"); it != document.end() && !it->is_null()) {
        if (!it->is_object()) {
            return fail("\"notification\" must be an object");
        }
        Notification notification;
        if (!ReadText(*it, "title", notification.Title)) {
            return fail("\"notification.title\" must be text");
        }
        if (!ReadText(*it, "body", notification.Body)) {
            return fail("\"notification.body\" must be text");
        }
        message.Notification_ = std::move(notification);
    }
    if (const auto it = document.find("data"); it != document.end() && !it->is_null()) {
        if (!it->is_object()) {
            return fail("\"data\" must be an object");
        }
        for (const auto& [key, value] : it->items()) {
            // Null is refused here, unlike for the fields above: {"data":{"a":null}} drops the
            // whole message.
            if (!value.is_string()) {
                return fail("every value in \"data\" must be text");
            }
            message.Data.emplace(key, value.get<std::string>());
        }
    }
    return message;
}

// Returns the settings only if the whole file is valid. On failure status tells the kinds apart:
// not there, not readable, or wrong content. On success status and error are left untouched, so
// the caller sets the good value beforehand. Both pointers may be null.
std::optional<Settings> LoadSettings(const std::filesystem::path& file, DependencyStatus* status,
                                     std::string* error) {
    auto fail = [&](DependencyStatus why, std::string text) -> std::optional<Settings> {
        if (status) *status = why;
        if (error) *error = Where(file) + text;
        return std::nullopt;
    };
    auto invalid = [&](std::string text) { return fail(DependencyStatus::UnavailableInvalid, ": " + text); };

    std::error_code ec;
    // With an error code, exists returns false instead of throwing, so a path that cannot be
    // examined is also reported as not found.
    if (!std::filesystem::exists(file, ec)) {
        return fail(DependencyStatus::UnavailableMissing, " not found; push messages are off");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return fail(DependencyStatus::UnavailablePermission,
                    std::string(" cannot be read: ") + std::strerror(errno));
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();

    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& e) {
        return invalid("not valid JSON (" + Position(text, e.byte ? e.byte - 1 : 0) + ")");
    } catch (const json::exception&) {
        return invalid("not valid JSON (a number is out of range)");
    }
    if (!document.is_object()) {
        return invalid("must be a JSON object");
    }
    // Unknown names are refused so that a misspelt one, such as "keep_alive", is reported and does
    // not silently leave the default in force.
    for (const auto& [key, value] : document.items()) {
        static const std::vector<std::string> known{"host",     "port",     "topic", "client_id",
                                                    "username", "password", "tls",   "keepalive"};
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            return invalid("unknown field \"" + key + "\"");
        }
    }

    Settings settings;
    // Returns the error text, or nullopt when all is well. An absent optional field leaves out
    // unchanged, but null is refused as not being text. path is the name shown in the message,
    // such as "tls.ca_file".
    auto text_field = [&](const json& object, const char* name, std::string& out, bool required,
                          const std::string& path) -> std::optional<std::string> {
        const auto it = object.find(name);
        if (it == object.end()) {
            if (required) return "\"" + path + "\" is missing";
            return std::nullopt;
        }
        if (!it->is_string() || (required && it->get<std::string>().empty())) {
            return "\"" + path + "\" must be " + (required ? "non-empty " : "") + "text";
        }
        out = it->get<std::string>();
        return std::nullopt;
    };
    // The range is checked on the 64-bit value before narrowing: 4294967297 cast to int first
    // would usually become 1 and pass as a port. 8883.0 is refused because the parser stores it as
    // a floating-point number.
    auto int_field = [&](const char* name, int& out, int low, int high) -> std::optional<std::string> {
        const auto it = document.find(name);
        if (it == document.end()) return std::nullopt;
        if (!it->is_number_integer() || it->get<std::int64_t>() < low || it->get<std::int64_t>() > high) {
            return "\"" + std::string(name) + "\" must be a whole number from " + std::to_string(low) +
                   " to " + std::to_string(high);
        }
        out = int(it->get<std::int64_t>());
        return std::nullopt;
    };

    if (auto e = text_field(document, "host", settings.Host, true, "host")) return invalid(*e);
    if (auto e = text_field(document, "topic", settings.Topic, true, "topic")) return invalid(*e);
#ifndef __EMSCRIPTEN__
    // Wildcards are allowed but must be well placed: "news/#" passes and "news/#/x" does not.
    if (mosquitto_sub_topic_check(settings.Topic.c_str()) != MOSQ_ERR_SUCCESS) {
        return invalid("\"topic\" is not a valid MQTT topic filter");
    }
#endif
    if (auto e = text_field(document, "client_id", settings.ClientId, false, "client_id")) return invalid(*e);
    // The limit counts bytes, not characters. An empty or absent id is fine; StartLocked then uses
    // the token.
    if (settings.ClientId.size() > 256 || FindInvalidUtf8(settings.ClientId) != std::string_view::npos) {
        return invalid("\"client_id\" must be UTF-8 text of at most 256 bytes");
    }
    if (auto e = text_field(document, "username", settings.Username, false, "username")) return invalid(*e);
    if (auto e = text_field(document, "password", settings.Password, false, "password")) return invalid(*e);
    // MQTT 3.1.1 does not allow a password without a user name.
    if (!settings.Password.empty() && settings.Username.empty()) {
        return invalid("\"password\" needs a \"username\"");
    }
    if (auto e = int_field("keepalive", settings.Keepalive, 5, 65535)) return invalid(*e);

    if (const auto it = document.find("tls"); it != document.end() && !it->is_null()) {
        if (!it->is_object()) {
            return invalid("\"tls\" must be an object");
        }
        for (const auto& [key, value] : it->items()) {
            if (key != "ca_file" && key != "cert_file" && key != "key_file" && key != "insecure") {
                return invalid("unknown field \"tls." + key + "\"");
            }
        }
        TlsSettings tls;
        std::string ca, cert, key;
        if (auto e = text_field(*it, "ca_file", ca, true, "tls.ca_file")) return invalid(*e);
        if (auto e = text_field(*it, "cert_file", cert, false, "tls.cert_file")) return invalid(*e);
        if (auto e = text_field(*it, "key_file", key, false, "tls.key_file")) return invalid(*e);
        // True when exactly one of the two is given; both or neither is fine.
        if (cert.empty() != key.empty()) {
            return invalid("\"tls.cert_file\" and \"tls.key_file\" go together");
        }
        if (const auto insecure = it->find("insecure"); insecure != it->end()) {
            if (!insecure->is_boolean()) {
                return invalid("\"tls.insecure\" must be true or false");
            }
            tls.Insecure = insecure->get<bool>();
        }
        // Relative file names are read from the settings file's folder.
        const auto base = file.parent_path();
        auto resolve = [&](const std::string& name) {
            // An absolute name replaces the base: with conf/push.json, "ca.pem" becomes
            // conf/ca.pem and "/etc/ca.pem" stays. An empty name must stay empty, as joining it
            // would give "conf/", which the check below would refuse.
            return name.empty() ? std::filesystem::path() : base / std::filesystem::path(name);
        };
        tls.CaFile = resolve(ca);
        tls.CertFile = resolve(cert);
        tls.KeyFile = resolve(key);
        for (const auto& [field, path] :
             {std::pair{"tls.ca_file", tls.CaFile}, std::pair{"tls.cert_file", tls.CertFile},
              std::pair{"tls.key_file", tls.KeyFile}}) {
            if (!path.empty() && !CheckReadableFile(path)) {
                return invalid("\"" + std::string(field) + "\" names " + path.string() +
                               ", which cannot be read");
            }
        }
        settings.Tls = std::move(tls);
        // 8883 is the usual port for MQTT over TLS. It is set before "port" is read, so a port
        // given in the file still wins and an absent one leaves this default.
        settings.Port = 8883;
    }
    if (auto e = int_field("port", settings.Port, 1, 65535)) return invalid(*e);
    // Done last, so the permissions of a file that failed a check are not touched.
    if (!settings.Password.empty()) {
        KeepPrivate(file);
    }
    return settings;
}

// The caller gets the task at once and the result comes later. The thread holds its own reference,
// so the task lives until the check is done even if the caller drops it.
std::shared_ptr<Task> CheckAndFixDependenciesAsync() {
    auto task = std::make_shared<Task>();
#ifdef __EMSCRIPTEN__
    // Push messages are left out of the web build: the check never completes, so nothing waits
    // on it and nothing reports a failure, and no thread is started.
    Log::Info("push: push messages are not available in the web build (a page cannot open a TCP socket)");
    return task;
#else
    const std::filesystem::path file = paths::DataDir() / "push.json";
    std::thread([task, file] {
        // LoadSettings writes the status only on failure, so this value stands when the settings
        // are good. The settings themselves are not kept; the client loads the file again when it
        // starts.
        DependencyStatus status = DependencyStatus::Available;
        std::string error;
        if (!LoadSettings(file, &status, &error)) {
            // Having no settings file is the normal way to leave push messages off, so it is
            // logged as information and not as an error.
            if (status == DependencyStatus::UnavailableMissing) {
                Log::Info(error);
            } else {
                Log::Error(error);
            }
        } else if (!LibraryStarted()) {
            status = DependencyStatus::UnavailableOther;
            Log::Error("push: the MQTT library cannot start");
        }
        task->Complete(status);
    }).detach();
    return task;
#endif
}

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

    std::string Broker() const { return settings.Host + ":" + std::to_string(settings.Port); }
};

namespace {

// The library callbacks reach the state through this function, not through their user-data
// argument.
Client::State& ClientState() {
    static auto* state = new Client::State; // never destroyed: the network thread may outlive main()
    return *state;
}

// Call with the state's mutex released, on a copy of the handlers. Exceptions stop here: one
// failing handler does not keep the rest from being called, and nothing is thrown through the C
// library that runs the callbacks.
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

#ifndef __EMSCRIPTEN__
// Runs on the network thread for each answer to a connection attempt, reconnections included. It
// collects what the token handlers need under the lock and calls them after releasing it.
void OnConnect(mosquitto* mosq, void*, int rc) {
    Client::State& s = ClientState();
    std::vector<std::function<void(const std::string&)>> tokenHandlers;
    std::string token;
    {
        std::lock_guard lock(s.mutex);
        if (rc != 0) {
            if (!s.reportedConnectProblem) {
                s.reportedConnectProblem = true;
                Log::Error("push: the broker " + s.Broker() +
                           " refused the connection: " + mosquitto_connack_string(rc) + "; retrying");
            }
            return;
        }
        s.connected = true;
        s.reportedConnectProblem = false;
        Log::Info("push: connected to " + s.Broker());
        // Repeated at every connection, so the subscription is there even if the broker has
        // dropped the session. The lock is held until the request id is stored, so OnSubscribe
        // cannot compare against an old one.
        const int sub = mosquitto_subscribe(mosq, &s.subscribeMid, s.settings.Topic.c_str(), kQos);
        if (sub != MOSQ_ERR_SUCCESS) {
            Log::Error("push: cannot subscribe to " + s.settings.Topic + ": " + mosquitto_strerror(sub));
        }
        // The flag and the copy of the handlers change under one lock. A handler added before this
        // point is in the copy, and one added later sees the flag in AddTokenReceived, so each
        // gets the token once.
        if (!s.tokenDelivered) {
            s.tokenDelivered = true;
            token = s.token;
            for (const auto& [id, handler] : s.tokenHandlers)
                tokenHandlers.push_back(handler);
        }
    }
    CallAll(tokenHandlers, "token", token);
}

// A result of 0 means the game asked for the disconnect. Otherwise only the end of a working
// connection is logged, not each failed retry after it.
void OnDisconnect(mosquitto*, void*, int rc) {
    Client::State& s = ClientState();
    std::lock_guard lock(s.mutex);
    const bool wasConnected = s.connected;
    s.connected = false;
    if (rc != 0 && wasConnected) {
        Log::Error("push: lost the connection to " + s.Broker() + "; reconnecting");
    }
}

void OnSubscribe(mosquitto*, void*, int mid, int count, const int* grantedQos) {
    Client::State& s = ClientState();
    std::lock_guard lock(s.mutex);
    if (mid != s.subscribeMid) {
        return;
    }
    // One topic is requested at a time, so the first entry is the answer to it.
    if (count < 1 || grantedQos[0] > 2) { // 0x80: the broker refused the subscription
        Log::Error("push: the broker refused the subscription to " + s.settings.Topic);
        return;
    }
    // Counts confirmed subscriptions, not topics: after one reconnection it is normally 2.
    ++s.subscriptions;
    Log::Info("push: subscribed to " + s.settings.Topic);
}

void OnMessage(mosquitto*, void*, const mosquitto_message* incoming) {
    Client::State& s = ClientState();
    // The payload belongs to the library and is only valid during this callback; ParsePayload
    // copies out the text it keeps. An empty payload is not valid JSON, so it is dropped with an
    // error line.
    const std::string_view payload(static_cast<const char*>(incoming->payload),
                                   incoming->payloadlen > 0 ? std::size_t(incoming->payloadlen) : 0);
    std::string error;
    const auto message = ParsePayload(payload, &error);
    if (!message) {
        Log::Error("push: dropped a message on " + std::string(incoming->topic ? incoming->topic : "") +
                   ": " + error);
        return;
    }
    // The handlers are copied under the lock and called without it, so one may add another
    // handler; the new one first sees the next message.
    std::vector<std::function<void(const Message&)>> handlers;
    {
        std::lock_guard lock(s.mutex);
        for (const auto& [id, handler] : s.messageHandlers)
            handlers.push_back(handler);
    }
    CallAll(handlers, "message", *message);
}

// Sets the client up; on any failure it logs why and stays idle for the run.
void StartLocked(Client::State& s) {
    // The caller holds s.mutex. Callbacks from the network thread started below wait for it, so
    // they do not see a half-filled state.
    const auto file = paths::DataDir() / "push.json";
    DependencyStatus status{};
    std::string error;
    auto settings = LoadSettings(file, &status, &error);
    if (!settings) {
        Log::Error(error);
        return;
    }
    if (!LibraryStarted()) {
        Log::Error("push: the MQTT library cannot start");
        return;
    }
    auto token = LoadOrCreateToken(paths::DataDir() / "push_token");
    if (!token) {
        return;
    }
    s.settings = std::move(*settings);
    s.token = std::move(*token);
    // A persistent session keyed by the client id (the token unless the settings name one): the
    // broker keeps messages sent while the game was closed (QoS 1) and hands them over at the next
    // start.
    const std::string& clientId = s.settings.ClientId.empty() ? s.token : s.settings.ClientId;
    // The false asks the broker not to start with a clean session, which is what keeps the queued
    // messages.
    mosquitto* mosq = mosquitto_new(clientId.c_str(), false, nullptr);
    if (!mosq) {
        Log::Error("push: cannot create the MQTT client");
        return;
    }
    // For failures before the network thread runs: s.mosq is not set yet, so Shutdown would not
    // find the client and it must be destroyed here.
    auto failed = [&](const char* what, int rc) {
        Log::Error(std::string("push: ") + what + ": " + mosquitto_strerror(rc));
        mosquitto_destroy(mosq);
    };
    // The callbacks are set before the thread starts so that no event can arrive without one.
    mosquitto_connect_callback_set(mosq, OnConnect);
    mosquitto_disconnect_callback_set(mosq, OnDisconnect);
    mosquitto_subscribe_callback_set(mosq, OnSubscribe);
    mosquitto_message_callback_set(mosq, OnMessage);
    // Waits between attempts grow from 1 up to 30 seconds, so a broker that is down is not called
    // constantly.
    mosquitto_reconnect_delay_set(mosq, 1, 30, true);
    if (!s.settings.Username.empty()) {
        const int rc =
            mosquitto_username_pw_set(mosq, s.settings.Username.c_str(),
                                      s.settings.Password.empty() ? nullptr : s.settings.Password.c_str());
        if (rc != MOSQ_ERR_SUCCESS) return failed("cannot set the user name", rc);
    }
    if (s.settings.Tls) {
        const TlsSettings& tls = *s.settings.Tls;
        // The library takes null for a file that is not given. The pointers refer to the paths in
        // s.settings, which outlive the call.
        auto cstr = [](const std::filesystem::path& p) { return p.empty() ? nullptr : p.c_str(); };
        int rc = mosquitto_tls_set(mosq, cstr(tls.CaFile), nullptr, cstr(tls.CertFile), cstr(tls.KeyFile),
                                   nullptr);
        if (rc != MOSQ_ERR_SUCCESS) return failed("cannot set up TLS", rc);
        // True turns off the check that the certificate's name matches the host.
        rc = mosquitto_tls_insecure_set(mosq, tls.Insecure);
        if (rc != MOSQ_ERR_SUCCESS) return failed("cannot set up TLS", rc);
    }
    if (int rc = mosquitto_loop_start(mosq); rc != MOSQ_ERR_SUCCESS) {
        return failed("cannot start the network thread", rc);
    }
    // Set only once the thread runs, so a client found by Shutdown always has a thread to stop. It
    // stays set if the connection attempt below fails, because the thread goes on retrying.
    s.mosq = mosq;
    // When the broker is not there yet the network thread keeps trying; say so once.
    if (int rc =
            mosquitto_connect_async(mosq, s.settings.Host.c_str(), s.settings.Port, s.settings.Keepalive);
        rc != MOSQ_ERR_SUCCESS) {
        // Keeps OnConnect from logging a second problem before the first success.
        s.reportedConnectProblem = true;
        Log::Error("push: cannot reach the broker " + s.Broker() + " (" +
                   (rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc)) + "); retrying");
    }
}
#else
// The web build leaves s.mosq null, so handlers can be added but are not called.
void StartLocked(Client::State&) {}
#endif

} // namespace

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
    mosquitto* mosq = nullptr;
    {
        // Taking the pointer and clearing it under the lock means that of two simultaneous calls
        // only one stops the client.
        std::lock_guard lock(s.mutex);
        mosq = s.mosq;
        s.mosq = nullptr;
    }
    if (mosq) {
#ifndef __EMSCRIPTEN__
        // The order matters: without force, loop_stop waits for the network thread, which ends
        // only after a disconnect, and destroy must not run while the thread does. The mutex is
        // free here because OnDisconnect and the other callbacks take it, and waiting for the
        // thread while holding it would deadlock.
        mosquitto_disconnect(mosq);
        mosquitto_loop_stop(mosq, false);
        mosquitto_destroy(mosq);
#endif
    }
    // The network thread has ended by now, so no callback can write to the state after it is
    // cleared.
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
