#include "engine/services/Notifications.h"

#include "engine/core/ContentDir.h"
#include "engine/core/Log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <gio/gio.h>
#endif

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rs::notify {
namespace {

using Clock = std::chrono::steady_clock;

// What a channel has shown in the last minute. Past the limit, the rest of the minute's
// notifications become one that counts them, updated in place (at most once a second) rather
// than posted again, so a flood of messages is one line on the desktop and not thousands.
struct Flood {
    std::deque<Clock::time_point> shown; // posts of the last minute, oldest first
    int held = 0;                        // notifications folded into the summary in this minute
    int heldShown = 0;                   // the count the summary on screen says
    std::uint32_t summaryId = 0;         // the summary's id at the service, 0 before it is shown
    Clock::time_point summaryAt{};
    bool updateWaiting = false; // a late update of the summary is on its way
};

struct State {
    std::mutex mutex; // guards everything below; posts come from the main loop and the push thread
    std::map<std::string, Channel> channels;
    std::map<std::string, Flood> floods;
    // Our own connection to the session bus, made again when it closes (a desktop session that
    // restarted). Calls go to the service's well-known name each time, so a notification service
    // that was restarted is found again at once.
#ifndef __EMSCRIPTEN__
    GDBusConnection* bus = nullptr;
#endif
    // Set by the first failure of an outage, cleared by the next success: a missing service is
    // one error line, not one per message.
    bool reportedFailure = false;
};

State& S() {
    static auto* state = new State; // never destroyed: the push thread may post during exit
    return *state;
}

void ReportOnce(State& s, const std::string& why) {
    if (s.reportedFailure) {
        return;
    }
    s.reportedFailure = true;
#ifdef __EMSCRIPTEN__
    Log::Error("notifications: cannot show a notification in the browser (" + why +
               "); further failures are not logged until a notification gets through");
#else
    Log::Error("notifications: cannot post to the desktop notification service (" + why +
               "); further failures are not logged until a notification gets through");
#endif
}

#ifndef __EMSCRIPTEN__

bool Connect(State& s, std::string& why) {
    if (s.bus && !g_dbus_connection_is_closed(s.bus)) {
        return true;
    }
    if (s.bus) {
        g_object_unref(s.bus);
        s.bus = nullptr;
    }
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address) {
        s.bus = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
    }
    if (!s.bus) {
        why = error ? error->message : "no session bus";
        g_clear_error(&error);
        return false;
    }
    // A private connection never ends the process when it closes.
    g_dbus_connection_set_exit_on_close(s.bus, FALSE);
    return true;
}

std::string ValidUtf8(const std::string& text) {
    gchar* valid = g_utf8_make_valid(text.c_str(), gssize(text.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

std::string EscapeMarkup(const std::string& text) {
    gchar* escaped = g_markup_escape_text(text.c_str(), gssize(text.size()));
    std::string result(escaped);
    g_free(escaped);
    return result;
}

// An icon name becomes the absolute path of content/art/<name>.svg (or .png) when that file
// exists, so the service shows the game's own picture; otherwise it is passed on for the
// desktop's icon theme. A name with a slash is taken as a file path.
std::string ResolveIcon(const std::string& name, bool& isFile) {
    isFile = false;
    if (name.empty()) {
        return {};
    }
    std::error_code ec;
    std::vector<std::filesystem::path> candidates;
    if (name.find('/') != std::string::npos) {
        candidates.emplace_back(name);
    } else {
        candidates.push_back(ContentDir() / "art" / (name + ".svg"));
        candidates.push_back(ContentDir() / "art" / (name + ".png"));
    }
    for (const auto& file : candidates) {
        if (std::filesystem::is_regular_file(file, ec)) {
            isFile = true;
            return std::filesystem::absolute(file, ec).lexically_normal().string();
        }
    }
    return name;
}

// The freedesktop urgency byte: 0 low, 1 normal, 2 critical.
guchar UrgencyFor(int importance) {
    if (importance <= 2) return 0;
    if (importance >= 5) return 2;
    return 1;
}

#else
// A page shows notifications through the browser, and only once the player has allowed them
// for this site. Its body is plain text there, never read as markup, so it is shown as it came
// (escaping it would show the escapes). The tag stands for the service's id: a notification
// posted with the tag of another replaces it in place. Returns the id; 0 when notifications are
// not allowed, -1 when the browser refused it. Where a page may not make notifications itself
// (phones), the page's service worker shows them.
EM_JS(int, PostInBrowser, (const char* title, const char* body, int replaces, int resident), {
    var Shown = window.Notification;
    if (typeof Shown != 'function' || Shown.permission != 'granted') return 0;
    var id = replaces || (Module.ropeshotNotifications = (Module.ropeshotNotifications || 0) + 1);
    var text = UTF8ToString(title);
    var options = {
        body : UTF8ToString(body),
        tag : 'ropeshot-' + id,
        icon : 'icon-256.png',
        requireInteraction : !!resident
    };
    try {
        var shown = new Shown(text, options);
        shown.onclick = function() {
            window.focus();
            shown.close();
        };
    } catch (e) {
        if (!navigator.serviceWorker || !navigator.serviceWorker.controller) return -1;
        navigator.serviceWorker.ready.then(function(r) { return r.showNotification(text, options); })
            .catch(function(){});
    }
    return id;
});
#endif

} // namespace

void RegisterChannel(const Channel& channel) {
    if (channel.Id.empty()) {
        Log::Error("notifications: a channel needs an id");
        return;
    }
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.channels[channel.Id] = channel;
}

namespace {

// Posts one notification (replacing `replaces` when it is not 0) and returns the service's id.
std::uint32_t Post(State& s, const Notification& notification, const Channel& channel,
                   std::uint32_t replaces) {
#ifdef __EMSCRIPTEN__
    (void)channel;
    const int posted = PostInBrowser(notification.Title.c_str(), notification.Text.c_str(), int(replaces),
                                     notification.AutoCancel ? 0 : 1);
    if (posted > 0) {
        s.reportedFailure = false;
        return std::uint32_t(posted);
    }
    ReportOnce(s, posted == 0 ? "the player has not allowed notifications for this page"
                              : "the browser refused it");
    return 0;
#else
    std::string why;
    if (!Connect(s, why)) {
        ReportOnce(s, why);
        return 0;
    }

    bool iconIsFile = false;
    const std::string icon = ValidUtf8(ResolveIcon(notification.LargeIcon, iconIsFile));
    const std::string title = ValidUtf8(notification.Title);
    const std::string body = EscapeMarkup(ValidUtf8(notification.Text));

    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(UrgencyFor(channel.Importance)));
    g_variant_builder_add(&hints, "{sv}", "x-ropeshot-channel",
                          g_variant_new_string(ValidUtf8(channel.Id).c_str()));
    g_variant_builder_add(&hints, "{sv}", "x-ropeshot-channel-name",
                          g_variant_new_string(ValidUtf8(channel.Name).c_str()));
    if (iconIsFile) {
        g_variant_builder_add(&hints, "{sv}", "image-path", g_variant_new_string(icon.c_str()));
    }
    // Auto-cancel: clicking it dismisses it, so it is not resident.
    g_variant_builder_add(&hints, "{sv}", "resident", g_variant_new_boolean(!notification.AutoCancel));
    if (channel.Importance <= 2) {
        g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    }
    GVariant* arguments = g_variant_new("(susssasa{sv}i)", "Ropeshot", guint32(replaces), icon.c_str(),
                                        title.c_str(), body.c_str(), nullptr, &hints, gint32(-1));

    GError* error = nullptr;
    // Fire-and-forget for the game, but the call waits for the service's answer (at most 5 s) so
    // that a missing service is noticed and told once.
    GVariant* reply =
        g_dbus_connection_call_sync(s.bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                    "org.freedesktop.Notifications", "Notify", arguments,
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    std::uint32_t posted = 0;
    if (reply) {
        guint32 serverId = 0;
        g_variant_get(reply, "(u)", &serverId);
        g_variant_unref(reply);
        posted = serverId;
        s.reportedFailure = false;
    } else {
        ReportOnce(s, error ? error->message : "unknown error");
        g_clear_error(&error);
    }
    return posted;
#endif
}

// Runs f at `due`, off the caller's stack: on a thread of its own on the desktop, from the page's
// event loop in a browser (a page has one thread).
void Later(Clock::time_point due, std::function<void()> f) {
#ifdef __EMSCRIPTEN__
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
    emscripten_async_call(
        [](void* arg) {
            std::unique_ptr<std::function<void()>> call(static_cast<std::function<void()>*>(arg));
            (*call)();
        },
        new std::function<void()>(std::move(f)), int(std::max<std::int64_t>(0, wait.count())));
#else
    std::thread([due, f = std::move(f)] {
        std::this_thread::sleep_until(due);
        f();
    }).detach();
#endif
}

// Shows (or updates in place) the channel's summary of the notifications held back.
void ShowSummary(State& s, Flood& flood, const Notification& like, const Channel& channel,
                 Clock::time_point now) {
    Notification summary = like;
    summary.Title = channel.Name.empty() ? channel.Id : channel.Name;
    summary.Text = std::to_string(flood.held) +
                   (flood.held == 1 ? " more notification" : " more notifications") + " in the last minute";
    if (const std::uint32_t id = Post(s, summary, channel, flood.summaryId)) {
        flood.summaryId = id;
    }
    flood.heldShown = flood.held;
    flood.summaryAt = now;
}

} // namespace

int SendNotification(const Notification& notification, const std::string& channelId) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    const std::string& id = channelId.empty() ? notification.Channel : channelId;
    Channel channel{id, id, "", 3};
    if (auto it = s.channels.find(id); it != s.channels.end()) {
        channel = it->second;
    }

    const Clock::time_point now = Clock::now();
    Flood& flood = s.floods[channel.Id];
    while (!flood.shown.empty() && now - flood.shown.front() >= std::chrono::minutes(1)) {
        flood.shown.pop_front();
    }
    if (flood.shown.size() < std::size_t(kMaxPerMinute)) {
        // A new minute: the summary of the last one says its final count, and the next flood
        // gets a summary of its own.
        if (flood.held > flood.heldShown) {
            ShowSummary(s, flood, notification, channel, now);
        }
        flood.held = flood.heldShown = 0;
        flood.summaryId = 0;
        flood.shown.push_back(now);
        return int(Post(s, notification, channel, 0));
    }
    if (flood.held++ == 0) {
        Log::Info("notifications: more than " + std::to_string(kMaxPerMinute) +
                  " a minute on the channel \"" + channel.Id +
                  "\"; the rest of this minute's are counted in one notification");
    }
    if (flood.summaryId == 0 || now - flood.summaryAt >= std::chrono::seconds(1)) {
        ShowSummary(s, flood, notification, channel, now);
    } else if (!flood.updateWaiting) {
        // The last of a burst must be counted even when nothing follows it: the summary is
        // brought up to date a second after it was last shown. The state is never destroyed, so
        // the short wait may outlive the caller.
        flood.updateWaiting = true;
        Later(flood.summaryAt + std::chrono::seconds(1), [notification, channel] {
            State& s = S();
            std::lock_guard lock(s.mutex);
            Flood& flood = s.floods[channel.Id];
            flood.updateWaiting = false;
            if (flood.held > flood.heldShown) {
                ShowSummary(s, flood, notification, channel, Clock::now());
            }
        });
    }
    return int(flood.summaryId);
}

} // namespace rs::notify
