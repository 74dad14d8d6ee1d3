#pragma once
// The one notification poster of the run. The first manager keeps itself in Instance and
// survives every scene load; a copy that a later scene brings along removes its whole object.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <string>

namespace rs {

class NotificationManager : public Behaviour {
  public:
    /// The living manager, set on the main loop when the first manager is created. Read from the
    /// push client's thread to post; empty when no manager exists.
    static Ref<NotificationManager> Instance;

    void OnCreate() override;
    void Start() override;

    /// Registers the "update" channel with the desktop notification service.
    void CreateChannel();
    /// Posts a notification with this title and text on the "update" channel at once. Safe from
    /// any thread; the service's id for it is not kept and a failure is not reported back.
    void SendNotification(const std::string& title, const std::string& desciption);
};

} // namespace rs
