#pragma once
// The seven chapters as the player meets them: each one's name and look (content/chapters.json,
// written by tools/art/make_art.py), which chapter a level belongs to (its file's meta.chapter),
// and the look put on a level's pictures when it starts.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <map>
#include <string>
#include <vector>

namespace rs {

class World;
template <class T> class TypeBuilder;

struct ChapterInfo {
    int number = 0;
    std::string name;
    /// The sky of its look, for the map's picture of the chapter.
    std::string sky;
    /// Picture by picture, what the look draws instead ("art/sky" -> "art/ch5_sky").
    std::map<std::string, std::string> art;
    /// The colour its level buttons on the map are drawn in (white: as painted).
    Vec3 tint{1.0f, 1.0f, 1.0f};
    /// The rate the music plays at in its levels (its key and tempo; 1 as written).
    float music = 1.0f;
    /// Its levels, first to last (from the level files' meta.chapter).
    int firstLevel = 0, lastLevel = 0;
};

/// Every chapter in order, with the levels of each. Read once per content folder; an absent or
/// unreadable table gives one chapter holding every level, drawn as today.
const std::vector<ChapterInfo>& Chapters(World& world);

/// The chapter of level `n` (meta.chapter of its file); 0 for a level without one.
int ChapterOfLevel(World& world, int n);

/// The chapter holding level `n`, or nullptr.
const ChapterInfo* ChapterHolding(World& world, int n);

/// Stars saved for a chapter's levels (best scores) and the most it can hold.
struct ChapterStars {
    int got = 0, most = 0;
};
ChapterStars StarsOf(const ChapterInfo& chapter);

/// Puts the running level's chapter look on every picture of the scene when the level starts:
/// the sky, the hills, the ground and the ledges its chapter draws in its own way; and the
/// music in the chapter's key.
class ChapterLook : public Behaviour {
  public:
    static void Describe(TypeBuilder<ChapterLook>& t);
    void Start() override;
};

} // namespace rs
