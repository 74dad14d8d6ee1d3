#include "screens/ChapterMap.h"

#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Sprite.h"
#include "engine/draw/UI.h"
#include "engine/draw/UISystem.h"
#include "engine/services/PreferenceStore.h"
#include "rules/Const.h"
#include "rules/Names.h"
#include "screens/Chapters.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace rs {

namespace {

/// The tab of the chapter in view is drawn full; the others are a little faded.
constexpr float kTabInView = 1.0f, kTabAside = 0.6f;

Object* Child(Object* o, const char* name) {
    if (!o) return nullptr;
    for (Object* c : o->children())
        if (c->name == name) return c;
    return nullptr;
}

void SetText(Object* o, const std::string& s) {
    if (Text* t = o ? o->GetComponent<Text>() : nullptr) t->text = s;
}

/// The chapter's look for the backdrop picture `base` ("art/sky").
std::string LookOf(const ChapterInfo& c, const std::string& base) {
    auto it = c.art.find(base);
    return it == c.art.end() ? base : it->second;
}

} // namespace

void ChapterMap::Describe(TypeBuilder<ChapterMap>& t) {
    t.field("tabTemplate", &ChapterMap::tabTemplate)
        .field("Journey", &ChapterMap::Journey)
        .field("Map", &ChapterMap::Map)
        .field("Spacer", &ChapterMap::Spacer)
        .field("Heading", &ChapterMap::Heading)
        .field("Sky", &ChapterMap::Sky)
        .field("Hills", &ChapterMap::Hills)
        .field("Ground", &ChapterMap::Ground);
}
RS_REGISTER_COMPONENT(ChapterMap)

int ChapterMap::CurrentChapter() {
    const int next = std::clamp(prefs::GetInt(PrefKeys::CurrentLevel, 0) + 1, 1, Const::MaxLevel);
    const ChapterInfo* c = ChapterHolding(world(), next);
    return c ? c->number : 1;
}

float ChapterMap::RowTop(int level) const {
    const GridLayout* grid = Spacer ? Spacer->GetComponent<GridLayout>() : nullptr;
    if (!grid) return 0.0f;
    int index = 0;
    for (Object* b : Spacer->children()) {
        if (b->name == "LevelButton" + std::to_string(level)) break;
        ++index;
    }
    const int cols = std::max(1, grid->columns);
    return static_cast<float>(index / cols) * (grid->cellSize.y + grid->spacing.y);
}

void ChapterMap::ShowChapter(int number) {
    ScrollView* view = Map ? Map->GetComponent<ScrollView>() : nullptr;
    for (const ChapterInfo& c : Chapters(world()))
        if (c.number == number && view) {
            view->scroll = RowTop(c.firstLevel);
            // Where the player asked to be, not where an earlier visit left the map.
            view->restored_ = true;
        }
    Follow(number);
}

void ChapterMap::Start() {
    const int current = CurrentChapter();
    for (const ChapterInfo& c : Chapters(world())) {
        // The first level of a chapter shows the one new thing alone: it is marked as the
        // one that teaches.
        if (Object* b = world().FindObject("LevelButton" + std::to_string(c.firstLevel)))
            if (Object* teaches = Child(b, "Teaches")) teaches->SetActive(true);
        // The chapter's buttons in a touch of its sky: the chapters read as bands down the map.
        for (int n = c.firstLevel; n >= 1 && n <= c.lastLevel; ++n)
            if (Object* b = world().FindObject("LevelButton" + std::to_string(n)))
                if (UIImage* img = b->GetComponent<UIImage>()) img->color = c.tint;
        if (!tabTemplate || !Journey) continue;
        Object* tab = Instantiate(tabTemplate);
        tab->name = "Chapter" + std::to_string(c.number);
        SetText(Child(tab, "Name"), c.name);
        const ChapterStars stars = StarsOf(c);
        SetText(Child(tab, "Stars"), std::to_string(stars.got) + "/" + std::to_string(stars.most));
        if (Object* picture = Child(tab, "Picture"))
            if (UIImage* img = picture->GetComponent<UIImage>()) img->sprite = c.sky;
        if (Object* here = Child(tab, "Here")) here->SetActive(c.number == current);
        if (Button* button = tab->GetComponent<Button>()) {
            Ref<ChapterMap> self(this);
            const int number = c.number;
            button->AddListener([self, number] {
                if (self) self->ShowChapter(number);
            });
        }
        tab->SetParent(Journey.get(), false);
        _tabs.emplace_back(tab);
    }
    // The map keeps where the player left it while the game runs (the UI's kept scroll
    // positions); it opens at the player's chapter instead when the journey has moved on to
    // another chapter since the last visit, and on the first.
    const auto ui = SystemOf(world());
    ScrollView* view = Map ? Map->GetComponent<ScrollView>() : nullptr;
    const std::string place = world().activeSceneName() + "/" + (Map ? Map->path() : std::string());
    const std::string openedAt = place + "#chapter";
    const bool sameChapter = ui && ui->kept.count(place) && ui->kept.count(openedAt) &&
                             ui->kept.at(openedAt) == static_cast<float>(current);
    if (sameChapter && view) {
        view->scroll = ui->kept.at(place);
        view->restored_ = true;
        Update();
    } else {
        ShowChapter(current);
    }
    if (ui) ui->kept[openedAt] = static_cast<float>(current);
}

void ChapterMap::Update() {
    const ScrollView* view = Map ? Map->GetComponent<ScrollView>() : nullptr;
    const GridLayout* grid = Spacer ? Spacer->GetComponent<GridLayout>() : nullptr;
    if (!view || !grid || Spacer->children().empty()) return;
    // The row under the middle of the view decides; before the first layout the view's height
    // is not known yet and the top row does.
    const float pitch = grid->cellSize.y + grid->spacing.y;
    const float middle = view->scroll + std::max(0.0f, view->viewportHeight_ * 0.5f - grid->padding.y);
    const int cols = std::max(1, grid->columns);
    const auto& buttons = Spacer->children();
    const int index = std::clamp(static_cast<int>(std::floor(middle / pitch)) * cols, 0,
                                 static_cast<int>(buttons.size()) - 1);
    const std::string name = buttons[static_cast<std::size_t>(index)]->name;
    const int level = std::atoi(name.c_str() + std::string("LevelButton").size());
    const ChapterInfo* c = ChapterHolding(world(), level);
    if (c && c->number != _inView) Follow(c->number);
}

void ChapterMap::Follow(int number) {
    _inView = number;
    const ChapterInfo* info = nullptr;
    for (const ChapterInfo& c : Chapters(world()))
        if (c.number == number) info = &c;
    if (!info) return;
    if (Heading) Heading->text = "Chapter " + std::to_string(number) + ": " + info->name;
    for (auto [part, base] : {std::pair{&Sky, "art/sky"}, {&Hills, "art/hills"}, {&Ground, "art/ground"}})
        if (*part)
            if (SpriteRenderer* sr = (*part)->GetComponent<SpriteRenderer>())
                sr->sprite = LookOf(*info, base);
    for (const Ref<Object>& tab : _tabs)
        if (tab)
            if (UIImage* img = tab->GetComponent<UIImage>())
                img->alpha = tab->name == "Chapter" + std::to_string(number) ? kTabInView : kTabAside;
}

} // namespace rs
