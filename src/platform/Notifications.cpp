#include "platform/Notifications.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <gio/gio.h>
#include <libnotify/notify.h>

#include <filesystem>
#include <map>
#include <mutex>

namespace rs::notify {
namespace {

struct State {
  std::mutex mutex; // libnotify is not thread-safe; every call below holds this
  std::map<std::string, Channel> channels;
  GDBusConnection* bus = nullptr; // kept for the run, see Connect()
  bool initialised = false;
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
  Log::Error("notifications: cannot post to the desktop notification service (" + why +
             "); later failures in this run are not logged");
}

bool Connect(State& s, std::string& why) {
  if (s.initialised) {
    return true;
  }
  GError* error = nullptr;
  // The same shared session connection that libnotify uses. By default GLib ends the whole
  // process when that connection closes; a desktop session restarting must not end the game.
  s.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!s.bus) {
    why = error ? error->message : "no session bus";
    g_clear_error(&error);
    return false;
  }
  g_dbus_connection_set_exit_on_close(s.bus, FALSE);
  if (!notify_init("Ropeshot")) {
    why = "libnotify cannot start";
    return false;
  }
  s.initialised = true;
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

// An icon name becomes the absolute path of content/icons/<name>.png when that file exists;
// otherwise it is passed on for the desktop's icon theme.
std::string ResolveIcon(const std::string& name, bool& isFile) {
  isFile = false;
  if (name.empty()) {
    return {};
  }
  std::error_code ec;
  std::filesystem::path file = name.find('/') != std::string::npos
                                   ? std::filesystem::path(name)
                                   : paths::ContentDir() / "icons" / (name + ".png");
  if (std::filesystem::is_regular_file(file, ec)) {
    isFile = true;
    return std::filesystem::absolute(file, ec).lexically_normal().string();
  }
  return name;
}

NotifyUrgency UrgencyFor(int importance) {
  if (importance <= 2) return NOTIFY_URGENCY_LOW;
  if (importance >= 5) return NOTIFY_URGENCY_CRITICAL;
  return NOTIFY_URGENCY_NORMAL;
}

// Signals from the server (closed, actions) queue up on the default main context, which the game
// never runs; empty it after each post so they do not pile up.
void DrainDefaultContext() {
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) {
    return;
  }
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_release(context);
}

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

int SendNotification(const Notification& notification, const std::string& channelId) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  const std::string& id = channelId.empty() ? notification.Channel : channelId;
  Channel channel{id, id, "", 3};
  if (auto it = s.channels.find(id); it != s.channels.end()) {
    channel = it->second;
  }

  std::string why;
  if (!Connect(s, why)) {
    ReportOnce(s, why);
    return 0;
  }

  bool iconIsFile = false;
  const std::string icon = ResolveIcon(notification.LargeIcon, iconIsFile);
  const std::string title = ValidUtf8(notification.Title);
  const std::string body = EscapeMarkup(ValidUtf8(notification.Text));
  NotifyNotification* note =
      notify_notification_new(title.c_str(), body.c_str(), icon.empty() ? nullptr : icon.c_str());
  notify_notification_set_urgency(note, UrgencyFor(channel.Importance));
  notify_notification_set_hint(note, "x-ropeshot-channel", g_variant_new_string(ValidUtf8(channel.Id).c_str()));
  notify_notification_set_hint(note, "x-ropeshot-channel-name",
                               g_variant_new_string(ValidUtf8(channel.Name).c_str()));
  if (iconIsFile) {
    notify_notification_set_hint(note, "image-path", g_variant_new_string(icon.c_str()));
  }
  // Auto-cancel: clicking it dismisses it, so it is not resident.
  notify_notification_set_hint(note, "resident", g_variant_new_boolean(!notification.AutoCancel));
  if (channel.Importance <= 2) {
    notify_notification_set_hint(note, "suppress-sound", g_variant_new_boolean(TRUE));
  }

  GError* error = nullptr;
  int posted = 0;
  if (notify_notification_show(note, &error)) {
    gint serverId = 0;
    g_object_get(note, "id", &serverId, nullptr);
    posted = serverId;
  } else {
    ReportOnce(s, error ? error->message : "unknown error");
    g_clear_error(&error);
  }
  g_object_unref(note);
  DrainDefaultContext();
  return posted;
}

} // namespace rs::notify
