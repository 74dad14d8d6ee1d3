#pragma once
// Helpers for the screen tests: a world on a real SQLite store in a temporary folder, clicks
// by object name through the UI's own click points, and records of the trace and analytics.
#include "engine/core/Content.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/draw/UI.h"
#include "engine/services/Analytics.h"
#include "engine/services/PreferenceStore.h"
#include "support/TempDir.h"
#include "support/UiClick.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace rs::testing {

using Json = nlohmann::json;

struct LoggedEvent {
    std::string name;
    std::vector<AnalyticsParam> params;
};

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        prefs::Open(dir_ / "progress.sqlite");
        analyticsId_ =
            Analytics::AddObserver([this](std::string_view name, const std::vector<AnalyticsParam>& p) {
                events.push_back({std::string(name), p});
            });
        traceId_ = trace::AddSink([this](const Json& e) {
            if (e.value("type", "") == "scene_loaded") scenesLoaded.push_back(e["scene"]);
            if (e.value("type", "") == "dialog_shown") dialogsShown.push_back(e["name"]);
        });
    }
    void TearDown() override {
        trace::RemoveSink(traceId_);
        Analytics::RemoveObserver(analyticsId_);
        prefs::Close();
    }

    /// A level scene in memory with the in-level buttons and caption every level includes.
    void AddLevel(const std::string& name, Json objects = Json::array()) {
        w.scenes().AddScene(name, {{"include", {"templates/level/ui"}}, {"objects", objects}});
    }
    void LoadNow(const std::string& name) {
        w.LoadSceneNow(name);
        w.Step(1);
    }
    /// Press and release on the named object, as a player would, through the UI's click point.
    void Click(const std::string& name) { ASSERT_TRUE(testing::Click(w, name)); }
    /// Main menu, the map, the level's button: the way a player comes to a level.
    void EnterFromTheMenu(const std::string& level) {
        LoadNow("MainMenu");
        Click("LevelMapButton");
        for (int i = 0; i < 600 && w.activeSceneName() != "LevelMap"; ++i)
            w.Step(1);
        ASSERT_EQ(w.activeSceneName(), "LevelMap");
        w.Step(1);
        Click("LevelButton" + level.substr(5));
        w.Step(1);
        ASSERT_EQ(w.activeSceneName(), level);
    }
    bool Clickable(const std::string& name) {
        return w.hooks.uiScreenPointOf && w.hooks.uiScreenPointOf(w, name);
    }
    void PressKey(Key k) {
        InputFrame f;
        f.keysPressed = {k};
        w.Frame(f);
    }
    /// Shown: the object exists and is active in the hierarchy.
    bool Shown(const std::string& name) {
        Object* o = w.FindObject(name);
        return o && o->activeInHierarchy();
    }
    /// Some object of this name is shown (several objects may carry one name).
    bool AnyShown(const std::string& name) {
        for (Object* o : w.AllObjects())
            if (o->name == name && !o->destroyPending() && o->activeInHierarchy()) return true;
        return false;
    }
    Object* Find(const std::string& name) { return w.FindObject(name); }
    /// Every saved value, read back from the file by a second store.
    std::map<std::string, int> Saved() {
        prefs::Close();
        std::map<std::string, int> all = PreferenceStore(dir_ / "progress.sqlite").All();
        prefs::Open(dir_ / "progress.sqlite");
        return all;
    }

    TempDir dir_;
    World w;
    std::vector<LoggedEvent> events;
    std::vector<std::string> scenesLoaded;
    std::vector<std::string> dialogsShown;

  private:
    int analyticsId_ = 0;
    int traceId_ = 0;
};

inline std::string TextParam(const LoggedEvent& e, const std::string& name) {
    for (auto& p : e.params)
        if (p.name == name && std::holds_alternative<std::string>(p.value))
            return std::get<std::string>(p.value);
    return "<missing>";
}
inline std::int64_t IntParam(const LoggedEvent& e, const std::string& name) {
    for (auto& p : e.params)
        if (p.name == name && std::holds_alternative<std::int64_t>(p.value))
            return std::get<std::int64_t>(p.value);
    return -1;
}

} // namespace rs::testing
