#pragma once
// The level map's page of the player's own levels: one button per saved level with its title
// and stars; pressing one plays it. The page stands beside the chapters of the shipped levels,
// and a tab switches between them; the map opens on the page the player was last on.
#include "engine/core/Component.h"
#include "engine/core/Content.h"
#include "engine/core/Ref.h"

#include <string>

namespace rs {

template <class T> class TypeBuilder;
class Text;

namespace editor {

class MyLevelsPage : public Behaviour {
  public:
    /// One level's button: a Button, and a LevelButton with its caption and three stars.
    Template levelButton;
    /// The page (a scroll view), the container of its buttons, and the line shown when there
    /// is no level yet (or a level cannot be opened).
    Ref<Object> Page;
    Ref<Object> Spacer;
    Ref<Text> Empty;
    /// What the chapters' page shows, hidden while this page is open.
    Ref<Object> Map;
    Ref<Object> Journey;
    Ref<Text> Heading;
    /// The tab's label: names the page the tab goes to.
    Ref<Text> TabLabel;
    static void Describe(TypeBuilder<MyLevelsPage>& t);

    void Start() override;
    void Update() override;

    /// Switches between the chapters and the player's levels.
    void Toggle();
    void ShowMyLevels();
    void ShowChapters();
    /// Plays the saved level `id`.
    void Play(const std::string& id);
    bool Open() const { return _open; }

  private:
    bool _open = false;
    void FillList();
    void Apply();
};

} // namespace editor
} // namespace rs
