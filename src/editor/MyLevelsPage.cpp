#include "editor/MyLevelsPage.h"

#include "editor/MyLevels.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/UI.h"
#include "screens/ChapterMap.h"
#include "screens/LevelButton.h"
#include "screens/MapPage.h"

namespace rs::editor {

namespace {
constexpr const char* kHeading = "My levels";
constexpr const char* kNone = "No levels of your own yet: make one with Create on the main menu";
} // namespace

void MyLevelsPage::Describe(TypeBuilder<MyLevelsPage>& t) {
    t.field("levelButton", &MyLevelsPage::levelButton)
        .field("Page", &MyLevelsPage::Page)
        .field("Spacer", &MyLevelsPage::Spacer)
        .field("Empty", &MyLevelsPage::Empty)
        .field("Map", &MyLevelsPage::Map)
        .field("Journey", &MyLevelsPage::Journey)
        .field("Heading", &MyLevelsPage::Heading)
        .field("TabLabel", &MyLevelsPage::TabLabel)
        .action("Toggle", &MyLevelsPage::Toggle)
        .action("ShowMyLevels", &MyLevelsPage::ShowMyLevels)
        .action("ShowChapters", &MyLevelsPage::ShowChapters);
}
RS_REGISTER_COMPONENT(MyLevelsPage)

void MyLevelsPage::Start() {
    FillList();
    _open = screens::OpenMapPage(world()) == screens::MapPage::MyLevels;
    Apply();
}

void MyLevelsPage::FillList() {
    if (!levelButton || !Spacer) return;
    const std::vector<MyLevel> levels = ListMyLevels();
    for (const MyLevel& level : levels) {
        Object* root = Instantiate(levelButton);
        root->name = "MyLevel_" + level.id;
        LevelButton* shown = root->GetComponent<LevelButton>();
        Button* button = root->GetComponent<Button>();
        if (shown && shown->LevelText)
            shown->LevelText->text = level.problem.empty() ? level.title : "Damaged";
        if (shown) {
            for (auto [star, n] : {std::pair{&shown->star1, 1}, {&shown->star2, 2}, {&shown->star3, 3}})
                if (*star && level.stars >= n) (*star)->SetActive(true);
        }
        if (button) {
            // A damaged file is shown, not hidden: the player sees that it is there and cannot
            // be played, and its file stays for the player to mend.
            button->interactable = level.problem.empty();
            Ref<MyLevelsPage> self(this);
            const std::string id = level.id;
            button->AddListener([self, id] {
                if (self) self->Play(id);
            });
        }
        root->SetParent(Spacer.get(), false);
    }
    if (Empty) Empty->text = levels.empty() ? kNone : "";
}

void MyLevelsPage::Apply() {
    screens::SetMapPage(world(), _open ? screens::MapPage::MyLevels : screens::MapPage::Chapters);
    if (Page) Page->SetActive(_open);
    if (Empty) Empty->object().SetActive(_open && !Empty->text.empty());
    if (Map) Map->SetActive(!_open);
    if (Journey) Journey->SetActive(!_open);
    if (TabLabel) TabLabel->text = _open ? "Chapters" : kHeading;
    if (Heading && _open) Heading->text = kHeading;
}

void MyLevelsPage::Update() {
    // The chapters' page names the chapter in view as the map scrolls; on this page the heading
    // stays its own.
    if (_open && Heading && Heading->text != kHeading) Heading->text = kHeading;
}

void MyLevelsPage::Toggle() {
    if (_open)
        ShowChapters();
    else
        ShowMyLevels();
}

void MyLevelsPage::ShowMyLevels() {
    _open = true;
    Apply();
}

void MyLevelsPage::ShowChapters() {
    _open = false;
    Apply();
    // The heading names the chapter in view again.
    if (ChapterMap* chapters = world().FindComponent<ChapterMap>())
        chapters->ShowChapter(chapters->ChapterInView());
}

void MyLevelsPage::Play(const std::string& id) {
    std::string error;
    const auto level = LoadMyLevel(id, &error);
    if (!level) {
        Log::Error("my levels: " + error);
        if (Empty) {
            Empty->text = error;
            Empty->object().SetActive(true);
        }
        return;
    }
    const std::string scene = RegisterMyLevelScene(world(), id, *level);
    screens::SetMapPage(world(), screens::MapPage::MyLevels);
    world().LoadScene(scene);
}

} // namespace rs::editor
