#include "bow/Arrow.h"

#include "engine/core/Registry.h"
#include "engine/physics/Physics.h"
#include "rules/Names.h"

namespace rs {

void Arrow::Describe(TypeBuilder<Arrow>& t) {
    t.field("x", &Arrow::x).field("lateStart", &Arrow::lateStart);
}
RS_REGISTER_COMPONENT(Arrow)

void Arrow::Update() {
    if (!lateStart) {
        // The arrow has no parent, so its own rotation is the bow's rotation at release.
        x = object().eulerAngles().z;
        lateStart = true;
    }
    // Whatever turn the physics gave the arrow is replaced: it keeps pointing where it was
    // launched while its path curves.
    object().SetEulerAngles(Vec3(0.0f, 0.0f, x));
}

void Arrow::OnTriggerEnter(const Contact& c) {
    Object* other = c.otherObject;
    if (!other) return;
    // The arrow has a solid and a trigger collider, so one pass through a target can be heard
    // twice in the same step; a target already switched off has already been counted.
    if (other->tag == Tags::Circle && other->activeInHierarchy()) {
        x = x - 5.0f;
        other->SetActive(false);
    }
    if (other->tag == Tags::Ground) {
        if (Rigidbody2D* body = object().GetComponent<Rigidbody2D>()) body->SetBodyType(BodyType::Static);
        Destroy(&object(), 0.1f);
    }
}

void Arrow::OnTouchBegin(const Contact& c) {
    Object* other = c.otherObject;
    if (!other || other->tag != Tags::Enemy) return;
    // This first contact is resolved as usual; from the next step on the arrow passes through.
    Collider2D* theirs = other->GetComponent<Collider2D>();
    Collider2D* mine = object().GetComponent<Collider2D>();
    if (theirs && mine) Physics2D::IgnoreCollision(theirs, mine, true);
}

} // namespace rs
