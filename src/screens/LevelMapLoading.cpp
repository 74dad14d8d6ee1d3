#include "screens/LevelMapLoading.h"

namespace rs {
RS_REGISTER_COMPONENT(LevelMapLoading)
} // namespace rs
