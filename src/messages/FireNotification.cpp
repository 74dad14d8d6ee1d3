#include "messages/FireNotification.h"

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "messages/NotificationManager.h"

namespace rs {

void FireNotification::Start() {
    // A copy that arrives with a manager copy is destroyed with it; it must not subscribe twice.
    if (object().destroyPending()) return;
    // The follow-up runs on the thread that finishes the check, not on the main loop.
    push::CheckAndFixDependenciesAsync()->ContinueWith([](push::DependencyStatus status) {
        if (status == push::DependencyStatus::Available) {
            push::Client& client = push::Client::DefaultInstance();
            client.AddTokenReceived([](const std::string& token) { OnTokenReceived(nullptr, token); });
            client.AddMessageReceived([](const push::Message& e) { OnMessageReceived(nullptr, e); });
        } else {
            Log::Error("Could not resolve all Quorvex dependencies: " +
                       std::string(push::StatusName(status)));
        }
    });
}

void FireNotification::OnTokenReceived(const void*, const std::string&) {
    // The token identifies this install; it is neither logged nor stored here.
    Log::Info("Received Registration Token: ");
}

void FireNotification::OnMessageReceived(const void*, const push::Message& e) {
    if (e.NotificationOpened) {
        Log::Info("Updated in Background");
        return;
    }
    // A message without a notification part has nothing to show; with no manager nothing is
    // posted either.
    if (e.Notification_) {
        if (NotificationManager* manager = NotificationManager::Instance.get()) {
            manager->SendNotification(e.Notification_->Title, e.Notification_->Body);
        }
    }
    Log::Info("Updated in Foreground");
}

RS_REGISTER_COMPONENT(FireNotification)

} // namespace rs
