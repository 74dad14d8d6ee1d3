// Push settings: push.json in the data directory (in a page, the site's copy) read and checked,
// and the dependency check that reads it and starts the MQTT library before the client may run.
#include "engine/services/PushClient.h"

#include "engine/core/Log.h"
#include "engine/services/Paths.h"
#include "engine/services/PushShared.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace rs::push {
namespace {

using nlohmann::json;

// ---------------------------------------------------------------------------------------------
// Settings

std::string Where(const std::filesystem::path& file) {
    return "push settings " + file.string();
}

// A directory can pass the access test too, so the second test turns down a folder named where a
// file is meant.
bool CheckReadableFile(const std::filesystem::path& file) {
    return ::access(file.c_str(), R_OK) == 0 && std::filesystem::is_regular_file(file);
}

// A password in the settings file must not be readable by other users of the machine.
void KeepPrivate(const std::filesystem::path& file) {
    struct stat info {};
    // The mask 077 covers the group's and other users' bits: mode 0640 leaves 040 and goes on to
    // the change, while 0600 leaves 0 and returns. A file that cannot be examined is passed over
    // without a message.
    if (::stat(file.c_str(), &info) != 0 || (info.st_mode & 077) == 0) {
        return;
    }
    // Keeps just the owner's own bits and adds none: 0644 becomes 0600, and 0444 becomes 0400.
    if (::chmod(file.c_str(), info.st_mode & 0700) == 0) {
        Log::Info(Where(file) + " holds a password; made it readable by its owner only");
    } else {
        Log::Error(Where(file) + " holds a password and is readable by other users; cannot change that: " +
                   std::strerror(errno));
    }
}

} // namespace

bool ValidTopicFilter(std::string_view filter) {
    if (filter.empty() || filter.size() > 65535 || filter.find('\0') != std::string_view::npos ||
        FindInvalidUtf8(filter) != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        // The last level has no slash after it, so find gives npos and min turns that into the
        // filter's size. From here on, end == filter.size() means "last level". For "a/+" the
        // levels are [0,1) and [2,3), and the second ends at the size, 3.
        const std::size_t end = std::min(filter.find('/', start), filter.size());
        const std::string_view level = filter.substr(start, end - start);
        const bool wild = level.find_first_of("+#") != std::string_view::npos;
        if (wild && level.size() != 1) return false; // "a+" or "#b"
        // "a/#" passes, since its '#' ends at the size; "#/a" fails, since its '#' ends at 1 of 3.
        if (level == "#" && end != filter.size()) return false;
        if (end == filter.size()) return true;
        // After a trailing slash, start equals the size, which substr still accepts. The level is
        // then empty and passes, so "a/" is valid and the loop ends there.
        start = end + 1;
    }
}

std::filesystem::path SettingsFile() {
#ifdef __EMSCRIPTEN__
    return "/site/push.json";
#else
    return paths::DataDir() / "push.json";
#endif
}

std::string WebSocketUrl(const Settings& settings) {
    const bool literalV6 = settings.Host.find(':') != std::string::npos;
    return std::string(settings.Tls ? "wss://" : "ws://") + (literalV6 ? "[" : "") + settings.Host +
           (literalV6 ? "]" : "") + ":" + std::to_string(settings.Port) + "/mqtt";
}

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
    // Reached by a value that matches no enumerator. The switch has no default, so that a compiler
    // can warn when a new status is not handled.
    return "UnavailableOther";
}

// Runs f at once on the calling thread when the status is already known; otherwise f waits for
// Complete and runs on the thread that calls it. Looking at the status and storing f happen under
// one lock, so no completion can slip in between and leave f uncalled.
void Task::ContinueWith(std::function<void(DependencyStatus)> f) {
    std::unique_lock lock(mutex_);
    if (status_) {
        const DependencyStatus status = *status_;
        // f runs without the lock, so it may use this same task without deadlocking.
        lock.unlock();
        f(status);
        return;
    }
    continuations_.push_back(std::move(f));
}

std::optional<DependencyStatus> Task::Result() const {
    std::lock_guard lock(mutex_);
    return status_;
}

// The first status stands; a later call changes nothing and runs no callbacks.
void Task::Complete(DependencyStatus status) {
    std::vector<std::function<void(DependencyStatus)>> continuations;
    {
        std::lock_guard lock(mutex_);
        if (status_) {
            return;
        }
        status_ = status;
        // Taken out under the lock that also sets the status: a callback is either in this list or
        // finds the status set in ContinueWith, so it runs once. The calls themselves come after
        // the lock is released.
        continuations.swap(continuations_);
    }
    for (auto& f : continuations) {
        f(status);
    }
}

// Checks stop at the first problem, which fills status and error and gives nullopt. On success
// neither is written, so a caller must set its own starting status. Either pointer may be null.
std::optional<Settings> LoadSettings(const std::filesystem::path& file, DependencyStatus* status,
                                     std::string* error) {
    auto fail = [&](DependencyStatus why, std::string text) -> std::optional<Settings> {
        if (status) *status = why;
        if (error) *error = Where(file) + text;
        return std::nullopt;
    };
    auto invalid = [&](std::string text) { return fail(DependencyStatus::UnavailableInvalid, ": " + text); };

    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return fail(DependencyStatus::UnavailableMissing, " not found; push messages are off");
    }
    std::ifstream in(file, std::ios::binary);
    // Whatever keeps an existing file from opening is reported with the permission status.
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
        // The parser counts bytes from 1, so byte 5 is offset 4; the test for 0 keeps the unsigned
        // subtraction from wrapping. The parser's own message is left out because it can quote the
        // file, password included.
        return invalid("not valid JSON (" + Position(text, e.byte ? e.byte - 1 : 0) + ")");
    } catch (const json::exception&) {
        return invalid("not valid JSON (a number is out of range)");
    }
    if (!document.is_object()) {
        return invalid("must be a JSON object");
    }
    for (const auto& [key, value] : document.items()) {
        static const std::vector<std::string> known{"host",     "port",     "topic", "client_id",
                                                    "username", "password", "tls",   "keepalive"};
        // A misspelt name, say "keep_alive", is an error rather than a setting silently ignored.
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            return invalid("unknown field \"" + key + "\"");
        }
    }

    Settings settings;
    // A returned string is the error; nullopt means all is well. A missing optional field leaves
    // out as it was. The lookup uses name, while path is what the message shows, as with "ca_file"
    // and "tls.ca_file".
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
    auto int_field = [&](const char* name, int& out, int low, int high) -> std::optional<std::string> {
        const auto it = document.find(name);
        if (it == document.end()) return std::nullopt;
        // A value written 60.0 is not an integer here and is refused. Integers too big for int64
        // come out negative, below both callers' low limits. The cast to int further down relies
        // on this range check.
        if (!it->is_number_integer() || it->get<std::int64_t>() < low || it->get<std::int64_t>() > high) {
            // Built up in steps: GCC 12's -O3 sees an overlapping copy in `"..." + std::string(...)`
            // where there is none, and warnings are errors.
            std::string text = "\"";
            text += name;
            text += "\" must be a whole number from " + std::to_string(low) + " to " + std::to_string(high);
            return text;
        }
        out = int(it->get<std::int64_t>());
        return std::nullopt;
    };

    if (auto e = text_field(document, "host", settings.Host, true, "host")) return invalid(*e);
    if (auto e = text_field(document, "topic", settings.Topic, true, "topic")) return invalid(*e);
    if (!ValidTopicFilter(settings.Topic)) {
        return invalid("\"topic\" is not a valid MQTT topic filter");
    }
    if (auto e = text_field(document, "client_id", settings.ClientId, false, "client_id")) return invalid(*e);
    if (settings.ClientId.size() > 256 || FindInvalidUtf8(settings.ClientId) != std::string_view::npos) {
        return invalid("\"client_id\" must be UTF-8 text of at most 256 bytes");
    }
    if (auto e = text_field(document, "username", settings.Username, false, "username")) return invalid(*e);
    if (auto e = text_field(document, "password", settings.Password, false, "password")) return invalid(*e);
    // A username without a password is accepted; only the reverse is refused.
    if (!settings.Password.empty() && settings.Username.empty()) {
        return invalid("\"password\" needs a \"username\"");
    }
    if (auto e = int_field("keepalive", settings.Keepalive, 5, 65535)) return invalid(*e);

    // A "tls" of null counts as left out. An empty object does not: it turns TLS on, and where the
    // files are used it fails for want of "ca_file".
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
        // A page's connection is the browser's: it checks the broker's certificate against its
        // own store and presents the player's certificates, if any. So there "tls" alone means
        // wss://, and the files may be left out (named, they are not read).
#ifdef __EMSCRIPTEN__
        constexpr bool kFilesUsed = false;
#else
        constexpr bool kFilesUsed = true;
#endif
        if (auto e = text_field(*it, "ca_file", ca, kFilesUsed, "tls.ca_file")) return invalid(*e);
        if (auto e = text_field(*it, "cert_file", cert, false, "tls.cert_file")) return invalid(*e);
        if (auto e = text_field(*it, "key_file", key, false, "tls.key_file")) return invalid(*e);
        // True when exactly one of the two is given.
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
            // An empty name must stay an empty path: joined to the folder it would name the folder
            // itself and fail the check below. With settings in /data, "certs/ca.pem" becomes
            // /data/certs/ca.pem, and an absolute name replaces the folder altogether.
            return name.empty() ? std::filesystem::path() : base / std::filesystem::path(name);
        };
        tls.CaFile = resolve(ca);
        tls.CertFile = resolve(cert);
        tls.KeyFile = resolve(key);
        for (const auto& [field, path] :
             {std::pair{"tls.ca_file", tls.CaFile}, std::pair{"tls.cert_file", tls.CertFile},
              std::pair{"tls.key_file", tls.KeyFile}}) {
            if (!kFilesUsed) break;
            if (!path.empty() && !CheckReadableFile(path)) {
                return invalid("\"" + std::string(field) + "\" names " + path.string() +
                               ", which cannot be read");
            }
        }
        settings.Tls = std::move(tls);
        // The default port under TLS. It has to be set before "port" is read, so that a port given
        // in the file wins over it.
        settings.Port = 8883;
    }
    if (auto e = int_field("port", settings.Port, 1, 65535)) return invalid(*e);
    if (!settings.Password.empty()) {
        // Done last, so a file that failed a check keeps its mode. Failing to change the mode is
        // logged but does not reject the settings.
        KeepPrivate(file);
    }
    return settings;
}

#ifdef __EMSCRIPTEN__
namespace {
// Whether the page names push settings of its site (tools/web/push.js).
EM_JS(int, PageNamesPushSettings, (), { return Module.ropeshotPushSettings ? 1 : 0; });
} // namespace
#endif

std::shared_ptr<Task> CheckAndFixDependenciesAsync() {
    auto task = std::make_shared<Task>();
#ifdef __EMSCRIPTEN__
    // A site that names no push settings has no push messages (the page as built): the check
    // never completes, so nothing waits on it and nothing reports a failure. Settings named
    // but not to be had are a failure, told as on the desktop.
    if (!PageNamesPushSettings()) {
        Log::Info("push: this page names no push settings; push messages are off");
        return task;
    }
#endif
    const std::filesystem::path file = SettingsFile();
    auto check = [task, file] {
        // LoadSettings writes the status only on failure, so this value is what a good file
        // reports.
        DependencyStatus status = DependencyStatus::Available;
        std::string error;
        if (!LoadSettings(file, &status, &error)) {
            // Having no settings file is an ordinary way to run without push messages, so it is
            // logged as information; other failures are errors.
            if (status == DependencyStatus::UnavailableMissing) {
                Log::Info(error);
            } else {
                Log::Error(error);
            }
        }
#ifndef __EMSCRIPTEN__
        else if (!LibraryStarted()) {
            status = DependencyStatus::UnavailableOther;
            Log::Error("push: the MQTT library cannot start");
        }
#endif
        // Comes after the logging, so callbacks start once the reason is in the log. On the
        // desktop they run on the checking thread, not on the one that asked.
        task->Complete(status);
    };
#ifdef __EMSCRIPTEN__
    // A page has one thread, and its settings file is already in memory: checked at once.
    check();
#else
    // The thread holds its own copies of the task pointer and the path, so the caller may drop the
    // returned task before the check ends.
    std::thread(check).detach();
#endif
    return task;
}

} // namespace rs::push
