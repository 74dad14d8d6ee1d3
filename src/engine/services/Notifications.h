#pragma once
// Desktop notifications through the freedesktop notification service on the session D-Bus (the
// Notify call, over GIO's D-Bus client); in a page, through the browser's notifications. The
// channels and the flood limit are the same for both. Safe to call from any thread; the push
// client posts from its network thread.

#include <chrono>
#include <string>

namespace rs::notify {

/// A kind of notification the player can tell apart. Importance follows the usual 0 to 5 scale
/// (3 = default) and becomes the notification's urgency.
struct Channel {
    std::string Id, Name, Description;
    int Importance = 3;
};

struct Notification {
    std::string Title, Text;
    /// An icon name: content/art/<name>.svg (or .png) when it exists, sent as an absolute path;
    /// else a desktop icon-theme name.
    std::string LargeIcon;
    std::string Channel;
    /// Dismissed when the player clicks it (not kept resident).
    bool AutoCancel = true;
    /// Notifications are shown at once; the time is kept for callers that record it.
    std::chrono::system_clock::time_point FireTime;
};

void RegisterChannel(const Channel&);

/// How many notifications a channel shows in a minute. Past that, the rest of the minute's are
/// counted in one summary notification, updated in place at most once a second.
inline constexpr int kMaxPerMinute = 10;

/// Posts the notification now on `channelId` (or its own Channel when that is empty). The title is
/// plain text; the body is markup-escaped, as servers may read it as markup. Returns the server's
/// id, or 0 on failure. Without a notification service the game goes on; the first failure is
/// logged once, and again only after a later post has succeeded.
int SendNotification(const Notification&, const std::string& channelId);

} // namespace rs::notify
