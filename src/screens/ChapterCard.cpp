/*
 * Shows the card between two chapters and moves on from it. EndsChapter tells a caller whether the
 * card is due, and ShowAfter records the level and loads the card's scene. The new scene's Start
 * fills the texts and backdrop from that number, and Continue adds one to it to find the next
 * level.
 */
#include "screens/ChapterCard.h"

#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Sprite.h"
#include "engine/draw/UI.h"
#include "engine/services/PreferenceStore.h"
#include "rules/Const.h"
#include "rules/Names.h"
#include "screens/Chapters.h"

#include <algorithm>
#include <string>

namespace rs {

void ChapterCard::Describe(TypeBuilder<ChapterCard>& t) {
    t.field("Title", &ChapterCard::Title)
        .field("Name", &ChapterCard::Name)
        .field("Stars", &ChapterCard::Stars)
        .field("NextName", &ChapterCard::NextName)
        .field("Sky", &ChapterCard::Sky)
        .field("Hills", &ChapterCard::Hills)
        .field("Ground", &ChapterCard::Ground)
        .action("Continue", &ChapterCard::Continue)
        .action("ToMap", &ChapterCard::ToMap);
}
RS_REGISTER_COMPONENT(ChapterCard)

bool ChapterCard::EndsChapter(World& world, int n) {
    if (n < 1 || n >= Const::MaxLevel) return false;
    const ChapterInfo* here = ChapterHolding(world, n);
    const ChapterInfo* next = ChapterHolding(world, n + 1);
    // Both pointers come from the one chapter table, so comparing addresses is enough. With
    // chapters 1-40 and 41-80, 40 passes, while 39 finds the same entry twice.
    return here && next && here != next && n == here->lastLevel;
}

void ChapterCard::ShowAfter(int n) {
    // Static, so the number outlives the scene change and reaches the new card's Start.
    passed_ = n;
    Scenes::Load(SceneNames::ChapterComplete);
}

void ChapterCard::Start() {
    if (passed_ == 0) {
        // Opened by name, not after a level: the card of the chapter the journey stands in.
        const int furthest = std::clamp(prefs::GetInt(PrefKeys::CurrentLevel, 0), 1, Const::MaxLevel);
        // Taking the chapter's last level keeps Continue right: a saved 12 in chapter 1-40 gives
        // 40, so Continue loads 41.
        if (const ChapterInfo* c = ChapterHolding(world(), furthest)) passed_ = c->lastLevel;
    }
    const ChapterInfo* done = ChapterHolding(world(), passed_);
    const ChapterInfo* next = ChapterHolding(world(), passed_ + 1);
    if (!done) return;
    if (Title) Title->text = "Chapter " + std::to_string(done->number) + " complete";
    if (Name) Name->text = done->name;
    const ChapterStars stars = StarsOf(*done);
    if (Stars) Stars->text = std::to_string(stars.got) + "/" + std::to_string(stars.most);
    if (NextName && next) NextName->text = "Next: " + next->name;
    for (auto [part, base] : {std::pair{&Sky, "art/sky"}, {&Hills, "art/hills"}, {&Ground, "art/ground"}})
        if (*part)
            if (SpriteRenderer* sr = (*part)->GetComponent<SpriteRenderer>()) {
                auto it = done->art.find(base);
                // A picture the look doesn't replace is drawn under its base name.
                sr->sprite = it == done->art.end() ? base : it->second;
            }
}

void ChapterCard::Continue() {
    Scenes::Load(LevelSceneName(passed_ + 1));
}

void ChapterCard::ToMap() {
    Scenes::Load(SceneNames::LoadingScreenLevelMap);
}

} // namespace rs
