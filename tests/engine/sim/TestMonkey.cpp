// Random play over every scene the game has: 100,000 frames of careless input in all, split over
// seeds so that they run side by side. Nothing may crash (the sanitizer build runs the same
// frames), every scene load must work, and the saved progress may only ever hold values the game
// itself writes: scores of 100, 200 or 300, flags of 0 or 1, level numbers within the game.
#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/Log.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Monkey.h"
#include "rules/Const.h"
#include "rules/Names.h"
#include "rules/SettingKeys.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace rs {
namespace {

constexpr std::int64_t kFramesPerSeed = 25000;
constexpr std::uint64_t kSeeds[] = {1, 2, 3, 4};
static_assert(kFramesPerSeed * std::size(kSeeds) >= 100000);

/// The number after `prefix` in `key`, written as the game writes it (decimal, no sign, no
/// leading zero), within [lo, hi].
std::optional<int> NumberAfter(std::string_view key, std::string_view prefix, int lo, int hi) {
    if (!key.starts_with(prefix)) return std::nullopt;
    const std::string_view digits = key.substr(prefix.size());
    if (digits.empty() || digits[0] == '0') return std::nullopt;
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n < lo || n > hi) return std::nullopt;
    return n;
}

/// Why the game could never have written `value` under `key`; nullopt when it could.
std::optional<std::string> WhyNotAGameWrite(std::string_view key, int value) {
    // Appended, not joined to a literal: GCC 12 at -O3 sees a false overlap (-Wrestrict).
    std::string what = "\"";
    what += key;
    what += "\" = ";
    what += std::to_string(value);
    const bool isScore = value == 100 || value == 200 || value == 300;
    const bool isFlag = value == 0 || value == 1;
    if (key == Const::BackGroundMusicKey || key == Const::SoundKey || key == Const::AlarmKey)
        return isFlag ? std::nullopt : std::optional(what + ": a setting is 0 or 1");
    if (key == SettingKeys::MusicVolume || key == SettingKeys::EffectsVolume)
        return value >= 0 && value <= 100 ? std::nullopt
                                          : std::optional(what + ": a volume is 0 to 100 percent");
    if (key == SettingKeys::StickHintSeen)
        return value == 1 ? std::nullopt : std::optional(what + ": a hint once seen is marked 1");
    if (key == PrefKeys::CurrentLevel)
        return value >= 1 && value <= Const::MaxLevel
                   ? std::nullopt
                   : std::optional(what + ": the furthest level passed is 1 to 280");
    // "Score_Level_Temp" first: "Score_Level" is a prefix of it.
    if (key.starts_with("Score_Level_Temp")) {
        if (!NumberAfter(key, "Score_Level_Temp", 1, Const::MaxLevel)) return what + ": no such level";
        return isScore ? std::nullopt : std::optional(what + ": a score is 100, 200 or 300");
    }
    if (key.starts_with("Score_Level")) {
        if (!NumberAfter(key, "Score_Level", 1, Const::MaxLevel)) return what + ": no such level";
        return isScore ? std::nullopt : std::optional(what + ": a score is 100, 200 or 300");
    }
    // Passing level N opens level N + 1, up to 281 after the last level.
    if (key.starts_with("Level")) {
        if (!NumberAfter(key, "Level", 2, Const::MaxLevel + 1))
            return what + ": no level opens under that number";
        return value == 1 ? std::nullopt : std::optional(what + ": an opened level is marked 1");
    }
    return what + ": the game writes no such key";
}

TEST(PreferenceRulesTest, TellGameWritesFromOthers) {
    struct Case {
        const char* key;
        int value;
        bool game;
    };
    const Case cases[] = {
        {"Score_Level1", 300, true},
        {"Score_Level280", 100, true},
        {"Score_Level_Temp7", 200, true},
        {"Level2", 1, true},
        {"Level281", 1, true},
        {"currentLevel", 280, true},
        {"BackGroundMusicON", 0, true},
        {"SoundON", 1, true},
        {"AlarmON", 0, true},
        {"Score_Level7", 250, false},
        {"Score_Level0", 100, false},
        {"Score_Level281", 100, false},
        {"Score_Level07", 100, false},
        {"Score_Level_Temp7", 0, false},
        {"Level1", 1, false},
        {"Level282", 1, false},
        {"Level5", 0, false},
        {"currentLevel", 0, false},
        {"currentLevel", 281, false},
        {"SoundON", 2, false},
        {"LevelMap", 1, false},
        {"Score_Level+5", 100, false},
        {"volume", 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!WhyNotAGameWrite(c.key, c.value).has_value(), c.game) << c.key << " = " << c.value;
}

class MonkeyTest : public ::testing::TestWithParam<std::uint64_t> {};

MonkeyOptions Options(std::uint64_t seed, std::int64_t frames) {
    MonkeyOptions o;
    o.seed = seed;
    o.frames = frames;
    o.forceLoadEvery = 600;
    o.aimTags = {Tags::Bow};
    return o;
}

TEST_P(MonkeyTest, PlaysEveryReachableSceneAndSavesOnlyWhatTheGameWrites) {
    testing::ScopedDataDir data;
    testing::LogCapture log;
    prefs::Open(data / "progress.sqlite");

    Monkey monkey(Options(GetParam(), kFramesPerSeed));
    const MonkeyReport report = monkey.Run();

    EXPECT_EQ(report.frames, kFramesPerSeed);
    // Until the levels exist, the menus' buttons ask for level scenes that are not there yet.
    const bool levelsBuilt = SceneRegistry(ContentDir()).Resolve(LevelSceneName(1)).has_value();
    for (const std::string& line : report.failedLoads) {
        const bool missingLevel = line.starts_with("engine: unknown scene \"Level") && line.ends_with("\"") &&
                                  LevelNumberFromScene(line.substr(23, line.size() - 24)).has_value();
        if (levelsBuilt || !missingLevel) ADD_FAILURE() << line;
    }
    EXPECT_GE(report.scenesEntered.size(),
              std::min<std::size_t>(2, SceneRegistry(ContentDir()).SceneNames().size()));
    EXPECT_GT(report.presses, 100);
    EXPECT_GT(report.touches, 100);
    EXPECT_GT(report.keys, 100);

    // Every write, and what the store holds after the run.
    std::map<std::string, int> best;
    for (const auto& [key, value] : report.prefWrites) {
        if (auto why = WhyNotAGameWrite(key, value)) ADD_FAILURE() << "written: " << *why;
        // A best score and the furthest level passed only ever rise.
        if ((key.starts_with("Score_Level") && !key.starts_with("Score_Level_Temp")) ||
            key == PrefKeys::CurrentLevel) {
            EXPECT_GT(value, best[key]) << key << " went down";
            best[key] = value;
        }
    }
    prefs::Close();
    PreferenceStore reopened(data / "progress.sqlite");
    ASSERT_TRUE(reopened.IsPersistent());
    std::map<std::string, int> last;
    for (const auto& [key, value] : report.prefWrites)
        last[key] = value;
    EXPECT_EQ(reopened.All(), last) << "the store does not hold the last value written under every key";
    for (const auto& [key, value] : reopened.All())
        if (auto why = WhyNotAGameWrite(key, value)) ADD_FAILURE() << "stored: " << *why;

    std::string visited;
    for (const auto& [scene, times] : report.scenesEntered)
        visited += " " + scene + "x" + std::to_string(times);
    RecordProperty("scenes", visited);
    std::printf(
        "seed %llu: %lld frames, %d clicks, %d presses, %d forced loads, %d restarts, %zu writes;%s\n",
        static_cast<unsigned long long>(GetParam()), static_cast<long long>(report.frames), report.clicks,
        report.presses, report.forcedLoads, report.restarts, report.prefWrites.size(), visited.c_str());
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonkeyTest, ::testing::ValuesIn(kSeeds));

TEST(MonkeyRunTest, SameSeedIsTheSameRun) {
    auto run = [](std::uint64_t seed) {
        testing::LogCapture quiet;
        prefs::OpenInMemory();
        Monkey monkey(Options(seed, 3000));
        MonkeyReport r = monkey.Run();
        prefs::Close();
        return r;
    };
    const MonkeyReport a = run(7), b = run(7);
    EXPECT_EQ(a.scenesEntered, b.scenesEntered);
    EXPECT_EQ(a.prefWrites, b.prefWrites);
    EXPECT_EQ(a.clicks, b.clicks);
    EXPECT_EQ(a.presses, b.presses);
}

} // namespace
} // namespace rs
