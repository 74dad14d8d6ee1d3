#pragma once
// What the level hint and the level-passed dialog's "about" line share: the level file's one-line
// texts (meta.hint, meta.about) and the plate that shows one.
#include "engine/core/Content.h"
#include "engine/core/Ref.h"

#include <string>

namespace rs {

class Object;

/// The string meta.<key> of a level file; empty when it has none.
std::string LevelMetaLine(const SceneDesc& level, const char* key);

/// Writes `text` into the Text of `plate` (its own or a child's) and shows the plate only when
/// there is something to read. An unset plate is left alone.
void ShowLevelLine(const Ref<Object>& plate, const std::string& text);

} // namespace rs
