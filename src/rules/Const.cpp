/*
 * Tests a level against each list by linear search; the lists overlap, 238 and 239 being in both.
 */
#include "rules/Const.h"

#include <algorithm>

namespace rs {

bool Const::InArrow2Levels(int level) {
    return std::find(Arrow2Levels.begin(), Arrow2Levels.end(), level) != Arrow2Levels.end();
}
bool Const::InArrow3Levels(int level) {
    return std::find(Arrow3Levels.begin(), Arrow3Levels.end(), level) != Arrow3Levels.end();
}

} // namespace rs
