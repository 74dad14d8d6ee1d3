#include "rope/RopeCutter.h"

#include "engine/audio/Audio.h"
#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "rope/Debris.h"
#include "rules/Names.h"

#include <vector>

namespace rs {

void RopeCutter::Describe(TypeBuilder<RopeCutter>& t) {
    t.field("pieceTemplate", &RopeCutter::pieceTemplate).field("puffTemplate", &RopeCutter::puffTemplate);
}
RS_REGISTER_COMPONENT(RopeCutter)

void RopeCutter::OnTriggerEnter(const Contact& c) {
    if (!c.otherObject || c.otherObject->tag != Tags::Arrow) return;
    // An arrow often overlaps two neighbouring links in one step: the rope is cut once, and
    // only that first cut is heard and traced.
    const bool alreadyCut = object().destroyPending();
    Destroy(&object());
    Object* rope = object().parent();
    int removed = 1;
    std::vector<Object*> links{&object()};
    if (rope) {
        // Destruction waits for the end of the frame, so the child list stays put under the scan.
        for (int i = 0; i < rope->childCount(); ++i) {
            Object* child = rope->GetChild(i);
            if (child->tag != Tags::Link) continue;
            if (child != &object()) {
                ++removed;
                links.push_back(child);
            }
            Destroy(child);
        }
    }
    if (alreadyCut) return;
    // The player sees the cut: every link flies apart and fades, with a puff where the arrow went
    // through. Only drawings: the rope's bodies are gone at the end of this frame as before.
    for (std::size_t k = 0; k < links.size(); ++k) {
        const float side = (k % 2 == 0 ? 1.0f : -1.0f) * (0.6f + 0.25f * static_cast<float>(k % 3));
        SpawnDebris(pieceTemplate, links[k]->position(), links[k]->rotation(),
                    Vec2(side, 1.2f + 0.3f * static_cast<float>(k % 4)), side * 300.0f);
    }
    BurstDebris(puffTemplate, object().position(), 5, 1.2f);
    PlaySoundEffect("audio/cut.ogg");
    trace::Emit("rope_cut", {{"rope", rope ? rope->name : object().name}, {"links", removed}});
}

} // namespace rs
