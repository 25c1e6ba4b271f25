/*
 * Checks how a Transform derives its world values from its parent chain and how its version number
 * tells a reader that they may have changed. Each test builds a small hierarchy in its own Engine,
 * changes one or more transforms and then reads another, so a change has to reach the descendants
 * without a frame being run. The last two tests rely only on versions being equal or different,
 * not on their size or order.
 */
#include <gtest/gtest.h>

#include "VecExpect.h"
#include "platform/core/Engine.h"

using namespace fr;

namespace {

using test::ExpectVec;

TEST(Transform, WorldValuesFollowParentLazily) {
    Engine e;
    GameObject* parent = e.CreateObject("Parent");
    GameObject* child = e.CreateObject("Child", &parent->transform());
    child->transform().SetLocalPosition({0, 0, 2});
    parent->transform().SetPosition({10, 0, 0});
    // A yaw of 90 degrees turns the parent's forward to world +x, so the child's local offset (0,
    // 0, 2) lands at 10 + 2 = 12 on x. The later scale of 2 doubles the offset to 4, which gives
    // 14.
    parent->transform().SetRotation(Euler(0, 90, 0));
    ExpectVec(child->transform().position(), {12, 0, 0});
    ExpectVec(child->transform().forward(), Vec3::right());
    parent->transform().SetLocalScale({2, 2, 2});
    ExpectVec(child->transform().position(), {14, 0, 0});
    // The child's own world position maps back to its local origin, which holds only if the
    // inverse undoes the parent's move, turn and scale together.
    ExpectVec(child->transform().InverseTransformPoint({14, 0, 0}), {0, 0, 0});
    ExpectVec(parent->transform().InverseTransformDirection(Vec3::right()), Vec3::forward());
}

TEST(Transform, ReparentKeepsWorldPoseAndRotateUsesOwnAxes) {
    Engine e;
    GameObject* a = e.CreateObject("A");
    GameObject* b = e.CreateObject("B");
    a->transform().SetPosition({5, 0, 0});
    a->transform().SetRotation(Euler(0, 90, 0));
    b->transform().SetPosition({1, 2, 3});
    // The parent is already moved and turned here, so the child's local position must be
    // recomputed for its world position to stay at (1, 2, 3). Detaching has to do the reverse.
    b->transform().SetParent(&a->transform());
    ExpectVec(b->transform().position(), {1, 2, 3});
    b->transform().SetParent(nullptr);
    ExpectVec(b->transform().position(), {1, 2, 3});

    GameObject* c = e.CreateObject("C");
    c->transform().SetRotation(Euler(0, 90, 0));
    c->transform().Rotate({90, 0, 0}); // pitch about its own x, which now points back along world -z
    ExpectVec(c->transform().forward(), Vec3::down());
    c->transform().Translate({0, 0, 0}); // no-op
    c->transform().SetRotation(Quat(0, 0, 0, 0));
    EXPECT_EQ(c->transform().rotation(), Quat::identity()) << "the zero quaternion sets identity";
    c->transform().Translate({0, 0, 1});
    ExpectVec(c->transform().position(), {0, 0, 1});
}

TEST(Transform, VersionCountsInheritedMoves) {
    Engine e;
    GameObject* p = e.CreateObject("P");
    GameObject* c = e.CreateObject("C", &p->transform());
    uint64_t v = c->transform().version();
    p->transform().SetPosition({1, 0, 0});
    // This read matters: the next move comes after the version was already looked up, and it must
    // still yield a new one.
    uint64_t v2 = c->transform().version();
    EXPECT_NE(v, v2);
    p->transform().SetPosition({2, 0, 0});
    EXPECT_NE(c->transform().version(), v2) << "a second move after a read is seen too";
}

// A version seen once must differ after any change along the chain, however many changes came
// before without a read, and must stay while nothing along it changes.
TEST(Transform, VersionFollowsEveryChangeAlongTheChainAndOnlyThose) {
    enum Change {
        MoveGrandparentTwice,
        MoveParentThenGrandparent,
        TurnSelf,
        Reparent,
        ReparentParent,
        MoveSibling,
        MoveChild,
        ReadPosesOnly
    };
    struct Row {
        const char* why;
        Change change;
        bool seen;
    } rows[] = {
        {"two moves above, no read between", MoveGrandparentTwice, true},
        {"the parent, then the grandparent above it", MoveParentThenGrandparent, true},
        {"its own turn", TurnSelf, true},
        {"a new parent", Reparent, true},
        {"its parent under a new parent", ReparentParent, true},
        {"a sibling moved", MoveSibling, false},
        {"its own child moved", MoveChild, false},
        {"poses read, nothing changed", ReadPosesOnly, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Engine e;
        // The chain is g, p, c, kid from top to bottom, with sib beside c and other standing
        // alone. Only changes to c or to something above it may alter c's version.
        Transform& g = e.CreateObject("G")->transform();
        Transform& p = e.CreateObject("P", &g)->transform();
        Transform& c = e.CreateObject("C", &p)->transform();
        Transform& sib = e.CreateObject("S", &p)->transform();
        Transform& kid = e.CreateObject("K", &c)->transform();
        Transform& other = e.CreateObject("O")->transform();
        g.SetPosition({1, 0, 0});
        const uint64_t before = c.version();
        switch (r.change) {
        case MoveGrandparentTwice:
            g.SetPosition({2, 0, 0});
            g.SetPosition({3, 0, 0});
            break;
        case MoveParentThenGrandparent:
            // The parent is changed first and not read, so the grandparent's change arrives at a
            // chain that already has one pending.
            p.SetLocalPosition({0, 1, 0});
            g.SetPosition({0, 0, 5});
            break;
        case TurnSelf:
            c.SetLocalRotation(Euler(0, 30, 0));
            break;
        case Reparent:
            // SetParent keeps the world position, so the version has to change here even though
            // c.position() does not.
            c.SetParent(&other);
            break;
        case ReparentParent:
            p.SetParent(&other);
            break;
        case MoveSibling:
            sib.SetLocalPosition({4, 0, 0});
            break;
        case MoveChild:
            kid.SetLocalPosition({4, 0, 0});
            break;
        case ReadPosesOnly:
            (void)c.position(), (void)kid.rotation(), (void)g.lossyScale();
            break;
        }
        EXPECT_EQ(c.version() != before, r.seen);
        const uint64_t after = c.version();
        (void)c.position();
        EXPECT_EQ(c.version(), after) << "reading the pose changes nothing";
    }
}

} // namespace
