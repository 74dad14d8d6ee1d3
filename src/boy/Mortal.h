#pragma once
// What the boy asks of a creature he touches: whether it is dead yet. A live one kills him, a
// dead one does not. The hazards that can die answer it, so the boy never needs to know them.
namespace rs {

class Mortal {
  public:
    virtual ~Mortal() = default;
    virtual bool IsDead() const = 0;
};

} // namespace rs
