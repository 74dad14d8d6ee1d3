#include "rope/RopeCutter.h"

#include "engine/audio/Audio.h"
#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "rules/Names.h"

namespace rs {

void RopeCutter::Describe(TypeBuilder<RopeCutter>&) {}
RS_REGISTER_COMPONENT(RopeCutter)

void RopeCutter::OnTriggerEnter(const Contact& c) {
    if (!c.otherObject || c.otherObject->tag != Tags::Arrow) return;
    // An arrow often overlaps two neighbouring links in one step: the rope is cut once, and
    // only that first cut is heard and traced.
    const bool alreadyCut = object().destroyPending();
    Destroy(&object());
    Object* rope = object().parent();
    int removed = 1;
    if (rope) {
        // Destruction waits for the end of the frame, so the child list stays put under the scan.
        for (int i = 0; i < rope->childCount(); ++i) {
            Object* child = rope->GetChild(i);
            if (child->tag != Tags::Link) continue;
            if (child != &object()) ++removed;
            Destroy(child);
        }
    }
    if (alreadyCut) return;
    PlaySoundEffect("audio/cut.ogg");
    trace::Emit("rope_cut", {{"rope", rope ? rope->name : object().name}, {"links", removed}});
}

} // namespace rs
