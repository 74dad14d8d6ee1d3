#pragma once
// Help inside a level. When the level starts, its one-line hint (the level file's meta.hint) shows
// under the caption until the first shot or for a few seconds. The hint button starts the level
// again with a guide: the first shot of the level's stored solution drawn as a faint flight from
// the bow, a marker where to let go of the drag, and a countdown to the moment. An attempt after
// the button was pressed is a hinted one: the level events its result sends say so.
#include "engine/core/Component.h"
#include "engine/core/Content.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/services/Analytics.h"

#include <optional>
#include <string>
#include <vector>

namespace rs {

template <class T> class TypeBuilder;

class LevelHint : public Behaviour {
  public:
    /// The plate whose Text (its own or a child's) shows the level's hint at the start; may be unset.
    Ref<Object> HintText;
    /// The same for the guide's countdown; may be unset.
    Ref<Object> GuideText;
    /// One dot of the guide's flight, and the marker where the drag ends.
    Template GuideDotTemplate;
    /// Dots of the guide's flight at most, one every 0.05 s of it; it ends at the first rope.
    int GuideDots = 24;
    /// Seconds the hint stays up when no arrow is shot.
    float HintSeconds = 4.0f;

    static void Describe(TypeBuilder<LevelHint>& t);
    void Start() override;
    void Update() override;

    /// Button action: the level again from its start, with the guide.
    void ShowHint();

    /// Whether the running attempt at `level` is hinted: its hint button was pressed since the
    /// player entered it (a replay stays hinted; another level is not).
    static bool Hinted(int level) { return level > 0 && hintedLevel_ == level; }
    /// Appends "Hinted" (integer 1) to the parameters of a level event that ends an attempt at
    /// `level` (Next, Replay) when that attempt is hinted; an unhinted one's stay as they were.
    static void AddHintedParam(int level, std::vector<AnalyticsParam>& params);
    /// The first shot of the level's solution: release time from the start and the world point
    /// the drag ends at; nullopt when the level file has none.
    const std::optional<std::pair<double, Vec2>>& guideShot() const { return _shot; }
    bool guideShown() const { return _guideShown; }
    const std::vector<Ref<Object>>& guideDots() const { return _dots; }

  private:
    void PlaceGuide();
    void UpdateGuide(double elapsed);
    void HideGuide();
    /// Anything in the level moves by itself now (the arrows aside).
    bool SomethingMoves();

    /// Outlive scene loads on purpose: the button's reload must find them.
    inline static int hintedLevel_ = 0;
    inline static bool guideNext_ = false;

    int _level = 0;
    float _startTime = 0.0f;
    bool _guideWanted = false;
    bool _guideShown = false;
    std::optional<std::pair<double, Vec2>> _shot;
    std::vector<Ref<Object>> _dots;
    Ref<Object> _marker;
    /// The solution's presses before its first shot, and their marks while not yet tapped.
    std::vector<std::pair<double, Vec2>> _tapsBefore;
    std::vector<Ref<Object>> _tapMarks;
    /// Something in the level moves, so the moment of the release matters.
    bool _timed = false;
    std::vector<std::pair<Ref<Object>, Vec2>> _lastPlaces;
};

} // namespace rs
