/*
 * Takes the about text of the active scene's description at start and puts it, first letter
 * capitalised, on the object's own plate.
 */
#include "screens/LevelAbout.h"

#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "rules/Names.h"
#include "screens/LevelLine.h"

#include <cctype>

namespace rs {

void LevelAbout::Describe(TypeBuilder<LevelAbout>&) {}
RS_REGISTER_COMPONENT(LevelAbout)

void LevelAbout::Start() {
    std::string about;
    if (auto desc = world().scenes().Scene(Scenes::ActiveName())) about = LevelMetaLine(*desc, "about");
    // std::toupper is undefined for negative values, hence the cast through unsigned char.
    if (!about.empty()) about[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(about[0])));
    ShowLevelLine(Ref<Object>(&object()), about);
}

} // namespace rs
