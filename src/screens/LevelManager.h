#pragma once
// The level map: one button per entry of LevelList, built when the map is created, each
// showing its level's stars and loading its level when pressed.
#include "engine/core/Component.h"
#include "engine/core/Content.h"
#include "engine/core/Ref.h"

#include <string>
#include <vector>

namespace rs {

class LevelManager : public Behaviour {
  public:
    /// One entry of the map, filled in the scene file.
    struct Level {
        /// The caption: the level's number in decimal, such as "12".
        std::string LevelText;
        int UnLocked = 0;
        bool IsInterarable = false;
        static void Describe(RecordBuilder<Level>& t);
    };

    /// One level button; its root carries a LevelButton and a Button.
    Template levelButton;
    /// The container that receives the buttons as children, in list order.
    Ref<Object> Spacer;
    std::vector<Level> LevelList;
    static void Describe(TypeBuilder<LevelManager>& t);

    void OnCreate() override { FillList(); }
    /// Builds every button at once; called when the map is created.
    void FillList();
    /// Loads the scene `v`, replacing the map.
    void LoadScene(const std::string& v);
};

} // namespace rs
