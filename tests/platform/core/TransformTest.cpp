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
    parent->transform().SetRotation(Euler(0, 90, 0));
    ExpectVec(child->transform().position(), {12, 0, 0});
    ExpectVec(child->transform().forward(), Vec3::right());
    parent->transform().SetLocalScale({2, 2, 2});
    ExpectVec(child->transform().position(), {14, 0, 0});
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
    uint64_t v2 = c->transform().version();
    EXPECT_NE(v, v2);
    p->transform().SetPosition({2, 0, 0});
    EXPECT_NE(c->transform().version(), v2) << "a second move after a read is seen too";
}

} // namespace
