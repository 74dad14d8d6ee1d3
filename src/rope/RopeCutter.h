#pragma once
// On every rope link's trigger area: an arrow entering any link takes the whole rope away, so
// whatever hung from it falls.
#include "engine/core/Component.h"
#include "engine/core/Content.h"

namespace rs {

struct Contact;
template <class T> class TypeBuilder;

class RopeCutter : public Behaviour {
  public:
    /// What a cut link turns into (a Debris drawing), and the puff at the cut; either may be unset.
    Template pieceTemplate;
    Template puffTemplate;
    static void Describe(TypeBuilder<RopeCutter>& t);
    void OnTriggerEnter(const Contact& c) override;
};

} // namespace rs
