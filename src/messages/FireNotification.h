#pragma once
// Sets the push client up and handles what it delivers: a new registration token is only noted
// in the log; a message that arrives while the game runs is posted as a desktop notification,
// one the player opened from a system notification is only noted.
//
// The handlers run on the push client's thread and stay subscribed for the whole run, so they
// hold nothing of this behaviour: its object may be long gone when a message arrives. Put it in
// a scene that is created once per run, or the handlers are subscribed again.

#include "engine/core/Component.h"
#include "engine/services/PushClient.h"

#include <string>

namespace rs {

class FireNotification : public Behaviour {
  public:
    /// Starts the client's dependency check; its follow-up step subscribes the handlers.
    void Start() override;

    /// `sender` is not used.
    static void OnTokenReceived(const void* sender, const std::string& token);
    static void OnMessageReceived(const void* sender, const push::Message& e);
};

} // namespace rs
