// The editor played as a player plays it: pointer and key events from an input timeline against
// the editor's scene, in simulation mode. Level 1's layout is built from an empty level with the
// palette and the mouse, played from the editor, undone to nothing and redone to the same file.
#include "editor/Editor.h"
#include "editor/EditorSession.h"
#include "editor/LevelDocument.h"
#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/draw/UI.h"
#include "engine/services/Clipboard.h"
#include "engine/services/Paths.h"
#include "engine/sim/Run.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace rs;
using namespace rs::editor;

namespace {

Json ReadLevel(int n) {
    return ReadJsonFile(ContentDir() / "levels" / ("Level" + std::to_string(n) + ".json"), "level");
}

/// Writes a timeline as a player's hand makes it: one event after another, a few frames apart.
class Script {
  public:
    explicit Script(World& world) : world_(world) {}
    Vec2 Screen(Vec2 at) const { return Vec2(Camera::WorldToScreen(Vec3(at, 0.0f))); }
    Script& Click(const std::string& name) {
        Add({{"click", name}});
        return *this;
    }
    Script& Key(const std::string& key) {
        Add({{"key", key}});
        return *this;
    }
    /// Presses at one world point and lets go at another (the same for a tap).
    Script& Drag(Vec2 from, Vec2 to) {
        const Vec2 a = Screen(from), b = Screen(to);
        Add({{"pointer", "down"}, {"pos", {a.x, a.y}}});
        for (int i = 1; i <= 4; ++i) {
            const Vec2 p = a + (b - a) * (static_cast<float>(i) / 4.0f);
            Add({{"pointer", "move"}, {"pos", {p.x, p.y}}});
        }
        Add({{"pointer", "up"}, {"pos", {b.x, b.y}}});
        return *this;
    }
    /// The same with a finger.
    Script& Swipe(Vec2 from, Vec2 to) {
        const Vec2 a = Screen(from), b = Screen(to);
        Add({{"touch", "began"}, {"id", 1}, {"pos", {a.x, a.y}}});
        for (int i = 1; i <= 4; ++i) {
            const Vec2 p = a + (b - a) * (static_cast<float>(i) / 4.0f);
            Add({{"touch", "moved"}, {"id", 1}, {"pos", {p.x, p.y}}});
        }
        Add({{"touch", "ended"}, {"id", 1}, {"pos", {b.x, b.y}}});
        return *this;
    }
    /// Presses on a shown UI object and lets go over a world point.
    Script& DragFromUi(const std::string& name, Vec2 to) {
        const auto from = ui::ScreenPointOf(world_, name);
        EXPECT_TRUE(from.has_value()) << name;
        const Vec2 a = from.value_or(Vec2(0)), b = Screen(to);
        Add({{"pointer", "down"}, {"pos", {a.x, a.y}}});
        Add({{"pointer", "move"}, {"pos", {(a.x + b.x) / 2, (a.y + b.y) / 2}}});
        Add({{"pointer", "up"}, {"pos", {b.x, b.y}}});
        return *this;
    }
    Script& Place(const std::string& key, Vec2 at) {
        Click("Palette_" + key);
        return Drag(at, at);
    }
    /// Waits `seconds` before the next event.
    Script& Wait(double seconds) {
        t_ += seconds;
        return *this;
    }
    Script& Shot(Vec2 point) {
        Add({{"shot", {point.x, point.y}}});
        return *this;
    }
    double end() const { return t_ + 0.5; }
    InputTimeline Timeline() const {
        return InputTimeline::Parse({{"events", events_}}, "the editor script");
    }

  private:
    void Add(Json e) {
        t_ += 0.1;
        e["t"] = t_;
        events_.push_back(e);
    }
    World& world_;
    Json events_ = Json::array();
    double t_ = 0.0;
};

SimResult Play(World& world, const Script& s, double extra = 0.0) {
    SimOptions opt;
    opt.seconds = s.end() + extra;
    opt.positionInterval = 0;
    return RunSimulation(world, opt, s.Timeline());
}

/// Level 1's layout placed piece by piece with the palette and the mouse.
void BuildLevelOne(Script& s) {
    s.Click("NewButton");
    s.Place("bow", {-7.0f, -3.0f});
    s.Place("ground", {0.0f, -4.3f});
    s.Place("spikes", {-0.6f, -3.75f});
    s.Place("goal", {7.8f, -3.2f});
    s.Place("boy", {1.5f, -1.8f});
    // A rope is drawn from its hook down to the boy, who then hangs on it.
    s.Click("Palette_rope");
    s.Drag({1.5f, 3.1f}, {1.5f, -2.3f});
}

class EditorScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        EditorSession::Get().Begin(LevelDocument::EmptyLevel(), "a test");
        // The editor's settings outlive its levels; each test starts from the first ones.
        EditorSession::Get().copyLevel = 1;
        EditorSession::Get().grid = true;
        OpenEditor();
    }
    /// The editor's scene, set up (its palette made) as the first frame leaves it.
    void OpenEditor() {
        world.LoadSceneNow(kEditorScene);
        world.Step(1);
    }
    EditorSession& session = EditorSession::Get();
    World world;
};

int CountTemplate(const LevelDocument& doc, const std::string& t) {
    int n = 0;
    for (int i = 0; i < doc.Count(); ++i)
        n += doc.Object(i).value("template", std::string()) == t;
    return n;
}

} // namespace

TEST_F(EditorScreen, LevelOneBuiltWithThePaletteAndTheMouseIsPassedInTestPlayAndUndoesToNothing) {
    Script s(world);
    BuildLevelOne(s);
    Play(world, s);
    ASSERT_EQ(world.activeSceneName(), kEditorScene);
    const LevelDocument& doc = session.doc;
    for (const char* t : {"templates/level/bow", "templates/terrain/ground", "templates/spikes",
                          "templates/goal", "templates/boy", "templates/rope"})
        EXPECT_EQ(CountTemplate(doc, t), 1) << t;
    ASSERT_EQ(doc.Count(), 6);
    const int rope = 5;
    ASSERT_EQ(doc.RopeTarget(rope), std::optional<int>(4)) << "the rope drawn down to the boy holds him";
    EXPECT_FLOAT_EQ(doc.Position(4).y, -1.831f);
    EXPECT_EQ(doc.Object(rope)["components"][0]["links"], 17);
    const std::string built = doc.Serialize();

    // One press plays it with the game's rules; Level 1's own shot passes it, and nothing of the
    // 280's progress is touched.
    Script play(world);
    play.Click("PlayButton").Wait(1.2333).Shot({-8.6613f, -4.542f}).Wait(6.0);
    const SimResult r = Play(world, play);
    EXPECT_EQ(world.activeSceneName(), kTestPlayScene);
    EXPECT_EQ(r.result, "pass");
    for (const PrefWrite& w : r.prefWrites)
        EXPECT_EQ(w.key.find("Level"), std::string::npos) << w.key;

    // The passed dialog has the way back too; in the editor the level is as it was left. Ctrl+Z
    // all the way gives the empty level, Ctrl+Shift+Z all the way the built one, byte for byte.
    Script back(world);
    back.Click("BackToEditor").Wait(0.2);
    Play(world, back);
    EXPECT_EQ(world.activeSceneName(), kEditorScene);
    world.Step(1);
    EXPECT_EQ(session.doc.Serialize(), built);
    Script undo(world);
    for (int i = 0; i < 14; ++i)
        undo.Key("Undo");
    Play(world, undo);
    EXPECT_EQ(session.doc.Serialize(), LevelDocument().Serialize());
    Script redo(world);
    for (int i = 0; i < 14; ++i)
        redo.Key("Redo");
    Play(world, redo);
    EXPECT_EQ(session.doc.Serialize(), built);
}

TEST_F(EditorScreen, TestPlayAndBackKeepTheEditAsItWasLeft) {
    Script s(world);
    s.Place("boy", {0.0f, 0.0f}).Place("goal", {5.0f, -3.2f});
    s.Drag({0.0f, -0.6f}, {-2.0f, -0.6f}); // the boy, moved by his body
    s.Click("PlayButton").Wait(0.5).Click("BackToEditor").Wait(0.2);
    Play(world, s);
    EXPECT_EQ(world.activeSceneName(), kEditorScene);
    ASSERT_EQ(session.doc.Count(), 2);
    EXPECT_FLOAT_EQ(session.doc.Position(0).x, -2.0f);
    EXPECT_EQ(session.selection, std::vector<int>{0}) << "what was chosen is still chosen";
    EXPECT_TRUE(session.history.CanUndo());
    Script undo(world);
    undo.Key("Undo");
    Play(world, undo);
    EXPECT_FLOAT_EQ(session.doc.Position(0).x, 0.0f) << "the move is the edit undone";
}

// Each tool through the screen, and what it leaves in the level.
TEST_F(EditorScreen, ToolsOfTheScreenEditTheLevel) {
    struct Case {
        const char* what;
        std::function<void(Script&)> script;
        std::function<void(const EditorSession&)> check;
    };
    const std::vector<Case> cases = {
        {"a piece dragged from the palette lands where it is let go",
         [](Script& s) {
             s.DragFromUi("Palette_goal", {3.0f, -3.2f});
         },
         [](const EditorSession& e) {
             ASSERT_EQ(e.doc.Count(), 1);
             EXPECT_FLOAT_EQ(e.doc.Position(0).x, 3.0f);
         }},
        {"a box drawn over the sky chooses what lies in it; Delete removes them",
         [](Script& s) {
             s.Place("goal", {3.0f, -3.2f}).Place("spring", {4.0f, -3.6f}).Place("goal", {-5.0f, -3.2f});
             s.Drag({2.0f, 0.5f}, {5.0f, -4.6f}).Key("Delete");
         },
         [](const EditorSession& e) {
             ASSERT_EQ(e.doc.Count(), 1);
             EXPECT_FLOAT_EQ(e.doc.Position(0).x, -5.0f);
         }},
        {"Ctrl+D copies what is chosen beside it",
         [](Script& s) {
             s.Place("spikes", {0.0f, -3.75f}).Key("Duplicate");
         },
         [](const EditorSession& e) {
             ASSERT_EQ(e.doc.Count(), 2);
             EXPECT_FLOAT_EQ(e.doc.Position(1).x, 0.5f);
             EXPECT_EQ(e.selection, std::vector<int>{1});
         }},
        {"the square handle sets a ledge's width",
         [](Script& s) {
             s.Place("ledge1", {0.0f, -2.25f});
             s.Drag({2.25f, -2.25f}, {3.25f, -2.25f});
         },
         [](const EditorSession& e) { EXPECT_NEAR(e.doc.Width(0), 6.0f, 0.051f); }},
        {"the ring above a stick turns it, by steps of the grid",
         [](Script& s) {
             s.Place("stick", {0.0f, 0.0f});
             s.Drag({0.0f, 0.7f}, {-1.0f, 0.0f});
         },
         [](const EditorSession& e) { EXPECT_FLOAT_EQ(e.doc.Rotation(0), 90.0f); }},
        {"a path's end is dragged by its dot",
         [](Script& s) {
             s.Place("ground", {0, 0}).Place("gunman", {0.0f, -3.4f});
             s.Drag({1.5f, -3.4f}, {3.0f, -3.4f});
         },
         [](const EditorSession& e) {
             const int g = 3;
             ASSERT_EQ(e.doc.Kind(g), PieceKind::Gunman);
             EXPECT_FLOAT_EQ(e.doc.Position(e.doc.Waypoints(g)[1]).x, 3.0f);
         }},
        {"without the grid a piece goes where it is put, to a hundredth",
         [](Script& s) {
             s.Key("Grid").Place("goal", {3.03f, -3.21f});
         },
         [](const EditorSession& e) {
             EXPECT_FALSE(e.grid);
             EXPECT_NEAR(e.doc.Position(0).x, 3.03f, 0.0101f);
         }},
        {"fingers do what the mouse does: a tap places, a swipe moves, the buttons undo",
         [](Script& s) {
             s.Click("Palette_spring").Swipe({-2.0f, -3.6f}, {-2.0f, -3.6f});
             s.Swipe({-2.0f, -3.6f}, {1.0f, -3.6f}).Click("UndoButton").Click("RedoButton");
         },
         [](const EditorSession& e) {
             ASSERT_EQ(e.doc.Count(), 1);
             EXPECT_FLOAT_EQ(e.doc.Position(0).x, 1.0f);
             EXPECT_EQ(e.history.Done(), 2u);
         }},
        {"the arrows nudge what is chosen by one step",
         [](Script& s) {
             s.Place("goal", {3.0f, -3.2f}).Key("Right").Key("Right").Key("Up");
         },
         [](const EditorSession& e) {
             EXPECT_FLOAT_EQ(e.doc.Position(0).x, 3.1f);
             EXPECT_FLOAT_EQ(e.doc.Position(0).y, -3.15f);
         }},
        {"a copy of a shipped level, chosen with the level buttons",
         [](Script& s) {
             s.Click("CopyOn10")
                 .Click("CopyNext")
                 .Click("CopyNext")
                 .Click("CopyPrevious")
                 .Click("CopyButton");
         },
         [](const EditorSession& e) {
             EXPECT_EQ(e.copyLevel, 12);
             EXPECT_EQ(e.doc.json()["objects"], ReadLevel(12)["objects"]);
             EXPECT_FALSE(e.history.CanUndo());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.Begin(LevelDocument::EmptyLevel(), "a test");
        session.grid = true;
        session.copyLevel = 1;
        OpenEditor();
        Script s(world);
        c.script(s);
        Play(world, s);
        c.check(session);
    }
}

TEST_F(EditorScreen, AShippedLevelIsCopiedNeverWritten) {
    const std::string before = ReadTextFile(ContentDir() / "levels" / "Level12.json", "Level12");
    Script s(world);
    s.Click("CopyOn10").Click("CopyNext").Click("CopyButton");
    s.Drag({0.0f, -4.3f}, {0.0f, -4.0f}).Click("SaveButton");
    Play(world, s);
    EXPECT_EQ(ReadTextFile(ContentDir() / "levels" / "Level12.json", "Level12"), before);
    EXPECT_TRUE(session.file.empty());
}

TEST_F(EditorScreen, CreateOnTheMainMenuOpensTheEditorOnTheLevelLastEdited) {
    Script s(world);
    s.Place("goal", {2.0f, -3.2f}).Click("MenuButton").Wait(0.3).Click("CreateButton").Wait(0.3);
    Play(world, s);
    EXPECT_EQ(world.activeSceneName(), kEditorScene);
    EXPECT_EQ(session.doc.Count(), 1) << "the edit waits in the session while the menu is shown";
    EXPECT_TRUE(world.paused()) << "nothing in the level moves while it is edited";
}

namespace {

/// Frames of the editor until its proof is over (found, or not), for as long as the search takes.
ProofResult ProofOf(World& world) {
    EditorSession& s = EditorSession::Get();
    const bool over = rs::testing::WaitFor(
        [&] {
            world.Step(1);
            return s.Proof().state != ProofResult::State::Searching &&
                   s.Proof().state != ProofResult::State::Idle;
        },
        std::chrono::minutes(5));
    EXPECT_TRUE(over) << "the proof never ended";
    world.Step(1);
    return s.Proof();
}

} // namespace

TEST_F(EditorScreen, ProveFindsOneArrowForLevelOneBuiltByHandAndAPassingProofForACopyOfLevel90) {
    Script s(world);
    BuildLevelOne(s);
    s.Click("ProveButton");
    Play(world, s);
    const ProofResult one = ProofOf(world);
    ASSERT_EQ(one.state, ProofResult::State::Found) << one.summary;
    EXPECT_EQ(one.arrows, 1);
    // The proof is written into the level: its solution, and the star scale it sets.
    EXPECT_EQ(session.doc.json()["meta"]["arrows"], 1);
    EXPECT_TRUE(session.doc.json().contains("solution"));
    // Its shot is drawn as the hint's faint flight over the level.
    const Editor* editor = world.FindComponent<Editor>();
    ASSERT_NE(editor, nullptr);
    const int marksWithFlight = editor->marks().shown();
    Script change(world);
    change.Key("Grid").Key("Grid");
    Play(world, change);
    EXPECT_EQ(editor->marks().shown(), marksWithFlight) << "the flight stays while the level does";

    Script copy(world);
    for (int i = 0; i < 8; ++i)
        copy.Click("CopyOn10");
    for (int i = 0; i < 9; ++i)
        copy.Click("CopyNext");
    copy.Click("CopyButton").Click("ProveButton");
    Play(world, copy);
    ASSERT_EQ(session.copyLevel, 90);
    const ProofResult copied = ProofOf(world);
    ASSERT_EQ(copied.state, ProofResult::State::Found) << copied.summary;
    // Level 90 is made for three arrows, but the proof finds the fewest that pass it (two today:
    // one flight can cut the second saw's rope and the boy's). What it found and wrote into the
    // level passes when played, with as many arrows as it says.
    EXPECT_GE(copied.arrows, 2);
    EXPECT_LE(copied.arrows, 3);
    EXPECT_EQ(session.doc.json()["meta"]["arrows"], copied.arrows);
    World replay;
    replay.scenes().AddScene("my/proved", session.doc.json());
    SimOptions opt;
    opt.scene = "my/proved";
    opt.seconds = 20.0;
    opt.stopAfterOutcome = 0.5;
    const SimResult r =
        RunSimulation(replay, opt, InputTimeline::Parse(session.doc.json()["solution"], "proof"));
    EXPECT_EQ(r.result, "pass");
    EXPECT_EQ(r.shots, copied.arrows);
}

TEST_F(EditorScreen, OnlyAProvenLevelIsSharedAndItsCodeBringsBackTheSameLevel) {
    const rs::testing::TempDir data("ropeshot-editor-share");
    paths::SetDataDir(data.path());
    clipboard::Set("");
    Script s(world);
    s.Place("goal", {3.0f, -3.2f}).Click("ShareButton");
    Play(world, s);
    EXPECT_EQ(clipboard::Get(), "") << "an unproven level is not shared";
    EXPECT_NE(session.status.find("Not shared"), std::string::npos) << session.status;

    Script prove(world);
    prove.Click("CopyButton").Click("ProveButton");
    Play(world, prove);
    ASSERT_EQ(ProofOf(world).state, ProofResult::State::Found);
    const std::string proven = session.doc.Serialize();
    Script share(world);
    share.Click("ShareButton")
        .Click("ExportButton")
        .Click("SaveButton")
        .Click("NewButton")
        .Click("ImportButton");
    Play(world, share);
    EXPECT_NE(clipboard::Get(), "");
    EXPECT_EQ(session.doc.Serialize(), proven) << "the code pasted back is the level shared";
    EXPECT_TRUE(
        std::filesystem::exists(data.path() / "exports" / (session.savedId.empty() ? "level.json" : "")) ||
        !std::filesystem::is_empty(data.path() / "exports"));
    EXPECT_FALSE(std::filesystem::is_empty(data.path() / "levels"))
        << "Save keeps it among the player's levels";
    paths::ClearDataDir();
}
