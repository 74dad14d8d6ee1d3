// The proof of a level while it is edited: the layout problems a player would see (the rules of
// `ropeshot check`'s layout family, at the level's start) and a search for shots that pass it
// with the game's solver, followed by its rating, done in the background.
#include "editor/Proof.h"

#include "bow/Bow.h"
#include "bow/ShootCountUIHandler.h"
#include "boy/Boy.h"
#include "editor/LevelSight.h"
#include "editor/Rating.h"
#include "engine/core/Content.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/services/Analytics.h"
#include "engine/services/PreferenceStore.h"
#include "rules/Names.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <sstream>
#include <thread>

namespace rs::editor {

namespace {

using Clock = std::chrono::steady_clock;

/// The name a level under proof is registered under, in worlds of its own.
constexpr const char* kProofScene = "my/proof";
/// Seconds a rating or replay run may go on after its last shot.
constexpr double kSettle = 12.0;

WorldFactory FactoryFor(const Json& level) {
    auto shared = std::make_shared<const Json>(level);
    return [shared] {
        auto world = MakeContentWorld();
        world->scenes().AddScene(kProofScene, *shared);
        return world;
    };
}

std::string Number(double v, int decimals) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(decimals);
    s << v;
    return s.str();
}

std::string Arrows(int n) {
    return std::to_string(n) + (n == 1 ? " arrow" : " arrows");
}

/// Where the boy and the goal stand in `world`: how far he is from it (nullopt without either).
std::optional<float> DistanceToGoal(World& world) {
    Object* boy = world.FindWithTag(Tags::Player);
    Object* goal = world.FindWithTag(Tags::GameEnd);
    if (!boy || !goal) return std::nullopt;
    return glm::length(Vec2(boy->position()) - Vec2(goal->position()));
}

/// What a level played out of the player's sight needs of its own: a preference store, and the
/// game's one-a-level handles (the bow, the boy, the arrow counter) of its worlds.
struct OwnState {
    std::unique_ptr<PreferenceStore> store;
    Ref<Bow> bow;
    Ref<Boy> boy;
    Ref<ShootCountUIHandler> counter;
    void SwapHandles() {
        std::swap(bow, Bow::Instance);
        std::swap(boy, Boy::Instance);
        std::swap(counter, ShootCountUIHandler::Instance);
    }
};

/// What every piece of background work runs under: its own store and handles, no analytics
/// written, the thread's current world kept. Each thread has its own handles, but in the page
/// the editor's test play shares the thread with the proof, so the work swaps its handles in and
/// out again.
class OutOfSight {
  public:
    explicit OutOfSight(OwnState& own) : store_(own.store), own_(own) { own_.SwapHandles(); }
    ~OutOfSight() { own_.SwapHandles(); }
    OutOfSight(const OutOfSight&) = delete;
    OutOfSight& operator=(const OutOfSight&) = delete;

  private:
    prefs::PrivateStoreScope store_;
    Analytics::OffRecord offRecord_;
    World::KeepCurrent keep_;
    OwnState& own_;
};

} // namespace

SolveSpec LevelSolveSpec(World& started, const std::string& scene, int maxShots) {
    SolveSpec spec;
    spec.scene = scene;
    spec.maxShots = maxShots;
    spec.targetTag = Tags::Link;
    spec.releaseTimes = {0.5, 1.0, 2.0, 3.0};
    spec.aimPullLengths = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
    for (int a = 0; a < 360; a += 15)
        spec.gridAngles.push_back(static_cast<float>(a));
    spec.gridLengths = {120.0f, 240.0f, 360.0f};
    spec.speedPerPull = SpeedPerPull(started);
    return spec;
}

std::vector<LayoutProblem> LayoutProblems(const Json& level) {
    std::vector<LayoutProblem> out;
    OwnState own;
    OutOfSight scope(own);
    auto world = FactoryFor(level)();
    try {
        world->LoadSceneNow(kProofScene);
    } catch (const ContentError& e) {
        out.push_back({"", e.what()});
        return out;
    }
    std::string boyName = "Boy";
    if (const Object* boy = world->FindWithTag(Tags::Player)) {
        const Object* top = boy;
        while (top->parent())
            top = top->parent();
        boyName = top->name;
    }
    if (const auto overlap = BoyInsideSurface(*world))
        out.push_back({boyName, "the boy starts " + Number(overlap->depth, 2) + " inside " + overlap->into});
    // The first frame builds the ropes and sets the texts, as the player's first picture shows.
    world->Frame(InputFrame{});
    for (const HiddenPiece& piece : HiddenPieces(*world)) {
        const std::string pct = std::to_string(static_cast<int>(std::round(piece.share * 100))) + "%";
        const bool outOfView = piece.by == "the edge of the view";
        out.push_back({piece.piece, piece.name + (outOfView ? " is " + pct + " out of view"
                                                            : " is " + pct + " hidden under " + piece.by)});
    }
    return out;
}

namespace {

/// The whole background work on one level, done a piece at a time: load, search, then replay
/// the best try (nothing passed) or rate the solution (something did).
class ProofJob {
  public:
    explicit ProofJob(const Json& level) : makeWorld_(FactoryFor(level)) {
        result_.state = ProofResult::State::Searching;
        result_.summary = "Looking for shots that pass the level";
    }
    ~ProofJob() {
        // Runs before their worlds, and every world with the private store in use.
        OutOfSight scope(own_);
        run_.reset();
        world_.reset();
        solver_.reset();
    }
    ProofJob(const ProofJob&) = delete;
    ProofJob& operator=(const ProofJob&) = delete;

    /// Works until the job is over or `until` has passed; true once it is over.
    bool Advance(Clock::time_point until) {
        OutOfSight scope(own_);
        try {
            while (phase_ != Phase::Done) {
                if (!Step(until)) return false;
                if (Clock::now() >= until) return phase_ == Phase::Done;
            }
        } catch (const std::exception& e) {
            Invalid(e.what());
        }
        return true;
    }
    const ProofResult& Result() const { return result_; }

  private:
    enum class Phase { Load, Search, Replay, RateSetup, Rate, Done };

    void Invalid(const std::string& why) {
        result_ = ProofResult{};
        result_.state = ProofResult::State::Invalid;
        result_.summary = why;
        phase_ = Phase::Done;
    }

    /// One piece of the work; false when `until` passed in the middle of it.
    bool Step(Clock::time_point until) {
        switch (phase_) {
        case Phase::Load: {
            auto world = makeWorld_();
            try {
                world->CheckScene(*world->scenes().Scene(kProofScene));
            } catch (const ContentError& e) {
                Invalid(e.what());
                return true;
            }
            SimOptions o;
            o.scene = kProofScene;
            o.seconds = 1.0 / 60.0;
            o.positionInterval = 0.0;
            o.prefs = SimOptions::Prefs::Keep;
            RunSimulation(*world, o);
            if (!world->FindWithTag(Tags::Bow)) {
                Fail("There is no bow to shoot with.");
                return true;
            }
            SolveSpec spec = LevelSolveSpec(*world, kProofScene, 3);
            // Any pass proves the level, and the search goes on to more arrows only where fewer
            // pass nothing: the first pass needs as few arrows as the best.
            spec.firstPass = true;
            solver_ = std::make_unique<Solver>(std::move(spec), makeWorld_);
            phase_ = Phase::Search;
            return true;
        }
        case Phase::Search: {
            const bool over = solver_->Advance(until);
            result_.searched = solver_->Searched();
            if (!over) return false;
            const SolveOutcome& found = solver_->Outcome();
            tried_ = found.candidatesTried;
            if (found.found) {
                result_.state = ProofResult::State::Found;
                result_.shots = found.shots;
                result_.arrows = static_cast<int>(found.shots.size());
                result_.searched = 1.0;
                bestScore_ = found.result.score;
                result_.summary = "Passes with " + Arrows(result_.arrows) + "; rating how hard it is";
                solution_ = TimelineOf(found.shots);
                planner_ = std::make_unique<RatePlanner>(solution_, 0, 1, kRateSamples);
                phase_ = Phase::RateSetup;
            } else {
                bestTry_ = solver_->BestTryShots();
                if (const auto& best = solver_->BestTry()) {
                    cuts_ = best->EventsOfType("rope_cut").size();
                    lost_ = best->result == "fail";
                }
                StartRun(TimelineOf(bestTry_), (bestTry_.empty() ? 0.0 : bestTry_.back().t) + kSettle);
                phase_ = Phase::Replay;
            }
            solver_.reset();
            return true;
        }
        case Phase::Replay: {
            // A frame at a time, for the boy's closest approach to the goal.
            for (;;) {
                const bool over = run_->Advance(Clock::time_point::min());
                if (const auto d = DistanceToGoal(*world_)) closest_ = std::min(closest_.value_or(*d), *d);
                if (over) break;
                if (Clock::now() >= until) return false;
            }
            const std::optional<float> left = closest_;
            std::string s = "No shots found pass the level (" + std::to_string(tried_) + " tries).";
            if (bestTry_.empty()) {
                s += " No shot changed anything.";
            } else {
                s += " The best try, " + Arrows(static_cast<int>(bestTry_.size())) + ", cut " +
                     std::to_string(cuts_) + (cuts_ == 1 ? " rope" : " ropes");
                if (left) s += "; the boy came within " + Number(*left, 1) + " of the goal";
                s += lost_ ? ", and the level was lost." : ".";
            }
            run_.reset();
            world_.reset();
            result_.state = ProofResult::State::NotFound;
            result_.searched = 1.0;
            result_.summary = s;
            phase_ = Phase::Done;
            return true;
        }
        case Phase::RateSetup: {
            if (!run_) StartRun(planner_->Before(arrow_), planner_->BeforeSeconds(arrow_), false);
            if (!run_->Advance(until)) return false;
            auto runs = planner_->Runs(arrow_, *world_);
            rateRuns_.insert(rateRuns_.end(), std::make_move_iterator(runs.begin()),
                             std::make_move_iterator(runs.end()));
            run_.reset();
            world_.reset();
            if (++arrow_ >= planner_->Arrows()) phase_ = Phase::Rate;
            return true;
        }
        case Phase::Rate: {
            if (next_ >= rateRuns_.size()) {
                const Rating rating = RateFrom(rateRuns_, passed_, kRateSamples);
                result_.difficulty = std::round(rating.difficulty * 1000.0) / 1000.0;
                result_.rated = 1.0;
                result_.summary = "Passes with " + Arrows(result_.arrows) + "; difficulty " +
                                  Number(*result_.difficulty, 2);
                phase_ = Phase::Done;
                return true;
            }
            if (!run_) StartRun(rateRuns_[next_].timeline, RateRunSeconds(rateRuns_[next_]));
            if (!run_->Advance(until)) return false;
            const SimResult& r = run_->Result();
            passed_.push_back(r.result == "pass" && r.score >= bestScore_);
            run_.reset();
            world_.reset();
            ++next_;
            result_.rated = static_cast<double>(next_) / static_cast<double>(rateRuns_.size());
            return true;
        }
        case Phase::Done:
            return true;
        }
        return true;
    }

    void Fail(const std::string& why) {
        result_.state = ProofResult::State::NotFound;
        result_.searched = 1.0;
        result_.summary = why;
        phase_ = Phase::Done;
    }

    void StartRun(const InputTimeline& timeline, double seconds, bool stopAtOutcome = true) {
        world_ = makeWorld_();
        SimOptions o;
        o.scene = kProofScene;
        o.seconds = seconds;
        if (stopAtOutcome) o.stopAfterOutcome = 0.0;
        o.positionInterval = 0.0;
        try {
            run_ = std::make_unique<SimulationRun>(*world_, o, timeline);
        } catch (const SimError&) {
            // An unplayable run passes nothing: a run of nothing for its time stands in.
            run_ = std::make_unique<SimulationRun>(*world_, o);
        }
    }

    static constexpr int kRateSamples = 200;

    WorldFactory makeWorld_;
    OwnState own_;
    Phase phase_ = Phase::Load;
    ProofResult result_;
    std::unique_ptr<Solver> solver_;
    int tried_ = 0;
    std::vector<ShotPlan> bestTry_;
    std::size_t cuts_ = 0;
    bool lost_ = false;
    std::optional<float> closest_;
    int bestScore_ = 0;
    InputTimeline solution_;
    std::unique_ptr<RatePlanner> planner_;
    int arrow_ = 0;
    std::vector<RateRun> rateRuns_;
    std::vector<bool> passed_;
    std::size_t next_ = 0;
    std::unique_ptr<World> world_;
    std::unique_ptr<SimulationRun> run_;
};

} // namespace

struct Prover::Impl {
    explicit Impl(Options o) : options(o) {}
    Options options;
    ProofResult shown;
    // The page's way: the job, advanced by Poll.
    std::unique_ptr<ProofJob> job;
    // The desktop's way: the job on a worker, which leaves what it found in `latest`.
    std::thread worker;
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    ProofResult latest;
    bool fresh = false;

    void Stop() {
        cancel = true;
        if (worker.joinable()) worker.join();
        cancel = false;
        job.reset();
        fresh = false;
    }
};

Prover::Prover() : Prover(Options{}) {}
Prover::Prover(Options options) : impl_(std::make_unique<Impl>(options)) {}
Prover::~Prover() {
    impl_->Stop();
}

void Prover::Start(const Json& level) {
    impl_->Stop();
    auto job = std::make_unique<ProofJob>(level);
    impl_->shown = job->Result();
    if (impl_->options.sliced) {
        impl_->job = std::move(job);
        return;
    }
    impl_->worker = std::thread([impl = impl_.get(), job = std::move(job)]() mutable {
        // Slices of a few milliseconds, so that a cancel is seen at once.
        for (;;) {
            const bool over = job->Advance(Clock::now() + std::chrono::milliseconds(10));
            {
                const std::lock_guard lock(impl->mutex);
                impl->latest = job->Result();
                impl->fresh = true;
            }
            if (over || impl->cancel) break;
        }
        job.reset();
    });
}

void Prover::Cancel() {
    impl_->Stop();
    impl_->shown = ProofResult{};
}

void Prover::Poll(double sliceMs) {
    if (impl_->job) {
        const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double, std::milli>(sliceMs));
        const bool over = impl_->job->Advance(until);
        impl_->shown = impl_->job->Result();
        if (over) impl_->job.reset();
        return;
    }
    const std::lock_guard lock(impl_->mutex);
    if (impl_->fresh) {
        impl_->shown = impl_->latest;
        impl_->fresh = false;
    }
}

const ProofResult& Prover::Result() const {
    return impl_->shown;
}

void StoreProof(Json& level, const ProofResult& proof) {
    if (proof.state != ProofResult::State::Found || proof.shots.empty()) return;
    // Points as level files write them: whole ten-thousandths of a unit, as the solver tried them.
    auto wu = [](float v) { return std::round(static_cast<double>(v) * 10000.0) / 10000.0; };
    Json events = Json::array();
    for (const ShotPlan& shot : proof.shots)
        events.push_back(
            {{"t", shot.t}, {"shot", {wu(shot.point.x), wu(shot.point.y)}}, {"hold", shot.hold}});
    level["solution"] = {{"events", events}};
    if (!level.contains("meta") || !level["meta"].is_object()) level["meta"] = Json::object();
    level["meta"]["arrows"] = proof.arrows;
}

} // namespace rs::editor
