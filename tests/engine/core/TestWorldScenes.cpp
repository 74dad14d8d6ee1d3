// Scene loading: objects that survive loads, background loads held at 0.9, and names that
// match a scene only when case is ignored.
#include "support/LogCapture.h"

#include "engine/core/Content.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace rs {
namespace {

/// Counts its hooks; optionally keeps itself across scene loads, as the music player does.
class SceneCounter : public Behaviour {
  public:
    bool survive = false;
    static void Describe(TypeBuilder<SceneCounter>& t) { t.field("survive", &SceneCounter::survive); }
    static inline int created = 0, started = 0, destroyed = 0;
    int updates = 0;
    void OnCreate() override {
        ++created;
        if (survive) object().DontDestroyOnLoad();
    }
    void Start() override { ++started; }
    void Update() override { ++updates; }
    void OnDestroy() override { ++destroyed; }
};
RS_REGISTER_COMPONENT(SceneCounter)

Json Scene(std::initializer_list<Json> objects) {
    Json list = Json::array();
    for (auto& o : objects)
        list.push_back(o);
    return {{"objects", list}};
}
Json Named(const std::string& name) {
    return {{"name", name}};
}

class SceneLoadTest : public ::testing::Test {
  protected:
    void SetUp() override { SceneCounter::created = SceneCounter::started = SceneCounter::destroyed = 0; }
};

TEST_F(SceneLoadTest, MarkedObjectsSurviveLoadsWithTheirChildrenAndAreNotCreatedAgain) {
    World w;
    w.scenes().AddScene("Menu", Scene({{{"name", "Music"},
                                        {"components", {{{"type", "SceneCounter"}, {"survive", true}}}},
                                        {"children", {Named("Speaker")}}},
                                       {{"name", "Button"}, {"components", {{{"type", "SceneCounter"}}}}}}));
    w.scenes().AddScene("Map", Scene({Named("Tile")}));
    w.LoadSceneNow("Menu");
    w.Step(2);
    Ref<Object> music = w.FindObject("Music");
    Ref<Object> speaker = w.FindObject("Speaker");
    Ref<Object> button = w.FindObject("Button");
    Ref<SceneCounter> counter = music->GetComponent<SceneCounter>();

    w.LoadScene("Map"); // outside a frame it happens at once
    EXPECT_EQ(w.activeSceneName(), "Map");
    EXPECT_TRUE(music);
    EXPECT_TRUE(speaker);
    EXPECT_EQ(speaker->parent(), music.get());
    EXPECT_FALSE(button);
    EXPECT_NE(w.FindObject("Tile"), nullptr);
    EXPECT_EQ(SceneCounter::destroyed, 1);

    // And again from inside a frame: the load takes effect at the end of it.
    const int before = counter->updates;
    w.Step(1);
    w.scenes().AddScene("Level1", Scene({Named("Bow")}));
    Ref<Object> tile = w.FindObject("Tile");
    struct Loader : Behaviour {
        void Update() override {
            if (!done) Scenes::Load("Level1");
            done = true;
        }
        bool done = false;
    };
    tile->AddComponent<Loader>();
    w.Step(1);
    EXPECT_EQ(w.activeSceneName(), "Level1");
    EXPECT_FALSE(tile);
    EXPECT_TRUE(music);
    w.Step(3);
    EXPECT_GT(counter->updates, before + 3);
    EXPECT_EQ(SceneCounter::created, 2); // Music and Button, once each
    EXPECT_EQ(SceneCounter::started, 2);
}

TEST_F(SceneLoadTest, ASceneLoadedDuringAFrameIsSetUpBeforeItIsFirstDrawn) {
    // What a level's first frame builds (ropes, texts, hidden dialogs) is in its first picture,
    // whether a button loads it or a background load lets it in; its every-frame steps and
    // the routines its first-frame steps start wait for the next frame.
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "background load" : "load");
        World w;
        w.scenes().AddScene("Map", Scene({Named("Tile")}));
        w.scenes().AddScene("Level1",
                            Scene({{{"name", "Bow"}, {"components", {{{"type", "SceneCounter"}}}}}}));
        w.LoadSceneNow("Map");
        w.Step(1);
        struct Loader : Behaviour {
            bool background = false, done = false;
            void Update() override {
                if (done) return;
                done = true;
                if (background)
                    Scenes::LoadAsync("Level1");
                else
                    Scenes::Load("Level1");
            }
        };
        w.FindObject("Tile")->AddComponent<Loader>()->background = background;
        struct Drawn {
            std::string scene;
            int started = 0, updates = -1;
        };
        std::vector<Drawn> drawn;
        w.hooks.draw = [&](World& world) {
            Drawn d{world.activeSceneName(), SceneCounter::started, -1};
            if (Object* bow = world.FindObject("Bow")) d.updates = bow->GetComponent<SceneCounter>()->updates;
            drawn.push_back(d);
        };
        for (int i = 0; i < 4 && (drawn.empty() || drawn.back().scene != "Level1"); ++i)
            w.Step(1);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.back().scene, "Level1");
        EXPECT_EQ(drawn.back().started, 1);
        EXPECT_EQ(drawn.back().updates, 0);
        w.Step(1);
        EXPECT_EQ(SceneCounter::started, 1);
        EXPECT_EQ(drawn.back().updates, 1);
        SceneCounter::started = 0;
    }
}

TEST_F(SceneLoadTest, BackgroundLoadHoldsAtExactlyNineTenthsUntilAllowed) {
    // Held back for some frames, or allowed from the start: either way a load that is read at
    // once reports 0.9 at once, and the frame in which activation is allowed is drawn with the
    // old scene before the new one replaces it.
    for (int heldFrames : {0, 1, 120}) {
        SCOPED_TRACE(heldFrames);
        World w;
        w.scenes().AddScene("Startup", Scene({Named("Spinner")}));
        w.scenes().AddScene("MainMenu", Scene({Named("PlayButton")}));
        w.LoadSceneNow("Startup");
        std::vector<std::string> drawn;
        w.hooks.draw = [&](World& world) { drawn.push_back(world.activeSceneName()); };
        auto load = w.LoadSceneAsync("MainMenu");
        EXPECT_EQ(load->progress(), 0.9f); // exactly, so that a "progress == 0.9" test holds
        load->allowSceneActivation = heldFrames == 0;
        for (int i = 0; i < heldFrames; ++i) {
            w.Step(1);
            EXPECT_EQ(load->progress(), 0.9f);
        }
        EXPECT_FALSE(load->isDone());
        EXPECT_EQ(w.activeSceneName(), "Startup");

        load->allowSceneActivation = true;
        w.Step(1);
        EXPECT_FALSE(load->isDone());
        EXPECT_EQ(drawn.back(), "Startup");
        w.Step(1);
        EXPECT_TRUE(load->isDone());
        EXPECT_EQ(load->progress(), 1.0f);
        EXPECT_EQ(drawn.back(), "MainMenu");
        EXPECT_EQ(w.activeSceneName(), "MainMenu");
        EXPECT_NE(w.FindObject("PlayButton"), nullptr);
        EXPECT_EQ(w.FindObject("Spinner"), nullptr);
    }
}

/// Asks, as its object goes with the old scene, for another object to be destroyed.
class Farewell : public Behaviour {
  public:
    Ref<Object> target;
    static void Describe(TypeBuilder<Farewell>& t) { t.field("target", &Farewell::target); }
    void OnDestroy() override { Destroy(target.get()); }
};
RS_REGISTER_COMPONENT(Farewell)

// A survivor that the old scene's last handlers destroy is destroyed, whether the load happens
// at once (outside a frame) or at the end of a frame; before, the request was dropped and the
// survivor, marked as going, could never be destroyed at all.
TEST_F(SceneLoadTest, ADestroyAskedForWhileTheOldSceneGoesReachesASurvivor) {
    for (const bool inFrame : {false, true}) {
        SCOPED_TRACE(inFrame ? "load at the end of a frame" : "load at once");
        World w;
        w.scenes().AddScene(
            "Menu",
            Scene({{{"name", "Music"},
                    {"id", "music"},
                    {"components", {{{"type", "SceneCounter"}, {"survive", true}}}}},
                   {{"name", "Door"}, {"components", {{{"type", "Farewell"}, {"target", "@music"}}}}}}));
        w.scenes().AddScene("Map", Scene({Named("Tile")}));
        w.LoadSceneNow("Menu");
        w.Step(1);
        Ref<Object> music = w.FindObject("Music");
        ASSERT_TRUE(music);
        if (inFrame) {
            struct Loader : Behaviour {
                void Update() override { Scenes::Load("Map"); }
            };
            w.FindObject("Door")->AddComponent<Loader>();
            w.Step(1);
        } else {
            w.LoadScene("Map");
        }
        EXPECT_EQ(w.activeSceneName(), "Map");
        EXPECT_FALSE(music) << "the survivor was asked to go with the old scene";
        EXPECT_NE(w.FindObject("Tile"), nullptr);
        w.Step(2);
        EXPECT_EQ(w.FindObject("Music"), nullptr);
    }
}

// A background load that was going to replace the scene is dropped when a scene is loaded by
// name: the scene asked for by name stays, whether the load was allowed to activate or held
// back and allowed later.
TEST_F(SceneLoadTest, LoadingASceneByNameCancelsABackgroundLoad) {
    for (const bool heldBack : {false, true}) {
        SCOPED_TRACE(heldBack ? "held back, then allowed" : "allowed from the start");
        World w;
        // A load that takes half a second, so that it is still under way when Level1 is asked for.
        w.mutableOptions().backgroundLoadProgress = [](double seconds) {
            return static_cast<float>(std::min(0.9, seconds / 0.5 * 0.9));
        };
        w.scenes().AddScene("Startup", Scene({Named("Spinner")}));
        w.scenes().AddScene("MainMenu", Scene({Named("PlayButton")}));
        w.scenes().AddScene("Level1", Scene({Named("Bow")}));
        w.LoadSceneNow("Startup");
        auto load = w.LoadSceneAsync("MainMenu");
        load->allowSceneActivation = !heldBack;
        w.Step(3);
        struct Loader : Behaviour {
            void Update() override { Scenes::Load("Level1"); }
        };
        w.FindObject("Spinner")->AddComponent<Loader>();
        w.Step(1);
        ASSERT_EQ(w.activeSceneName(), "Level1");
        load->allowSceneActivation = true;
        w.Run(2.0f);
        EXPECT_EQ(w.activeSceneName(), "Level1");
        EXPECT_NE(w.FindObject("Bow"), nullptr);
        EXPECT_EQ(w.FindObject("PlayButton"), nullptr);
        EXPECT_FALSE(load->isDone());
    }
}

TEST_F(SceneLoadTest, NamesResolveExactlyFirstThenIgnoringCase) {
    World w;
    w.scenes().AddScene("MainMenu", Scene({Named("Menu")}));
    w.scenes().AddScene("Level12", Scene({Named("Level")}));
    w.scenes().AddScene("abc", Scene({Named("lower")}));
    w.scenes().AddScene("ABC", Scene({Named("upper")}));
    struct Case {
        const char* asked;
        const char* loaded;
    };
    const Case cases[] = {{"MainMenu", "MainMenu"}, {"Mainmenu", "MainMenu"}, {"MAINMENU", "MainMenu"},
                          {"level12", "Level12"},   {"ABC", "ABC"},           {"abc", "abc"}};
    for (const Case& c : cases) {
        w.LoadSceneNow(c.asked);
        EXPECT_EQ(w.activeSceneName(), c.loaded) << c.asked;
    }
    EXPECT_THROW(w.LoadSceneNow("Level999"), ContentError);
    testing::LogCapture log;
    EXPECT_FALSE(w.LoadScene("Main Menu"));
    EXPECT_EQ(w.activeSceneName(), "abc");
    EXPECT_NE(log.ErrorText().find("unknown scene \"Main Menu\""), std::string::npos) << log.ErrorText();
}

} // namespace
} // namespace rs
