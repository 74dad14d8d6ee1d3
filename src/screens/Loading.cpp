#include "screens/Loading.h"

namespace rs {
RS_REGISTER_COMPONENT(Loading)
} // namespace rs
