#include "screens/LevelLine.h"

#include "engine/core/Object.h"
#include "engine/draw/UI.h"

#include <vector>

namespace rs {

std::string LevelMetaLine(const SceneDesc& level, const char* key) {
    const Json& meta = level.meta;
    if (meta.is_object() && meta.contains(key) && meta[key].is_string()) return meta[key].get<std::string>();
    return {};
}

void ShowLevelLine(const Ref<Object>& plate, const std::string& text) {
    if (!plate) return;
    // The line's Text sits on the plate itself or on a child of it.
    std::vector<Text*> texts;
    plate->GetComponentsInChildren(texts);
    for (Text* t : texts)
        t->text = text;
    plate->SetActive(!text.empty());
}

} // namespace rs
