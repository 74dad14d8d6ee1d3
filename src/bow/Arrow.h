#pragma once
// An arrow in flight. The physics moves it under gravity; this behaviour holds its rotation at
// the angle it was launched with (tilted by 5 degrees per "Circle" it passes, which vanishes),
// pins it and removes it shortly after it reaches the ground, and lets it pass through gunmen
// after the first contact. What an arrow does to ropes, the boy and enemies is their business.
#include "engine/core/Component.h"

namespace rs {

template <class T> class TypeBuilder;
struct Contact;

class Arrow : public Behaviour {
  public:
    /// The held angle about z, in degrees.
    float x = 0.0f;
    /// The held angle has been captured (on the first frame, from the launch rotation).
    bool lateStart = false;

    static void Describe(TypeBuilder<Arrow>& t);

    void Update() override;
    void OnTriggerEnter(const Contact& c) override;
    void OnTouchBegin(const Contact& c) override;
};

} // namespace rs
