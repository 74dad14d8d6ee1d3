// The real game window: `ropeshot play` started as a player would start it, on the display or
// under a virtual X server.
#include "engine/services/PreferenceStore.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// How to reach a display: nothing when there is one, xvfb-run when there is not, or nullopt.
/// A script that moves the focus or looks for the game's window by its title gets a virtual X
/// server of its own (`own`), so that windows of tests running beside it take nothing from it.
std::optional<std::vector<std::string>> DisplayPrefix(bool own = false) {
    const bool xvfb = !rs::testing::FindProgram("xvfb-run").empty();
    if (const char* d = std::getenv("DISPLAY"); d && *d && !(own && xvfb)) return std::vector<std::string>();
    if (xvfb) return std::vector<std::string>{"xvfb-run", "-a", "-s", "-screen 0 1600x900x24"};
    return std::nullopt;
}

struct PlayRun {
    int exitCode = -1;
    std::string log;
    /// The trace a script asked for with --trace "$D/trace.jsonl", one JSON event a line.
    std::vector<nlohmann::json> trace;
    /// The game kept its log in the data directory it was given.
    bool loggedInDataDir = false;
    /// What the store in the data directory holds after the script, and whether the game left
    /// it open (the write-ahead log of a store that was never closed).
    std::map<std::string, int> store;
    bool storeLeftOpen = false;
};

/// Runs a shell script on one display (the test's own virtual X server when there is no
/// display). In the script, `play` runs the game's `play` with a data directory of its own and a
/// minute's limit: a window that never closes fails with exit code 124 and its log instead of
/// holding the test until CTest gives up on it. `$D` is a scratch folder; `window PID` waits for
/// a game window (other than the window given) and prints its id; `seen TYPE [N]` waits (30 s at
/// most) until the trace holds N events of that type (1 if not given); `loaded` waits for the
/// first scene. `game` starts the game's `play` in the background with the same data directory and
/// no time limit, as a player's shell starts it (SIGINT and SIGTERM as the default, which a shell
/// takes from what it starts in the background), and leaves its process id in `$P`; `$G` is the
/// program. `own` runs it on a display of its own (see DisplayPrefix).
PlayRun PlayScript(const std::string& script, bool own = false) {
    const rs::testing::TempDir scratch("ropeshot-play");
    const fs::path& dir = scratch.path();
    {
        std::ofstream s(dir / "run.sh");
        s << "D='" << dir.string() << "'\n"
          << "G='" << ROPESHOT_BINARY << "'\n"
          << "game() { env --default-signal SDL_AUDIODRIVER=dummy \"$G\" play --data-dir \"$D\" \"$@\" & "
             "P=$!; }\n"
          << "play() { timeout -k 5 60 env SDL_AUDIODRIVER=dummy '" << ROPESHOT_BINARY
          << "' play --data-dir '" << dir.string() << "' \"$@\"; }\n"
          << "window() { timeout 30 sh -c 'until xdotool search --onlyvisible --name \"^Ropeshot$\"; do"
          << " sleep 0.1; done' | grep -v \"^${1:-none}$\" | head -n 1; }\n"
          << "loaded() { seen scene_loaded; sleep 0.5; }\n"
          << "seen() { n=0; until [ \"$(grep -c \"\\\"type\\\":\\\"$1\\\"\" \"$D/trace.jsonl\" "
             "2>/dev/null)\" -ge \"${2:-1}\" ]"
          << " || [ $n -ge 300 ]; do sleep 0.1; n=$((n+1)); done; }\n"
          << script << "\n";
    }
    std::vector<std::string> argv = *DisplayPrefix(own);
    argv.insert(argv.end(), {"sh", (dir / "run.sh").string()});
    PlayRun r;
    r.exitCode = rs::testing::Run(argv, dir / "out.txt");
    std::ifstream in(dir / "out.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    r.log = ss.str();
    r.loggedInDataDir = fs::exists(dir / "ropeshot.log");
    r.storeLeftOpen = fs::exists(dir / "progress.sqlite-wal") || fs::exists(dir / "progress.sqlite-journal");
    if (fs::exists(dir / "progress.sqlite")) r.store = rs::PreferenceStore(dir / "progress.sqlite").All();
    std::ifstream traceIn(dir / "trace.jsonl");
    for (std::string line; std::getline(traceIn, line);)
        if (!line.empty()) r.trace.push_back(nlohmann::json::parse(line, nullptr, false));
    return r;
}

PlayRun Play(const std::string& args) {
    return PlayScript("play " + args);
}

TEST(PlayWindowTest, OpensTheWindowPlaysAndQuitsCleanly) {
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r = Play("--scene render_basic --quit-after 2");
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_NE(r.log.find("window: renderer"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("[error]"), std::string::npos) << r.log;
    EXPECT_TRUE(r.loggedInDataDir) << "the game's files belong in the data directory it was given";
}

TEST(PlayWindowTest, UnknownSceneIsAnErrorNotAnEmptyWindow) {
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r = Play("--scene NoSuchScene --quit-after 1");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.log.find("no scene named \"NoSuchScene\""), std::string::npos) << r.log;
}

TEST(PlayWindowTest, TheLogSaysWhenEachSceneWasFirstDrawn) {
    // The default launch: the startup screen, then the main menu it loads, each logged once
    // with the milliseconds since the process started, in the order they were drawn. On a
    // display of its own, so that no other window takes the focus and pauses the game.
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r = PlayScript("play --quit-after 1", true);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    std::vector<std::pair<std::string, long>> shown;
    std::istringstream lines(r.log);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("Displayed ");
        if (at == std::string::npos) continue;
        std::istringstream words(line.substr(at + 10));
        std::string scene, plus, unit;
        long ms = -1;
        words >> scene >> plus >> unit;
        if (plus.size() > 1 && plus[0] == '+') ms = std::strtol(plus.c_str() + 1, nullptr, 10);
        EXPECT_EQ(unit, "ms") << line;
        shown.emplace_back(scene, ms);
    }
    ASSERT_EQ(shown.size(), 2u) << r.log;
    EXPECT_EQ(shown[0].first, "Startup");
    EXPECT_EQ(shown[1].first, "MainMenu");
    EXPECT_GT(shown[0].second, 0);
    EXPECT_GE(shown[1].second, shown[0].second);
    // The closing line counts the frames the loop played.
    EXPECT_NE(r.log.find("play: "), std::string::npos);
    EXPECT_NE(r.log.find(" frames in "), std::string::npos) << r.log;
}

TEST(PlayWindowTest, QuitsOnTimeWhenAnotherWindowTakesTheFocusFirst) {
    // Another window mapped while this one is still loading takes the focus, so this one may
    // never get a live frame and shows its paused picture instead. A scripted run must still
    // end on time. The second window is one that fails at once (an unknown scene), started at
    // a few offsets from the first, since which one wins the focus depends on timing.
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    for (const char* delay : {"0", "0.05", "0.15"}) {
        const PlayRun r =
            PlayScript("play --scene render_basic --quit-after 2 &\nFIRST=$!\nsleep " + std::string(delay) +
                           "\nplay --scene NoSuchScene --quit-after 1\nwait $FIRST",
                       true);
        EXPECT_EQ(r.exitCode, 0) << "second window after " << delay << " s\n" << r.log;
    }
}

/// The trace events of one type.
std::vector<nlohmann::json> Events(const PlayRun& r, const std::string& type) {
    std::vector<nlohmann::json> out;
    for (const auto& e : r.trace)
        if (e.is_object() && e.value("type", "") == type) out.push_back(e);
    return out;
}

// Level 1 in a 1280x720 window: the bow stands at window pixel (136, 576) (y down), and a pull
// to (60, 690) shoots up and to the right.
constexpr const char* kPressOnTheBow = "xdotool mousemove --window $W 136 576 mousedown 1; sleep 0.2; "
                                       "xdotool mousemove --window $W 60 690; sleep 0.3\n";

TEST(PlayWindowTest, LosingTheFocusMidAimShootsNothingAndPauses) {
    // Another window takes the focus while the button is still down on the bow; the release
    // comes later, to this window, through X's grab of the pressed pointer.
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r =
        PlayScript(std::string("play --scene Level1 --trace \"$D/trace.jsonl\" --quit-after 6 &\n"
                               "G=$!\nW=$(window)\nloaded\n") +
                       kPressOnTheBow +
                       "play --scene render_basic --quit-after 1.5 &\nO=$!\n"
                       "xdotool windowfocus --sync $(window $W); seen paused\n"
                       "xdotool mouseup 1\nwait $O\nwait $G\n",
                   true);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    ASSERT_FALSE(Events(r, "scene_loaded").empty()) << r.log;
    EXPECT_TRUE(Events(r, "shot").empty()) << "an arrow the player never let go of";
    const auto paused = Events(r, "paused");
    ASSERT_FALSE(paused.empty()) << "the level pauses itself when the window loses the focus\n" << r.log;
    EXPECT_TRUE(paused.front()["paused"].get<bool>());
}

TEST(PlayWindowTest, AWheelNotchOnTheMapMovesOneWholeRow) {
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r = PlayScript("play --scene LevelMap --trace \"$D/trace.jsonl\" --quit-after 4 &\n"
                                 "G=$!\nW=$(window)\nloaded\n"
                                 "xdotool mousemove --window $W 640 360 click 5; seen scroll 1\n"
                                 "xdotool click 5; seen scroll 2\nxdotool click 4; seen scroll 3\nwait $G\n",
                                 true);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    const auto scrolls = Events(r, "scroll");
    ASSERT_EQ(scrolls.size(), 3u) << r.log;
    // The map's rows are 170 pixels of button and 24 of space apart.
    EXPECT_FLOAT_EQ(scrolls[0]["scroll"].get<float>(), 194.0f);
    EXPECT_FLOAT_EQ(scrolls[1]["scroll"].get<float>(), 388.0f);
    EXPECT_FLOAT_EQ(scrolls[2]["scroll"].get<float>(), 194.0f);
}

TEST(PlayWindowTest, EscapePausesTheLevelAndEscapeAgainGoesOnWhereItWas) {
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r =
        PlayScript(std::string("play --scene Level1 --trace \"$D/trace.jsonl\" --quit-after 7 &\n"
                               "G=$!\nW=$(window)\nloaded\n"
                               "xdotool mousemove --window $W 640 100 key Escape; sleep 1.5\n") +
                       kPressOnTheBow + "xdotool mouseup 1; sleep 0.3\n" + "xdotool key Escape; sleep 0.3\n" +
                       kPressOnTheBow + "xdotool mouseup 1; sleep 0.5\nwait $G\n",
                   true);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    const auto paused = Events(r, "paused");
    ASSERT_EQ(paused.size(), 2u) << r.log;
    EXPECT_TRUE(paused[0]["paused"].get<bool>());
    EXPECT_FALSE(paused[1]["paused"].get<bool>());
    EXPECT_NEAR(paused[1]["t"].get<double>(), paused[0]["t"].get<double>(), 1e-6)
        << "game time stood still for the two seconds of the pause";
    EXPECT_EQ(Events(r, "scene_loaded").size(), 1u) << "neither the menu nor a fresh attempt";
    const auto shots = Events(r, "shot");
    ASSERT_EQ(shots.size(), 1u) << "the drag during the pause shoots nothing, the one after it does";
    EXPECT_EQ(shots[0]["remaining"].get<int>(), 4);
    EXPECT_GT(shots[0]["t"].get<double>(), paused[1]["t"].get<double>());
}

TEST(PlayWindowTest, KeysAloneFromTheMainMenuIntoALevelAimAndShoot) {
    // The ring takes the player from the menu's Play into the first level; there the arrows turn
    // the bow and Space shoots, with no ring left over from the menu to press a button instead.
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r =
        PlayScript("play --trace \"$D/trace.jsonl\" --quit-after 9 &\n"
                   "G=$!\nW=$(window)\nseen scene_loaded 2; sleep 0.5\n"
                   "xdotool mousemove --window $W 640 700; sleep 0.3\n"
                   "xdotool key Tab; sleep 0.2; xdotool key Return; seen scene_loaded 3; sleep 0.5\n"
                   "xdotool key Up; sleep 0.1; xdotool key Up; sleep 0.1; xdotool key space\n"
                   "seen shot; sleep 0.3\nwait $G\n",
                   true);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    std::vector<std::string> scenes;
    for (const auto& e : Events(r, "scene_loaded"))
        scenes.push_back(e["scene"]);
    EXPECT_EQ(scenes, (std::vector<std::string>{"Startup", "MainMenu", "Level1"})) << r.log;
    const auto shots = Events(r, "shot");
    ASSERT_EQ(shots.size(), 1u) << "Space shoots the keys' aim\n" << r.log;
    EXPECT_EQ(shots[0]["remaining"].get<int>(), 4);
}

TEST(PlayWindowTest, AKeyAimHeldAcrossThePauseShootsNothingAfterIt) {
    // Up aims, Escape pauses and Escape again goes on: the aim went with the pause, so Space
    // alone shoots nothing; a fresh aim does.
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r =
        PlayScript("play --scene Level1 --trace \"$D/trace.jsonl\" --quit-after 7 &\n"
                   "G=$!\nW=$(window)\nloaded\n"
                   "xdotool mousemove --window $W 640 100; sleep 0.3\n"
                   "xdotool key Up; sleep 0.2; xdotool key Escape; seen paused 1; sleep 0.3\n"
                   "xdotool key Escape; seen paused 2; sleep 0.3\n"
                   "xdotool key space; sleep 0.5\n"
                   "xdotool key Up; sleep 0.2; xdotool key space; seen shot; sleep 0.3\nwait $G\n",
                   true);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    const auto paused = Events(r, "paused");
    ASSERT_EQ(paused.size(), 2u) << r.log;
    const auto shots = Events(r, "shot");
    ASSERT_EQ(shots.size(), 1u) << "only the aim after the pause shoots\n" << r.log;
    EXPECT_GT(shots[0]["t"].get<double>(), paused[1]["t"].get<double>() + 0.1);
}

TEST(PlayWindowTest, TheWindowStartsAsThePlayerLeftItAndASizeAskedForIsForOneRun) {
    // A window the player resized opens at that size next time; `--size` opens one run at the
    // size asked for and leaves the remembered size alone.
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r = PlayScript("play --scene render_basic --quit-after 3 &\nG=$!\nW=$(window)\nsleep 0.5\n"
                                 "xdotool windowsize $W 1100 650\nwait $G\n"
                                 "play --scene render_basic --size 1000x700 --quit-after 1\n"
                                 "play --scene render_basic --quit-after 1\n",
                                 true);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    std::vector<std::string> sizes;
    for (std::size_t at = r.log.find("play: window "); at != std::string::npos;
         at = r.log.find("play: window ", at + 1))
        sizes.push_back(r.log.substr(at + 13, r.log.find_first_of(",\n ", at + 13) - at - 13));
    ASSERT_EQ(sizes.size(), 3u) << r.log;
    EXPECT_EQ(sizes[0], "1280x720") << "the first start of all";
    EXPECT_EQ(sizes[1], "1000x700") << "the size asked for";
    EXPECT_EQ(sizes[2], "1100x650") << "the size the player gave the window, not the one asked for once\n"
                                    << r.log;
}

/// A number the script printed as "NAME=VALUE", or -1.
long Printed(const std::string& log, const std::string& name) {
    const auto at = log.find("\n" + name + "=");
    if (at == std::string::npos) return -1;
    return std::strtol(log.c_str() + at + name.size() + 2, nullptr, 10);
}

TEST(PlayWindowTest, TerminateAndInterruptEndTheGameAtOnceWithTheStoreClosed) {
    // A player's window is resized (the game keeps the size for the next start when it ends),
    // then the game gets a signal: playing, paused in the background, and with pipes where its
    // cached pictures were (reading one must not hold the start). It ends within a second, as
    // if the window had been closed: the size saved, the store closed, the closing line logged.
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    struct Case {
        const char* name;
        const char* signal;
        const char* before; // script run before the game starts
        const char* after;  // script run once it shows its scene
        bool paused;
    };
    const char* background =
        "xdotool windowfocus \"$(xwininfo -root | awk '/Window id/{print $4}')\"\nsleep 1.5";
    const char* pipes = "play --scene render_basic --quit-after 1 >/dev/null 2>&1\n"
                        "for f in \"$D\"/cache/art/*.rgba; do rm \"$f\"; mkfifo \"$f\"; done\n"
                        "ls \"$D\"/cache/art | grep -c rgba | sed 's/^/pipes=/'";
    const Case cases[] = {
        {"SIGTERM while playing", "TERM", "", "", false},
        {"SIGINT while playing", "INT", "", "", false},
        {"SIGTERM while paused", "TERM", "", background, true},
        {"SIGINT while paused", "INT", "", background, true},
        {"SIGTERM with pipes in the art cache", "TERM", pipes, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayRun r =
            PlayScript(std::string("echo\n") + c.before +
                           "\ngame --scene render_basic --trace \"$D/trace.jsonl\" > \"$D/game.txt\" "
                           "2>&1\nloaded\nW=$(window)\nxdotool windowsize \"$W\" 1000 700\n"
                           "sleep 0.3\n" +
                           c.after +
                           "\n( sleep 5; kill -9 $P ) 2>/dev/null &\nWD=$!\n"
                           "s=$(date +%s%N)\nkill -" +
                           c.signal +
                           " $P\nwait $P\necho \"exit=$?\"\ne=$(date +%s%N)\n"
                           "kill $WD 2>/dev/null\necho \"ms=$(( (e - s) / 1000000 ))\"\n"
                           "cat \"$D/game.txt\"\n",
                       true);
        if (std::string(c.before).find("mkfifo") != std::string::npos) {
            EXPECT_GT(Printed(r.log, "pipes"), 0) << r.log;
        }
        EXPECT_EQ(Printed(r.log, "exit"), 0) << r.log;
        const long ms = Printed(r.log, "ms");
        EXPECT_GE(ms, 0) << r.log;
        EXPECT_LT(ms, 1000) << r.log;
        EXPECT_EQ(r.store.count("WindowWidth") ? r.store.at("WindowWidth") : 0, 1000) << r.log;
        EXPECT_EQ(r.store.count("WindowHeight") ? r.store.at("WindowHeight") : 0, 700) << r.log;
        EXPECT_FALSE(r.storeLeftOpen);
        EXPECT_NE(r.log.find(" frames in "), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find(" 0.0 s of it paused") == std::string::npos, c.paused) << r.log;
    }
}

TEST(PlayWindowTest, PicturesAreCachedInTheCacheFolderNotWithTheSavedProgress) {
    // The cache folder of the desktop's convention, which backups and roaming profiles leave
    // out; a data directory named on the command line keeps everything of its runs, cache too.
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    struct Case {
        const char* name;
        const char* env;
        const char* args;
        const char* cache; // where the pictures must be, under the scratch folder
    };
    const Case cases[] = {
        {"XDG_CACHE_HOME set", "XDG_CACHE_HOME=\"$D/xcache\"", "", "xcache/ropeshot/art"},
        {"XDG_CACHE_HOME unset", "-u XDG_CACHE_HOME", "", "home/.cache/ropeshot/art"},
        {"a data directory given", "XDG_CACHE_HOME=\"$D/xcache\"", "--data-dir \"$D/mine\"",
         "mine/cache/art"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script =
            std::string("mkdir -p \"$D/home\"\ntimeout -k 5 60 env ") + c.env +
            " HOME=\"$D/home\" XDG_DATA_HOME=\"$D/data\" SDL_AUDIODRIVER=dummy \"$G\" play "
            "--scene render_basic --quit-after 1 " +
            c.args + "\necho \"exit=$?\"\n" +
            "find \"$D\" -name '*.rgba' -exec dirname {} \\; | sort -u | sed \"s|^$D/|in: |\"\n";
        const PlayRun r = PlayScript(script);
        EXPECT_EQ(Printed(r.log, "exit"), 0) << r.log;
        std::vector<std::string> folders;
        std::istringstream lines(r.log);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("in: ", 0) == 0) folders.push_back(line.substr(4));
        EXPECT_EQ(folders, std::vector<std::string>{c.cache}) << r.log;
    }
}

TEST(PlayWindowTest, TheWindowCarriesTheGamesIcon) {
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r = PlayScript(
        "play --scene render_basic --quit-after 3 &\nP=$!\nW=$(window)\n"
        "xprop -notype -f _NET_WM_ICON 32c -id \"$W\" _NET_WM_ICON > \"$D/icon.txt\"\n"
        "wait $P\necho \"exit=$?\"\nhead -c 80 \"$D/icon.txt\"; echo\n"
        "sed 's/^[^=]*= //' \"$D/icon.txt\" | tr ',' '\\n' | sed -n '1p;2p;8259p' | sed 's/^ */px=/'\n"
        "tr ',' '\\n' < \"$D/icon.txt\" | wc -l | sed 's/^/values=/'\n",
        true);
    EXPECT_EQ(Printed(r.log, "exit"), 0) << r.log;
    // Width, height, then one ARGB value a pixel; the middle of the picture is opaque.
    std::vector<unsigned long> px;
    std::istringstream lines(r.log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("px=", 0) == 0) px.push_back(std::strtoul(line.c_str() + 3, nullptr, 10));
    ASSERT_EQ(px.size(), 3u) << r.log;
    EXPECT_EQ(px[0], 128u);
    EXPECT_EQ(px[1], 128u);
    EXPECT_EQ(px[2] >> 24, 0xffu) << "the icon's middle pixel";
    EXPECT_EQ(Printed(r.log, "values"), 2 + 128 * 128) << r.log;
}

TEST(PlayWindowTest, OptionsWithoutASubcommandAreThoseOfPlay) {
    // `ropeshot` alone plays; so does `ropeshot --fullscreen`, and the program's own options
    // stay its own.
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r =
        PlayScript("timeout -k 5 60 env SDL_AUDIODRIVER=dummy \"$G\" --fullscreen --data-dir \"$D\" "
                   "--scene render_basic --quit-after 1\necho \"exit=$?\"\n"
                   "\"$G\" --version\n");
    EXPECT_EQ(Printed(r.log, "exit"), 0) << r.log;
    EXPECT_NE(r.log.find("play: window 1280x720, fullscreen"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("ropeshot " ROPESHOT_VERSION), std::string::npos) << r.log;
}

TEST(PlayWithoutDisplayTest, SaysNoDisplayWasFoundAndEndsWhileShotAndSimStillWork) {
    // No X and no Wayland display (or one named that cannot be reached), and no driver asked
    // for: the game must not play unseen. Screenshots and simulation runs need no display and go
    // on working.
    const rs::testing::TempDir scratch("ropeshot-nodisplay");
    const fs::path& dir = scratch.path();
    struct Case {
        const char* name;
        const char* display; // an X display to name, or none
        std::vector<std::string> args;
        bool works;
    };
    const std::vector<std::string> play = {"play", "--data-dir", dir.string(), "--scene", "render_basic"};
    const Case cases[] = {
        {"play", "", play, false},
        {"play, a display that is not there", "DISPLAY=:4711", play, false},
        {"no subcommand, an option of play", "", {"--fullscreen", "--data-dir", dir.string()}, false},
        {"shot",
         "",
         {"shot", "--scene", "render_basic", "--at", "0.5", "--out", (dir / "shot.png").string(),
          "--data-dir", dir.string()},
         true},
        {"sim", "", {"sim", "--scene", "render_basic", "--seconds", "1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No X display, no Wayland socket to be found, no driver asked for.
        std::vector<std::string> argv = {"env"};
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"})
            argv.insert(argv.end(), {"-u", name});
        if (*c.display) argv.emplace_back(c.display);
        argv.insert(argv.end(), {"SDL_AUDIODRIVER=dummy", "timeout", "-k", "2", "20", ROPESHOT_BINARY});
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const fs::path out = dir / (std::string(c.name) + ".txt");
        const int code = rs::testing::Run(argv, out);
        const std::string log = rs::testing::ReadFile(out);
        if (c.works) {
            EXPECT_EQ(code, 0) << log;
            continue;
        }
        EXPECT_NE(code, 0) << log;
        EXPECT_NE(code, 124) << "it ran until the time limit\n" << log;
        const std::string line = *c.display ? "play: no display found: cannot reach " + std::string(c.display)
                                            : "play: no display found: set DISPLAY";
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
    EXPECT_TRUE(fs::exists(dir / "shot.png"));
}

} // namespace
