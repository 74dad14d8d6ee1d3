#include "screens/LevelHint.h"

#include "bow/Bow.h"
#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/draw/Sprite.h"
#include "engine/draw/UI.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/sim/Timeline.h"
#include "rules/Const.h"
#include "rules/Names.h"
#include "screens/LevelLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rs {

namespace {

/// The guide draws the flight this faint, and its marker pulses between these sizes.
constexpr float kGuideAlpha = 0.35f;
constexpr float kMarkerSmall = 1.5f, kMarkerLarge = 2.6f;
/// The countdown reads "now" this long either side of the release.
constexpr double kNowWindow = 0.15;
/// A dot this near a link (besides half a step of the flight) is where the arrow cuts the rope.
constexpr float kCutReach = 0.15f;
/// The guide stays up this long after the moment, in case the first try was late.
constexpr double kGuideAfter = 1.5;

/// Below this speed (units a second) a body counts as standing still.
constexpr float kStill = 0.2f;
/// A press this near a tap mark (world units) is the tap it asks for.
constexpr float kTapReach = 0.8f;

/// The first shot of a timeline given as a level file writes it (release time and world point),
/// and the presses before it (time and screen point on the virtual 1920x1080 screen).
std::optional<std::pair<double, Vec2>> FirstShot(const Json& solution, const std::string& scene,
                                                 std::vector<std::pair<double, Vec2>>& tapsBefore) {
    tapsBefore.clear();
    if (!solution.is_object()) return std::nullopt;
    try {
        const InputTimeline tl = InputTimeline::Parse(solution, scene + ": solution");
        for (const SimEvent& e : tl.events) {
            if (e.kind == SimEvent::Kind::Shot) return std::make_pair(e.t + e.hold, e.point);
            if (e.kind == SimEvent::Kind::Pointer && e.pointer == SimEvent::PointerAction::Down)
                tapsBefore.emplace_back(e.t, e.pos);
            if (e.kind == SimEvent::Kind::Touch && e.phase == TouchPhase::Began && e.hasPos)
                tapsBefore.emplace_back(e.t, e.pos);
        }
    } catch (const ContentError&) {
        // A bad solution is `ropeshot check`'s to report; the level plays without a guide.
    }
    tapsBefore.clear();
    return std::nullopt;
}

} // namespace

void LevelHint::Describe(TypeBuilder<LevelHint>& t) {
    t.field("HintText", &LevelHint::HintText)
        .field("GuideText", &LevelHint::GuideText)
        .field("GuideDotTemplate", &LevelHint::GuideDotTemplate)
        .field("GuideDots", &LevelHint::GuideDots)
        .field("HintSeconds", &LevelHint::HintSeconds)
        .action("ShowHint", &LevelHint::ShowHint);
}
RS_REGISTER_COMPONENT(LevelHint)

void LevelHint::Start() {
    _level = CurrentLevelNumber();
    _startTime = Time::time();
    if (hintedLevel_ != _level) {
        // Entering another level ends the hinted attempts of the last one.
        hintedLevel_ = 0;
        guideNext_ = false;
    }
    _guideWanted = guideNext_;
    guideNext_ = false;

    std::string hint;
    if (auto desc = world().scenes().Scene(Scenes::ActiveName())) {
        hint = LevelMetaLine(*desc, "hint");
        _shot = FirstShot(desc->solution, desc->name, _tapsBefore);
    }
    // The guide speaks for itself; the hint line would cover its countdown.
    ShowLevelLine(HintText, _guideWanted ? "" : hint);
    ShowLevelLine(GuideText, "");
}

void LevelHint::Update() {
    const double elapsed = Time::time() - _startTime;
    Bow* bow = Bow::Instance.get();
    const bool shot = bow && bow->GetRemainingShootCount() < Const::MaxShootCount;
    if (HintText && HintText->activeSelf() && (shot || elapsed >= HintSeconds)) HintText->SetActive(false);

    if (_guideWanted && !_guideShown) PlaceGuide();
    if (_guideShown) {
        // Where nothing moves the moment does not matter: the guide waits for the shot.
        if (!_timed) _timed = SomethingMoves();
        if (shot || (_timed && elapsed > _shot->first + kGuideAfter))
            HideGuide();
        else
            UpdateGuide(elapsed);
    }
}

void LevelHint::ShowHint() {
    if (_level <= 0) return;
    hintedLevel_ = _level;
    guideNext_ = true;
    Scenes::Load(Scenes::ActiveName());
}

void LevelHint::PlaceGuide() {
    _guideWanted = false;
    Bow* bow = Bow::Instance.get();
    if (!bow || !_shot || !GuideDotTemplate) {
        ShowLevelLine(GuideText, _shot ? "" : "No hint for this level");
        return;
    }
    // The flight the bow would give that shot: the pull's impulse over the arrow's mass.
    const Vec2 from = bow->initialPosition();
    const Vec2 v = bow->GetForceFrom(Vec3(from, 0), Vec3(_shot->second, 0)) / bow->ArrowMass();
    const Vec2 g = Physics2D::gravity();
    // The arrow cuts the first rope it meets, so the flight drawn ends there.
    std::vector<Vec2> links;
    for (Object* o : world().AllObjects())
        if (o->tag == Tags::Link && o->activeInHierarchy() && !o->destroyPending())
            links.push_back(Vec2(o->position()));
    for (int i = 0; i < GuideDots; ++i) {
        const float t = static_cast<float>(i + 1) * 0.05f;
        const Vec2 p = from + v * t + 0.5f * g * t * t;
        Object* dot = Instantiate(GuideDotTemplate, Vec3(p, 0), Quat(1, 0, 0, 0));
        if (auto* s = dot->GetComponent<SpriteRenderer>()) s->alpha = kGuideAlpha;
        _dots.emplace_back(dot);
        const Vec2 step = v + g * t;
        const float reach = glm::length(step) * 0.05f * 0.5f + kCutReach;
        if (std::any_of(links.begin(), links.end(), [&](Vec2 l) { return glm::distance(l, p) < reach; }))
            break;
    }
    _marker = Ref<Object>(Instantiate(GuideDotTemplate, Vec3(_shot->second, 0), Quat(1, 0, 0, 0)));
    if (auto* s = _marker->GetComponent<SpriteRenderer>()) s->color = Vec3(1.0f, 0.85f, 0.2f);
    // What the solution taps before it shoots (a stick), marked white where the tap goes.
    const Vec2 toScreen(static_cast<float>(world().options().screenWidth) / 1920.0f,
                        static_cast<float>(world().options().screenHeight) / 1080.0f);
    for (const auto& [t, pos] : _tapsBefore) {
        const Vec3 at = Camera::ScreenToWorld(Vec3(pos * toScreen, 0.0f));
        Object* mark = Instantiate(GuideDotTemplate, Vec3(at.x, at.y, 0), Quat(1, 0, 0, 0));
        if (auto* s = mark->GetComponent<SpriteRenderer>()) s->color = Vec3(1.0f, 1.0f, 1.0f);
        mark->SetLocalScale(Vec3(kMarkerLarge, kMarkerLarge, 1));
        _tapMarks.emplace_back(mark);
    }
    _guideShown = true;
}

void LevelHint::UpdateGuide(double elapsed) {
    // A press on a tap mark is the tap it asks for: that mark goes.
    if (Input::PointerPressedThisFrame()) {
        const Vec2 at(Camera::ScreenToWorld(Vec3(Input::pointerPosition(), 0.0f)));
        for (auto& m : _tapMarks)
            if (Object* o = m.get(); o && glm::distance(Vec2(o->position()), at) < kTapReach) {
                Destroy(o);
                m = {};
            }
        std::erase_if(_tapMarks, [](const Ref<Object>& m) { return !m; });
    }
    const double left = _shot->first - elapsed;
    char line[96];
    if (!_tapMarks.empty())
        std::snprintf(line, sizeof line, "First tap the white mark, then drag to the yellow one");
    else if (!_timed)
        std::snprintf(line, sizeof line, "Drag to the yellow mark and let go");
    else if (std::fabs(left) <= kNowWindow)
        std::snprintf(line, sizeof line, "Let go now!");
    else if (left > 0)
        std::snprintf(line, sizeof line, "Drag to the yellow mark, let go in %.1f s", left);
    else
        std::snprintf(line, sizeof line, "Too late: replay and let go on the count");
    ShowLevelLine(GuideText, line);
    if (Object* m = _marker.get()) {
        // Pulses faster as the moment nears, and stands at its largest on it; where the moment
        // does not matter it pulses calmly.
        const double until = _timed ? std::max(0.0, left) : 4.0;
        const float pulse = static_cast<float>(std::sin(elapsed * (4.0 + 8.0 / (1.0 + until))));
        const float size =
            _timed && std::fabs(left) <= kNowWindow ? kMarkerLarge : kMarkerSmall + 0.4f * (1.0f + pulse);
        m->SetLocalScale(Vec3(size, size, 1));
    }
}

bool LevelHint::SomethingMoves() {
    // A moving board, a carrier, a walking enemy or a swinging rope: then the moment of the
    // shot matters. Boards move by their transforms, so the test is where each body is from
    // one frame to the next. The arrows the player shoots do not count.
    const float dt = Time::deltaTime();
    if (dt <= 0.0f) return false;
    std::vector<std::pair<Ref<Object>, Vec2>> now;
    bool moved = false;
    for (Rigidbody2D* b : world().FindComponents<Rigidbody2D>()) {
        Object& o = b->object();
        if (b->type() == BodyType::Static || o.tag == Tags::Arrow || !o.activeInHierarchy()) continue;
        const Vec2 at(o.position());
        for (const auto& [was, where] : _lastPlaces)
            if (was.get() == &o && glm::distance(at, where) > kStill * dt) moved = true;
        now.emplace_back(Ref<Object>(&o), at);
    }
    _lastPlaces = std::move(now);
    return moved;
}

void LevelHint::HideGuide() {
    for (auto& d : _dots)
        if (Object* o = d.get()) Destroy(o);
    _dots.clear();
    if (Object* m = _marker.get()) Destroy(m);
    _marker = {};
    for (auto& m : _tapMarks)
        if (Object* o = m.get()) Destroy(o);
    _tapMarks.clear();
    ShowLevelLine(GuideText, "");
    _guideShown = false;
}

void LevelHint::AddHintedParam(int level, std::vector<AnalyticsParam>& params) {
    if (Hinted(level)) params.push_back({"Hinted", std::int64_t{1}});
}

} // namespace rs
