/*
 * Keeps one manager for the run and turns a title and text into a desktop notification. OnCreate
 * settles which manager survives, Start registers the channel, and posts then name that channel by
 * the same id.
 */
#include "messages/NotificationManager.h"

#include "engine/core/Registry.h"
#include "engine/services/Notifications.h"

#include <chrono>

namespace rs {

Ref<NotificationManager> NotificationManager::Instance;

void NotificationManager::OnCreate() {
    if (NotificationManager* living = Instance.get(); living && living != this) {
        Destroy(&object());
        // Leaving before the assignment keeps Instance on the living manager.
        return;
    }
    Instance = this;
    object().DontDestroyOnLoad();
}

void NotificationManager::Start() {
    // Only the surviving manager gets here with work to do: a copy is already on its way out.
    if (Instance.get() == this) CreateChannel();
}

void NotificationManager::CreateChannel() {
    notify::Channel channel;
    channel.Id = "update";
    channel.Name = "Update";
    // Gives normal urgency: 2 or less would be low and silent, 5 or more critical.
    channel.Importance = 3;
    channel.Description = "Update notifications";
    notify::RegisterChannel(channel);
}

// Works on locals only and reads no member, which lets the push thread call it.
void NotificationManager::SendNotification(const std::string& title, const std::string& desciption) {
    notify::Notification notification;
    notification.Title = title;
    notification.Text = desciption;
    notification.LargeIcon = "app_icon_large";
    notification.AutoCancel = true;
    notification.FireTime = std::chrono::system_clock::now();
    notification.Channel = "update";
    notify::SendNotification(notification, "update");
}

RS_REGISTER_COMPONENT(NotificationManager)

} // namespace rs
