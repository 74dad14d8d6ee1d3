// The proof as the page runs it: no threads, so the search plays its tries in slices between the
// editor's own frames, on the same thread, with the editor's world current in between.
#include "editor/EditorSession.h"
#include "editor/LevelDocument.h"
#include "editor/Proof.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace rs;
using namespace rs::editor;

namespace {

/// Level 1's layout as the editor's palette makes it.
Json LevelOneLayout() {
    LevelDocument doc;
    doc.Add("bow", {-7.0f, -3.0f});
    doc.Add("ground", {0.0f, -4.3f});
    doc.Add("spikes", {-0.6f, -3.75f});
    doc.Add("goal", {7.8f, -3.2f});
    const int boy = *doc.Add("boy", {1.5f, -1.8f});
    doc.AddRope({1.5f, 3.1f}, boy);
    return doc.json();
}

} // namespace

TEST(ProofInThePage, TriesBetweenTheEditorsFramesAimWithTheirOwnCamera) {
    // The editor's screen, at the page's size: its camera is not a level's (it shows the palette
    // beside the level), so a try aimed through it would pull the bow at the wrong spot.
    World editor;
    editor.mutableOptions().screenWidth = 1280;
    editor.mutableOptions().screenHeight = 720;
    editor.LoadSceneNow(kEditorScene);
    editor.Step(1);
    Prover::Options sliced;
    sliced.sliced = true;
    Prover prover(sliced);
    prover.Start(LevelOneLayout());
    // The shortest slices: each frame gives the search one step, so every try after the first
    // frame runs while the editor's world is the thread's current one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (prover.Result().state == ProofResult::State::Searching &&
           std::chrono::steady_clock::now() < deadline) {
        prover.Poll(0.0);
        editor.Step(1);
    }
    const ProofResult& r = prover.Result();
    ASSERT_EQ(r.state, ProofResult::State::Found) << r.summary;
    EXPECT_EQ(r.arrows, 1);
    EXPECT_EQ(World::Current(), &editor) << "the editor's world is current again after the slices";
}
