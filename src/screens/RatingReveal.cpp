/*
 * Replays the earned rating as a short sequence: Start collects the cherries still active and
 * hides them, then the Reveal routine shows them again one at a time with a click.
 */
#include "screens/RatingReveal.h"

#include "engine/audio/Audio.h"
#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "rules/Names.h"

namespace rs {

void RatingReveal::Describe(TypeBuilder<RatingReveal>& t) {
    t.field("interval", &RatingReveal::interval);
}
RS_REGISTER_COMPONENT(RatingReveal)

void RatingReveal::Start() {
    // The order of this list is the order of the reveal.
    for (const char* name : {ChildNames::CherryLeft, ChildNames::CherryCenter, ChildNames::CherryRight})
        if (Object* icon = object().Find(name); icon && icon->activeSelf()) {
            earned_.emplace_back(icon);
            icon->SetActive(false);
        }
    StartRoutine(Reveal());
}

Routine RatingReveal::Reveal() {
    for (Ref<Object>& icon : earned_) {
        // The wait comes before each cherry, so at 0.3 s three of them appear about 0.3, 0.6 and
        // 0.9 s after the start.
        co_await WaitSeconds{interval};
        if (Object* o = icon.get()) o->SetActive(true);
        PlaySoundEffect("audio/click.ogg", 0.6f);
    }
}

} // namespace rs
