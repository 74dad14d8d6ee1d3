// What the player sees of a cut and of a saw that goes: the links fly apart and fade, a puff
// marks the spot. These are drawings only: no body or collider joins the level, and they are
// gone within a second.
#include "../boy/GameSceneSupport.h"

#include "engine/draw/Sprite.h"
#include "engine/services/PreferenceStore.h"
#include "rope/Debris.h"
#include "rope/SawController.h"
#include "support/Sounds.h"

#include <gtest/gtest.h>

namespace rs {
namespace {

using namespace rs::testing;

// Matches on the sprite name, the one thing that tells link pieces from puffs here; debris without
// a SpriteRenderer is skipped. The pointers are raw and pieces vanish as the world plays, so ask
// again after stepping instead of keeping an old list.
std::vector<Debris*> Pieces(World& w, const std::string& sprite) {
    std::vector<Debris*> out;
    for (Debris* d : w.FindComponents<Debris>())
        if (const SpriteRenderer* s = d->object().GetComponent<SpriteRenderer>(); s && s->sprite == sprite)
            out.push_back(d);
    return out;
}

TEST(CutFeedback, ACutRopeBurstsIntoFadingPiecesAndASawLeavesAPuff) {
    struct Case {
        const char* name;
        bool saw;
    };
    const Case cases[] = {{"rope holding the boy", false}, {"rope holding a saw", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs::OpenInMemory();
        RecordedSounds sounds;
        World w;
        TraceLog trace;
        // The saw takes the id "boy" as well, so the same RopeAt call ties the rope to whichever
        // body the case hangs.
        Json hanging = c.saw ? Json{{"template", "templates/saw"}, {"id", "boy"}, {"position", {0, 1.0f}}}
                             : BoyAt({0, 3.5f - kBoyBelowHook});
        LoadScene(w, "cut_feedback",
                  {Ground(), RopeAt("Rope1", {0, 3.5f}, "boy"), hanging,
                   Mover("Arrow", Tags::Arrow, {0.08f, 0.08f}, false)});
        // The chain needs this second to draw out of one point; before that the links' positions
        // would not be spread along the rope.
        w.Run(1.0f);
        auto links = LinksOf(w.FindObject("Rope1"));
        ASSERT_EQ(links.size(), 7u);
        std::vector<Vec3> at;
        for (Object* l : links)
            at.push_back(l->position());
        // Index 3 of 0 to 6 is the middle link.
        MoveTo(w.FindObject("Arrow"), Vec2(links[3]->position()));
        // The links are destroyed at the end of the frame of the cut, so `links` must not be
        // dereferenced from here on.
        ASSERT_TRUE(StepUntil(
            w, [&] { return trace.Count("rope_cut") > 0; }, 3));
        const auto pieces = Pieces(w, "art/link");
        ASSERT_EQ(pieces.size(), 7u) << "one piece a link";
        EXPECT_FALSE(Pieces(w, "art/puff").empty());
        for (Debris* d : pieces) {
            EXPECT_EQ(d->object().GetComponent<Rigidbody2D>(), nullptr) << "a drawing, not a body";
            EXPECT_EQ(d->object().GetComponent<Collider2D>(), nullptr);
        }
        // Copied as plain numbers, because the piece itself changes while the world runs.
        const float alpha0 = pieces[0]->object().GetComponent<SpriteRenderer>()->alpha;
        const float y0 = pieces[0]->object().position().y;
        w.Run(0.4f);
        const auto later = Pieces(w, "art/link");
        // Equal counts mean no piece has gone yet, so index 0 can be compared with the earlier
        // reading.
        ASSERT_EQ(later.size(), pieces.size());
        EXPECT_LT(later[0]->object().GetComponent<SpriteRenderer>()->alpha, alpha0) << "fading";
        EXPECT_LT(later[0]->object().position().y, y0) << "falling";
        // The saw lands and goes, leaving its puff; every piece fades away.
        bool puffWhereTheSawWent = false;
        // 180 steps are three seconds at 60 a second. The puff is short-lived, so it is looked for
        // after every step; a single look at the end would miss it.
        for (int i = 0; i < 180; ++i) {
            w.Step(1);
            if (c.saw && !w.FindComponent<SawController>() && !Pieces(w, "art/puff").empty())
                puffWhereTheSawWent = true;
        }
        EXPECT_EQ(puffWhereTheSawWent, c.saw);
        EXPECT_EQ(sounds.Count("audio/saw.ogg"), c.saw ? 1 : 0) << "a saw lands with one buzz";
        EXPECT_TRUE(Pieces(w, "art/link").empty());
        // Wider than the check above: puffs must be gone too.
        EXPECT_TRUE(w.FindComponents<Debris>().empty());
        prefs::Close();
    }
}

} // namespace
} // namespace rs
