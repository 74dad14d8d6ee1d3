#pragma once
// A chapter's end: Next on the last level of a chapter shows a short card (the chapter's name,
// its stars, the chapter that comes next) before that chapter's first level.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace rs {

template <class T> class TypeBuilder;
class Text;

class ChapterCard : public Behaviour {
  public:
    /// "Chapter 1 complete", the chapter's name, its stars ("87/120"), what comes next.
    Ref<Text> Title;
    Ref<Text> Name;
    Ref<Text> Stars;
    Ref<Text> NextName;
    /// The card's backdrop, in the look of the chapter just finished.
    Ref<Object> Sky;
    Ref<Object> Hills;
    Ref<Object> Ground;
    static void Describe(TypeBuilder<ChapterCard>& t);

    void Start() override;
    /// Goes on to the next chapter's first level.
    void Continue();
    /// To the level map instead.
    void ToMap();

    /// Whether passing level `n` and pressing Next shows the card first: `n` is the last level
    /// of its chapter and another chapter follows.
    static bool EndsChapter(World& world, int n);
    /// Loads the card for the chapter that level `n` ends.
    static void ShowAfter(int n);

  private:
    /// The level just passed, set by ShowAfter; the card's scene loads afresh each time.
    static inline int passed_ = 0;
};

} // namespace rs
