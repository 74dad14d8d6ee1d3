// Scenes: loading one by name (at the end of the frame or at once), replacing the old one, the
// background loads a loading screen watches, and the content check of a scene or template.
#include "engine/core/World.h"

#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/WorldStaging.h"

#include <algorithm>
#include <filesystem>

namespace rs {

void World::CheckScene(const SceneDesc& desc) {
    Staging st;
    st.where = desc.file;
    for (auto& od : desc.objects)
        Stage(od, nullptr, st);
    DecodeStaged(st);
    // The files fields name (pictures, controllers, sounds) must be there: in play a missing one
    // is only a blank, a still figure or a silence, and a log line nobody reads.
    for (std::size_t i = 0; i < st.comps.size(); ++i) {
        auto [c, cd] = st.comps[i];
        for (auto& f : cd->type->fields) {
            if (f.asset == AssetKind::None) continue;
            const Json v = f.save(c);
            if (!v.is_string() || v.get<std::string>().empty()) continue;
            const std::string file = AssetFile(f.asset, v.get<std::string>());
            std::error_code ec;
            if (!std::filesystem::is_regular_file(scenes_->contentDir() / file, ec))
                throw ContentError(st.compOwners[i]->source + ": field \"" + cd->type->name + "." + f.name +
                                   "\": no file content/" + file);
        }
    }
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
    if (!resolved) throw ContentError("unknown scene \"" + name + "\"");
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
