#pragma once
// On every rope link's trigger area: an arrow entering any link takes the whole rope away, so
// whatever hung from it falls.
#include "engine/core/Component.h"

namespace rs {

struct Contact;
template <class T> class TypeBuilder;

class RopeCutter : public Behaviour {
  public:
    static void Describe(TypeBuilder<RopeCutter>& t);
    void OnTriggerEnter(const Contact& c) override;
};

} // namespace rs
