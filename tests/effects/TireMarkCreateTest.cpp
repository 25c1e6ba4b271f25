// Tyre marks: which edges show, strips that end at a change of surface and carry on from the last
// edge, fading, surfaces that always scrape, and the debris and sparks that go with them.
#include <gtest/gtest.h>

#include "TireMarkRig.h"
#include "effects/TireMark.h"
#include "effects/TireMarkPool.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace fr {
namespace {

using test::TireMarkRig;

// The rig ends a strip at vertex kLength, so ten frames with no gap fill exactly one. The hidden
// edges are judged by the value curEdge had when each was laid, which is two less than the vertex
// where the edge ended up.
TEST(TireMarkCreate, FirstTwoEdgesAndTheLastOnesAreInvisible) {
    TireMarkRig rig; // no gap: an edge every frame
    rig.Slide(2, 0);
    rig.Frame(10); // a full strip: edges at vertex 4, 6, ..., 20 of 40, then it ends
    ASSERT_FALSE(rig.marks->creatingMark);
    const TireMark* mark = nullptr;
    // The creator has finished with the strip, so it is looked up among the ground's children by
    // its component.
    for (Transform* c : rig.ground->transform().children())
        if (!mark) mark = c->gameObject().GetComponent<TireMark>();
    ASSERT_TRUE(mark);
    const int L = TireMarkRig::kLength;
    // With L = 20, edges 4 and 6 were laid at 2 and 4 and are hidden, edges 8 to 18 were laid at 6
    // to 16 and show, and edge 20 was laid at 18 and is hidden again.
    for (int c = 4; c <= L; c += 2) {
        SCOPED_TRACE(testing::Message() << "edge at vertex " << c);
        const int laidAt = c - 2; // curEdge when the edge was laid
        const bool hidden = laidAt < 6 || laidAt >= L - 2;
        const float a = mark->colors[size_t(c)].a;
        if (hidden)
            EXPECT_EQ(a, 0);
        else
            EXPECT_GE(a, 0.9f); // between 0.9 X and X, with X = 1
        // Both vertices of an edge carry the same alpha, so a mark never fades across its width.
        EXPECT_EQ(mark->colors[size_t(c + 1)].a, a);
    }
    // Vertices 20 and 21 are the last edge; everything from 22 up was never laid and must not
    // show.
    for (size_t i = size_t(L) + 2; i < mark->colors.size(); ++i)
        EXPECT_EQ(mark->colors[i].a, 0) << "tail " << i;
}

// While an edge is laid (frames between two edges included) every later vertex sits on it and
// stays clear, and the strip's mesh holds exactly the creator's arrays.
TEST(TireMarkCreate, TheTailSitsOnTheEdgeBeingLaid) {
    // The gap is above zero so that some of the twelve frames fall between two edges and the tail
    // is checked there too.
    TireMarkRig rig(0.05f);
    rig.Slide(2, 0);
    for (int f = 0; f < 12; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        rig.wheel->contactPoint.point += Vec3{0.01f * float(f), 0, 0.3f};
        rig.Frame();
        ASSERT_TRUE(rig.marks->creatingMark);
        const std::vector<Vec3>& v = rig.marks->verts;
        const int c = rig.marks->curEdge;
        // Vertices come in pairs, even on the left and odd on the right. The pair at curEdge is
        // the edge being laid, so its alpha is left unchecked, and the clear tail begins at
        // curEdge + 2.
        for (size_t i = size_t(c); i < v.size(); ++i) {
            EXPECT_EQ(v[i], i % 2 == 0 ? rig.marks->leftPoint : rig.marks->rightPoint) << "vertex " << i;
            if (i >= size_t(c) + 2) {
                EXPECT_EQ(rig.marks->colors[i].a, 0) << "vertex " << i;
            }
        }
        const Mesh* m = rig.marks->mesh.get();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->vertices(), v);
    }
}

TEST(TireMarkCreate, AStripEndsOnANewSurfaceAndTheNextCarriesOnFromItsLastEdge) {
    TireMarkRig rig(0.05f);
    rig.Slide(2, 0);
    rig.Frame(8);
    ASSERT_TRUE(rig.marks->creatingMark);
    // Kept so that the strip laid on the grass can be told from this one further down.
    GameObject* asphalt = rig.marks->curMark.get();
    ASSERT_TRUE(asphalt);
    EXPECT_EQ(asphalt->GetComponent<MeshRenderer>()->sharedMaterial, rig.tireMats[0]);

    rig.Slide(2, 1); // onto the grass
    // Changing surface takes two frames: this one only ends the old strip and sets continueMark,
    // and the next one starts the new strip.
    rig.Frame();
    EXPECT_FALSE(rig.marks->creatingMark) << "the asphalt strip ends";
    EXPECT_TRUE(rig.marks->continueMark);
    // Copied before the next frame, because the creator goes on to use these fields for the new
    // strip while the test still needs the old edge.
    const Vec3 left = rig.marks->leftPointPrev, right = rig.marks->rightPointPrev;

    rig.Frame();
    ASSERT_TRUE(rig.marks->creatingMark);
    GameObject* grass = rig.marks->curMark.get();
    ASSERT_NE(grass, asphalt);
    EXPECT_EQ(grass->GetComponent<MeshRenderer>()->sharedMaterial, rig.tireMats[1]);
    // The new strip's first pair is the old strip's last edge, so no bare stretch is left where
    // the surfaces meet.
    EXPECT_EQ(rig.marks->verts[0], left);
    EXPECT_EQ(rig.marks->verts[1], right);
    // The first quad joins edge 0, 1 to edge 2, 3 with two triangles that share the diagonal from
    // 0 to 3. The same winding on both keeps them facing the same way.
    EXPECT_EQ(std::vector<int>(rig.marks->tris.begin(), rig.marks->tris.begin() + 6),
              (std::vector<int>{0, 3, 1, 0, 2, 3}));
}

TEST(TireMarkCreate, FadeTime) {
    struct Row {
        const char* why;
        float fade;
        int stripsAfter2s, stripsAfter3_2s;
    } rows[] = {
        {"-1: marks stay for the rest of the scene", -1, 1, 1},
        {"2: fading starts after 2 s and the strip is gone about 1 s later", 2, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TireMarkRig rig(0, r.fade);
        rig.Slide(2, 0);
        rig.Frame(3);
        // The wheel leaves the ground and one more frame runs, so the strip has ended before the
        // waiting below is counted.
        rig.Lift();
        rig.Frame();
        ASSERT_FALSE(rig.marks->creatingMark);
        // The two checks stand on either side of the fade: 110 frames are still short of the 2 s
        // wait, and 190 frames are past the 3 s that waiting and fading take together. A strip
        // counts as gone once it is inactive or off the ground.
        rig.Frame(110); // 1.83 s
        EXPECT_EQ(rig.StripCount(), r.stripsAfter2s);
        rig.Frame(80); // 3.17 s
        EXPECT_EQ(rig.StripCount(), r.stripsAfter3_2s);
    }
}

TEST(TireMarkCreate, StripsComeFromAPoolThatNeverGrows) {
    struct Row {
        const char* why;
        float fade;
        int strips; // strips laid one after another
    } rows[] = {
        {"a faded strip is the next one laid", 0.1f, 1},
        {"with marks that never fade, the oldest is taken up once all are down", -1,
         TireMarkPool::kStrips + 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TireMarkRig rig(0, r.fade);
        GameObject* first = nullptr;
        for (int i = 0; i < r.strips; ++i) {
            rig.Slide(2, 0);
            rig.Frame(3);
            if (!first) first = rig.marks->curMark.get();
            rig.Lift();
            // With a fade time of 0.1 s, 120 frames are 2 s, enough for the strip to fade out
            // completely before the next slide. With marks that stay, one frame is enough to end
            // the strip.
            rig.Frame(r.fade > 0 ? 120 : 1);
        }
        EXPECT_LE(rig.StripCount(), TireMarkPool::kStrips);
        rig.Slide(2, 0);
        rig.Frame();
        // After one strip has been laid and has faded, the next slide must get the same object
        // back. The row whose marks stay is judged by its count below.
        EXPECT_EQ(rig.marks->curMark.get(), r.fade > 0 ? first : rig.marks->curMark.get());
        if (r.fade < 0) {
            EXPECT_EQ(rig.StripCount(), TireMarkPool::kStrips);
        }
    }
}

TEST(TireMarkCreate, ThePoolIsMadeAndSizedAsTheWheelStartsBeforeAnySlide) {
    TireMarkRig rig;
    rig.Frame(); // the wheel starts; nothing slides
    int strips = 0;
    // The search goes through every object of the engine by name, because StripCount sees only
    // active strips and these are still inactive.
    for (GameObject* o : rig.e.objects()) {
        if (o->name != "Tire Mark") continue;
        ++strips;
        const Mesh* m = o->GetComponent<MeshFilter>()->sharedMesh.get();
        ASSERT_TRUE(m);
        // Room for a whole strip: laying the first one allocates nothing.
        EXPECT_GE(m->vertices().capacity(), size_t(2 * TireMarkRig::kLength));
        // Sixty indices are ten quads of six, as many as it takes to join the edges at vertices 0,
        // 2, and so on up to 20.
        EXPECT_GE(m->triangles().capacity(), size_t(3 * TireMarkRig::kLength));
        EXPECT_GE(o->GetComponent<TireMark>()->colors.capacity(), size_t(2 * TireMarkRig::kLength));
        EXPECT_FALSE(o->activeSelf());
    }
    EXPECT_EQ(strips, TireMarkPool::kStrips);
    EXPECT_EQ(rig.StripCount(), 0);
}

TEST(TireMarkCreate, ASurfaceThatAlwaysScrapesMarksFromRollingAlone) {
    struct Row {
        const char* why;
        int surface;
        float rpm;
        bool marks;
    } rows[] = {
        {"rolling on gravel without slip: the scrape term makes marks", 2, 300, true},
        {"the same on asphalt: nothing", 0, 300, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TireMarkRig rig;
        // The threshold is set by hand because the expected scrape term is built on it.
        rig.marks->slipThreshold = 0.5f;
        rig.Slide(0, r.surface, r.rpm);
        rig.Frame(3);
        EXPECT_EQ(rig.marks->creatingMark, r.marks);
        // On gravel at 300 rpm the term is the threshold 0.5 plus 0.3, so 0.8 passes the threshold
        // with no slip at all. On asphalt it stays 0, and so neither marks nor sound start.
        EXPECT_NEAR(rig.marks->alwaysScrape, r.marks ? 0.5f + 0.3f : 0.0f, 1e-6f);
        EXPECT_EQ(rig.snd->isPlaying(), r.marks);
    }
}

TEST(TireMarkCreate, DebrisBySurfaceAndSparksFromABareRim) {
    struct Row {
        const char* why;
        int surface;
        bool popped, connected;
        float asphalt, grass, sparks;
    } rows[] = {
        {"sliding on grass: grass clippings", 1, false, true, 0, 10, 0},
        {"sliding on asphalt: its debris", 0, false, true, 20, 0, 0},
        {"a bare rim on asphalt (sparks there): sparks instead", 0, true, true, 0, 0, 30},
        {"a knocked-off wheel: nothing", 0, false, false, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TireMarkRig rig;
        ParticleSystem* debris[2];
        for (int i = 0; i < 2; ++i) {
            debris[i] = rig.e.CreateObject("Debris")->AddComponent<ParticleSystem>();
            // The emitters are indexed by surface and get different rates, so each expected value
            // is either the full rate given here or 0, and a mix-up between the two would show.
            debris[i]->emissionRate = i == 0 ? 20.0f : 10.0f;
        }
        ParticleSystem* sparks = rig.e.CreateObject("Sparks")->AddComponent<ParticleSystem>();
        sparks->emissionRate = 30;
        rig.marks->debrisParticles = {debris[0], debris[1]};
        rig.marks->sparks = sparks;
        // The engine is stepped directly, since only rig.Frame moves the car. This first frame
        // runs with the grounded, slip-free state that the rig's constructor sets.
        rig.e.Frame(1.0 / 60);
        rig.Slide(3, r.surface);
        rig.wheel->popped = r.popped;
        // Set after Slide, which puts connected back to true and would undo the knocked-off row.
        rig.wheel->connected = r.connected;
        rig.e.Frame(1.0 / 60);
        EXPECT_EQ(debris[0]->emissionRate, r.asphalt);
        EXPECT_EQ(debris[1]->emissionRate, r.grass);
        EXPECT_EQ(sparks->emissionRate, r.sparks);
    }
}

TEST(TireScreech, ClipFollowsTyresAndRimsAndStopsWithTheSlide) {
    struct Row {
        const char* why;
        bool popped;
        int clip; // 0 tyre, 1 rim
    } rows[] = {
        {"sliding on tyres", false, 0},
        {"sliding on a bare rim", true, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TireMarkRig rig;
        // Asphalt has separate clips for tyre and rim, so comparing the clip tells which of them
        // was chosen.
        const GroundSurface& s = GroundSurfaceMaster::surfaceTypesStatic[0];
        rig.Slide(1.5f, 0);
        rig.wheel->popped = r.popped;
        // Half a second of sliding goes by before volume and pitch are read.
        rig.Frame(30);
        EXPECT_TRUE(rig.snd->isPlaying());
        EXPECT_EQ(rig.snd->clip, r.clip == 0 ? s.tireSnd : s.rimSnd);
        EXPECT_GT(rig.snd->volume, 0.1f);
        EXPECT_GT(rig.snd->pitch, 1.0f);
        // The wheel stays grounded, and popped if it was; only the slip goes to 0. A single frame
        // must then both stop the source and bring its volume to 0.
        rig.Slide(0, 0);
        rig.Frame();
        EXPECT_FALSE(rig.snd->isPlaying());
        EXPECT_EQ(rig.snd->volume, 0);
    }
}

} // namespace
} // namespace fr
