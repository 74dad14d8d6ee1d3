// Input timelines come from files (`ropeshot sim --input`, `shot --input`, a level's "solution"):
// whatever a file holds, the parser either gives a timeline or throws ContentError naming the
// event, and a timeline that parses must then be safe to play. This target feeds it arbitrary
// bytes, as a timeline on its own or as a level file's "solution", and plays what parses against
// the bow sample (a bow, its arrows and two targets) for a few seconds of game time.
#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Run.h"
#include "engine/sim/Timeline.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rs::Log::SetQuiet(true);
    rs::prefs::OpenInMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    rs::Json json = rs::Json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (json.is_discarded()) return 0;
    // A level file carries its reference timeline under "solution"; the level files are seeds.
    if (json.is_object() && json.contains("solution")) json = json["solution"];
    rs::InputTimeline timeline;
    try {
        timeline = rs::InputTimeline::Parse(json, "fuzzed.json");
    } catch (const rs::ContentError&) {
        return 0;
    }
    auto world = rs::MakeContentWorld();
    rs::SimOptions options;
    options.scene = "bow";
    options.prefs = rs::SimOptions::Prefs::Keep;
    // A few seconds are enough to reach every kind of event; a timeline may ask for an hour.
    options.seconds = std::min(timeline.EndTime() + 0.5, 2.0);
    try {
        (void)rs::RunSimulation(*world, options, timeline);
    } catch (const rs::SimError&) {
        // An event the scene cannot take (a click on a button that is not shown) is named, not run.
    }
    return 0;
}
