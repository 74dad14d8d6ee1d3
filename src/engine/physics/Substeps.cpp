// How many Box2D steps one fixed step takes: one, unless a long chain of joints is in the world.
//
// Box2D solves joints one after another, a few passes a step, so how much of a chain it can
// hold together in one step shrinks with the chain's length: a rope of a hundred links already
// sags between its hinges, one of two hundred stretches and then flies apart. Smaller steps
// fix that for any length. They cost the whole world, so the step is split by the longest
// chain there is (the largest group of moving bodies held together by joints): the levels'
// ropes of up to twenty links pay nothing.
#include "engine/physics/PhysicsInternal.h"

#include <algorithm>
#include <unordered_map>

namespace rs {

using namespace physics_internal;

int PhysicsWorld::Impl::Substeps() {
    if (!jointsChanged) return substepsNow;
    jointsChanged = false;
    // Groups of moving bodies joined to each other, found by merging the two ends of each joint.
    std::unordered_map<b2Body*, b2Body*> parent;
    auto root = [&parent](b2Body* b) {
        b2Body* r = parent.try_emplace(b, b).first->second;
        while (parent[r] != r)
            r = parent[r];
        for (b2Body* x = b; x != r;) {
            b2Body* next = parent[x];
            parent[x] = r;
            x = next;
        }
        return r;
    };
    for (b2Joint* j = b2w.GetJointList(); j; j = j->GetNext()) {
        b2Body* a = j->GetBodyA();
        b2Body* b = j->GetBodyB();
        const bool movesA = a->GetType() == b2_dynamicBody, movesB = b->GetType() == b2_dynamicBody;
        if (movesA && movesB)
            parent[root(a)] = root(b);
        else if (movesA)
            root(a);
        else if (movesB)
            root(b);
    }
    std::unordered_map<b2Body*, int> sizes;
    int largest = 0;
    for (auto& entry : parent)
        largest = std::max(largest, ++sizes[root(entry.first)]);
    substepsNow = std::clamp(1 + (largest - 1) / kBodiesPerSubstep, 1, kMaxSubsteps);
    return substepsNow;
}

} // namespace rs
