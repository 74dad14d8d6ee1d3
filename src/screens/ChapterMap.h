#pragma once
// The journey on the level map: a strip of the seven chapters above the buttons, each with its
// name, a picture of its look and its stars; the map opens at the player's current chapter,
// follows the chapter in view (heading, backdrop, the strip's mark) and marks each chapter's
// first level as the one that teaches.
#include "engine/core/Component.h"
#include "engine/core/Content.h"
#include "engine/core/Ref.h"

#include <vector>

namespace rs {

template <class T> class TypeBuilder;
class Text;

class ChapterMap : public Behaviour {
  public:
    /// One chapter of the strip: Button and Image on its root; children "Picture" (Image),
    /// "Name" and "Stars" (Text), "Here" (shown on the player's current chapter).
    Template tabTemplate;
    /// The strip's container (its layout arranges the tabs in chapter order).
    Ref<Object> Journey;
    /// The scroll view of the level buttons and the container of the buttons in it.
    Ref<Object> Map;
    Ref<Object> Spacer;
    /// Names the chapter in view.
    Ref<Text> Heading;
    /// The map's backdrop, drawn in the look of the chapter in view.
    Ref<Object> Sky;
    Ref<Object> Hills;
    Ref<Object> Ground;
    static void Describe(TypeBuilder<ChapterMap>& t);

    void Start() override;
    void Update() override;

    /// The chapter the player is in: the one holding the level after the furthest passed.
    int CurrentChapter();
    /// The chapter whose levels fill the middle of the map's view now.
    int ChapterInView() const { return _inView; }
    /// Scrolls the map so that chapter `number`'s first row is at the top.
    void ShowChapter(int number);

  private:
    int _inView = 0;
    std::vector<Ref<Object>> _tabs;
    void Follow(int number);
    float RowTop(int level) const;
};

} // namespace rs
