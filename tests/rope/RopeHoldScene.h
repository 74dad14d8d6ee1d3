#pragma once
// One rope of any length with a saw at its end, hanging still, let go from the side, or carried
// back and forth by a rope carrier at speed 4, and how well it holds together while it plays:
// shared by the rope tests and the rope benchmark (bench/BenchRopeHold.cpp).
#include "engine/core/Content.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "rope/Rope.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace rs::rope_hold {

inline constexpr float kLinkSpacing = 0.3077f;
inline constexpr float kHalfLink = 0.15385f;
inline constexpr float kSawGrip = 0.3f;

enum class Motion { Still, Swinging, Carried };

/// From the hook to the grip (the last link's lower hinge) on a straight chain.
inline float ChainLength(int links) {
    return (static_cast<float>(links) - 0.5f) * kLinkSpacing + kHalfLink;
}

inline Json Scene(int links, Motion motion) {
    const float ropeDistance = (static_cast<float>(links) - 0.5f) * kLinkSpacing;
    const float reach = ChainLength(links) - kSawGrip; // hook to the saw's origin
    const Vec2 hook{0.0f, 4.0f};
    // Let go from the side: the saw starts out to the side where the straight chain reaches.
    Vec2 saw{hook.x, hook.y - reach};
    if (motion == Motion::Swinging) saw = {hook.x + reach * 0.8f, hook.y - reach * 0.6f};
    Json objects = Json::array();
    objects.push_back(
        {{"template", "templates/rope"},
         {"name", "Rope"},
         {"id", "rope"},
         {"position", {hook.x, hook.y}},
         {"components",
          {{{"type", "Rope"}, {"boy", "@saw"}, {"links", links}, {"RopeDistance", ropeDistance}}}}});
    objects.push_back({{"template", "templates/saw"}, {"id", "saw"}, {"position", {saw.x, saw.y}}});
    if (motion == Motion::Carried) {
        objects.push_back({{"name", "P1"}, {"id", "p1"}, {"position", {-20.0f, hook.y}}});
        objects.push_back({{"name", "P2"}, {"id", "p2"}, {"position", {20.0f, hook.y}}});
        objects.push_back({{"template", "templates/carrier"},
                           {"name", "Carrier"},
                           {"position", {hook.x, hook.y}},
                           {"components",
                            {{{"type", "MovingPlayer"},
                              {"Position1", "@p1"},
                              {"Position2", "@p2"},
                              {"StartPosition", "@p2"},
                              {"MovingSpeed", 4},
                              {"Rope1", "@rope"}}}}});
    }
    return {{"objects", objects}};
}

struct Figures {
    float worstGap = 0.0f;  // the widest gap at any hinge of the chain, world units
    float worstOver = 0.0f; // how far the grip got beyond the chain's length from the hook
    float endSpeed = 0.0f;  // the fastest link over the last `settleFrames` frames, units/s
};

/// Loads the scene into `w`, builds the rope and plays `frames` frames, watching every hinge
/// from the hook down to the saw; nullopt when the chain was not built whole.
inline std::optional<Figures> Play(World& w, int links, Motion motion, int frames, int settleFrames = 600) {
    w.scenes().AddScene("RopeHold", Scene(links, motion));
    w.LoadSceneNow("RopeHold");
    w.Step(1); // the rope builds its chain before its first frame
    Rope* rope = w.FindComponent<Rope>();
    Object* hook = rope ? rope->hook.get() : nullptr;
    if (!hook) return std::nullopt;
    std::vector<HingeJoint2D*> hinges;
    for (Object* o = hook; o;) {
        auto* h = o->GetComponent<HingeJoint2D>();
        if (!h) break;
        hinges.push_back(h);
        Rigidbody2D* next = h->connectedBody.get();
        o = next ? &next->object() : nullptr;
    }
    if (static_cast<int>(hinges.size()) != links + 1) return std::nullopt;
    Figures f;
    for (int frame = 0; frame < frames; ++frame) {
        w.Step(1);
        for (HingeJoint2D* h : hinges) {
            Vec2 a, b;
            if (h->WorldAnchors(a, b)) f.worstGap = std::max(f.worstGap, glm::length(a - b));
        }
        Vec2 grip, onSaw;
        if (hinges.back()->WorldAnchors(grip, onSaw))
            f.worstOver =
                std::max(f.worstOver, glm::length(grip - Vec2(hook->position())) - ChainLength(links));
        if (frame >= frames - settleFrames)
            for (std::size_t i = 1; i < hinges.size(); ++i)
                if (auto* rb = hinges[i]->object().GetComponent<Rigidbody2D>())
                    f.endSpeed = std::max(f.endSpeed, glm::length(rb->velocity()));
    }
    return f;
}

} // namespace rs::rope_hold
