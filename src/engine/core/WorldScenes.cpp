// Scenes: loading one by name (at the end of the frame or at once), replacing the old one, the
// background loads a loading screen watches, and the content check of a scene or template.
#include "engine/core/World.h"

#include "engine/core/Content.h"
#include "engine/core/Limits.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/WorldStaging.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace rs {

namespace {

// The build budget works on the descriptions, before a single object is staged: a scene far past
// it is refused in the time it takes to read it, not after staging a quarter of a million objects.
class BuildCounter : public LoadContext {
  public:
    explicit BuildCounter(SceneRegistry& scenes) : scenes_(scenes) {}

    WorldBuilds OfObject(const ObjectDesc& desc) {
        WorldBuilds total;
        const TemplateBuilds templateBuilds = [this](const Template& t) { return OfTemplate(t); };
        for (const ComponentDesc& cd : desc.components) {
            if (!cd.type->builds) continue;
            // Only what decides the count is decoded here (a rope's length and link); references
            // to other objects cannot be resolved yet and are left unset. The full check of
            // every field comes with the staging.
            auto c = ComponentRegistry::Get().Create(*cd.type);
            for (const FieldInfo& f : cd.type->fields) {
                const auto it = cd.fields.find(f.name);
                if (it == cd.fields.end() || (it->is_string() && it->get<std::string>().starts_with("@")))
                    continue;
                try {
                    where_ = desc.source;
                    f.load(c.get(), *it, *this, cd.type->name + "." + f.name);
                } catch (const ContentError&) {
                    // Told by the staging, with the field named, if the count lets it get there.
                }
            }
            total += cd.type->builds(*c, templateBuilds);
        }
        for (const ObjectDesc& child : desc.children)
            total += OfObject(child);
        return total;
    }

    Object* ResolveObject(const std::string&) override { return nullptr; }
    Template ResolveTemplate(const std::string& path) override { return scenes_.GetTemplate(path); }
    std::string where() const override { return where_; }

  private:
    // One instance of a template, counted once per path (a rope's links share one). One that
    // makes itself again (a link whose rope uses the same link) could never be built.
    WorldBuilds OfTemplate(const Template& t) {
        if (auto it = known_.find(t.path()); it != known_.end()) return it->second;
        if (std::find(counting_.begin(), counting_.end(), t.path()) != counting_.end() ||
            counting_.size() >= std::size_t(limits::kMaxTemplateChain))
            throw ContentError(t.path() + ": the template builds itself again, through " + counting_.front());
        counting_.push_back(t.path());
        const WorldBuilds made = OfObject(t.desc());
        counting_.pop_back();
        known_.emplace(t.path(), made);
        return made;
    }

    SceneRegistry& scenes_;
    std::map<std::string, WorldBuilds> known_;
    std::vector<std::string> counting_; // outermost first
    std::string where_;
};

/// The files that fields name (pictures, controllers, sounds) must be there, inside the content
/// folder: in play a missing one is only a blank, a still figure or a silence, and a log line
/// nobody reads, and one that is a link out of the folder is never read.
template <class Staged> void CheckAssetFiles(const Staged& st, const std::filesystem::path& contentDir) {
    for (std::size_t i = 0; i < st.comps.size(); ++i) {
        auto [c, cd] = st.comps[i];
        for (auto& f : cd->type->fields) {
            if (f.asset == AssetKind::None) continue;
            const Json v = f.save(c);
            if (!v.is_string() || v.get<std::string>().empty()) continue;
            const std::string file = AssetFile(f.asset, v.get<std::string>());
            const std::string problem = ContentFileProblem(contentDir, contentDir / file);
            if (!problem.empty())
                throw ContentError(st.compOwners[i]->source + ": field \"" + cd->type->name + "." + f.name +
                                   "\": " +
                                   (problem == "no such file" ? "no file content/" + file
                                                              : "content/" + file + " is " + problem));
        }
    }
}

} // namespace

void World::CheckBuildBudget(const SceneDesc& desc) {
    BuildCounter counter(*scenes_);
    WorldBuilds made;
    for (const ObjectDesc& od : desc.objects)
        made += counter.OfObject(od);
    if (made.bodies > options_.maxSceneBodies || made.joints > options_.maxSceneJoints)
        throw ContentError(desc.file + ": the scene would make " + std::to_string(made.bodies) +
                           " bodies and " + std::to_string(made.joints) +
                           " joints, rope links included; a scene may make at most " +
                           std::to_string(options_.maxSceneBodies) + " bodies and " +
                           std::to_string(options_.maxSceneJoints) + " joints");
}

void World::CheckScene(const SceneDesc& desc) {
    CheckBuildBudget(desc);
    Staging st;
    st.where = desc.file;
    for (auto& od : desc.objects)
        Stage(od, nullptr, st);
    DecodeStaged(st);
    CheckAssetFiles(st, scenes_->contentDir());
}

void World::CheckTemplate(const Template& t) {
    SceneDesc d;
    d.file = t.path();
    d.objects.push_back(t.desc());
    CheckScene(d);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] scenes

bool World::LoadScene(const std::string& name) {
    auto resolved = scenes_->Resolve(name);
    if (!resolved) {
        Log::Error("engine: unknown scene \"" + name + "\"");
        return false;
    }
    try {
        pendingSceneDesc_ = scenes_->Scene(*resolved);
        pendingScene_ = *resolved;
    } catch (const ContentError& e) {
        Log::Error(std::string("content: ") + e.what());
        return false;
    }
    // A scene asked for by name replaces whatever a background load was about to bring; left
    // running, an allowed load would replace this scene a frame later.
    CancelAsyncLoads();
    if (!inFrame_) {
        // Outside a frame the load happens at once.
        std::string n = std::move(pendingScene_);
        pendingScene_.clear();
        auto d = std::move(pendingSceneDesc_);
        ReplaceScene(n, *d);
    }
    return true;
}

void World::LoadSceneNow(const std::string& name) {
    auto resolved = scenes_->Resolve(name);
    if (!resolved)
        // In a content folder without any scene, the folder is what is wrong.
        throw ContentError(
            "unknown scene \"" + name + "\"" +
            (scenes_->SceneNames().empty()
                 ? ", and the content folder " + scenes_->contentDir().string() + " holds no scene"
                 : std::string()));
    auto desc = scenes_->Scene(*resolved);
    CancelAsyncLoads();
    World*& current = CurrentWorldOfThread();
    World* saved = current;
    current = this;
    try {
        ReplaceScene(*resolved, *desc, true);
    } catch (...) {
        current = saved ? saved : this;
        throw;
    }
    current = saved ? saved : this;
}

bool World::ReplaceScene(const std::string& name, const SceneDesc& desc, bool throwOnError) {
    // Stage first: a scene with bad content is never half-loaded.
    Staging st;
    st.where = desc.file;
    try {
        CheckBuildBudget(desc);
        for (auto& od : desc.objects)
            Stage(od, nullptr, st);
        DecodeStaged(st);
    } catch (const ContentError& e) {
        if (throwOnError) throw;
        Log::Error(std::string("content: ") + e.what());
        return false;
    }

    std::vector<Object*> doomed;
    for (auto& o : objects_)
        if (!o->parent_ && !o->survivesLoad_ && o->alive()) CollectSubtree(o.get(), doomed);
    for (Object* o : doomed)
        o->destroyPending_ = true;
    DestroyObjects(std::move(doomed));
    // The old scene's last handlers may have asked for a survivor to go: that takes effect now,
    // like any destruction at the end of a frame, before the new scene arrives. (Dropping the
    // request left the survivor marked as going, so no later Destroy could ever reach it.)
    DestroyQueued();
    std::erase_if(behaviours_, [](const Ref<Behaviour>& b) { return !b; });
    std::erase_if(startQueue_, [](const Ref<Behaviour>& b) { return !b; });

    sceneName_ = name;
    ++scenesLoaded_;
    paused_ = false;
    CommitStaged(st);
    trace::Emit("scene_loaded", {{"scene", name}});
    if (hooks.sceneLoaded) hooks.sceneLoaded(*this, name);
    return true;
}

std::shared_ptr<AsyncLoad> World::LoadSceneAsync(const std::string& name) {
    auto load = std::make_shared<AsyncLoad>();
    load->allowSceneActivation = true;
    auto resolved = scenes_->Resolve(name);
    if (!resolved) {
        Log::Error("engine: unknown scene \"" + name + "\"");
        return load; // never progresses
    }
    try {
        load->desc_ = scenes_->Scene(*resolved);
    } catch (const ContentError& e) {
        Log::Error(std::string("content: ") + e.what());
        return load;
    }
    load->scene_ = *resolved;
    load->startedAt_ = time_;
    // Reading and checking the scene is the whole of the work, and it is done: the load says so
    // now rather than making a loading screen wait for a frame it does not need.
    load->progress_ = ReportedProgress(*load);
    asyncLoads_.push_back(load);
    return load;
}

void World::CancelAsyncLoads() {
    asyncLoads_.clear();
}

float World::ReportedProgress(const AsyncLoad& l) const {
    if (options_.backgroundLoadProgress)
        return std::clamp(options_.backgroundLoadProgress(time_ - l.startedAt_), 0.0f, 0.9f);
    return l.desc_ ? 0.9f : 0.0f;
}

void World::AdvanceAsyncLoads() {
    for (auto it = asyncLoads_.begin(); it != asyncLoads_.end();) {
        AsyncLoad& l = **it;
        if (l.done_) {
            it = asyncLoads_.erase(it);
            continue;
        }
        // Progress stops at exactly 0.9f until activation is allowed.
        l.progress_ = ReportedProgress(l);
        if (l.progress_ == 0.9f && l.allowSceneActivation) {
            if (l.allowedInFrame_ < 0) {
                // This frame is drawn as it is (a loading screen's last look, "100%"); the
                // scene comes in at the end of the next one.
                l.allowedInFrame_ = frame_;
            } else if (l.allowedInFrame_ < frame_ && pendingScene_.empty()) {
                pendingScene_ = l.scene_;
                pendingSceneDesc_ = l.desc_;
                l.done_ = true;
                l.progress_ = 1.0f;
            }
        } else {
            l.allowedInFrame_ = -1;
        }
        ++it;
    }
}

} // namespace rs
