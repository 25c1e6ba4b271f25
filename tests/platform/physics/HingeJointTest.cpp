/*
 * Steps boxes held by hinge joints and checks what the joint does to them: break, hold the pivot,
 * stop at limits, follow a spring or tie two bodies together. Apart from the two-body case, the
 * tests take a box from Hang, set the remaining joint or body fields before the first Step, and
 * then read angles and poses. The anchor and axis are given in the box's own space.
 */
#include <cmath>

#include "PhysicsTestUtil.h"

namespace fr::test {
namespace {

class HingeTest : public PhysicsTest {
  protected:
    // A 1 kg box hanging from a hinge at its top edge, hinged to the world.
    HingeJoint* Hang(float breakForce, Vec3 pos = {0, 5, 0}) {
        box = Box("Door", pos, {1, 1, 0.2f});
        auto* h = box->AddComponent<HingeJoint>();
        // Half the box's height above its centre, so at the default position the pivot is at y = 5
        // + 0.5 = 5.5.
        h->anchor = {0, 0.5f, 0};
        h->axis = {0, 0, 1};
        h->breakForce = breakForce;
        return h;
    }
    GameObject* box = nullptr;
};

TEST_F(HingeTest, BreaksUnderMoreThanItsBreakForce) {
    struct Row {
        const char* reason;
        float breakForce;
        bool breaks;
    };
    // The load is 1 kg * 9.81 = 9.81 N, which lies between the limits of 5 and 1000.
    const Row rows[] = {
        {"weaker than the weight it holds", 5, true},
        {"much stronger than the weight", 1000, false},
        {"unbreakable by default", kInfinity, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        HingeJoint* h = Hang(r.breakForce, {0, 50, 0});
        // Breaking destroys the joint, so the handle is what tells whether h may still be read;
        // h->broken is looked at only in the branch that holds.
        Handle<HingeJoint> handle(h);
        float brokeWith = 0;
        h->onBreak = [&](float f) { brokeWith = f; };
        Step(30);
        float y = box->transform().position().y;
        if (r.breaks) {
            EXPECT_FALSE(handle) << "a broken joint is destroyed";
            EXPECT_GT(brokeWith, r.breakForce);
            EXPECT_LT(y, 49);
        } else {
            ASSERT_TRUE(handle);
            EXPECT_FALSE(h->broken);
            EXPECT_NEAR(y, 50, 0.02f) << "held at the pivot";
        }
        // The next row hangs its box at the same place, so this one has to be gone first.
        engine.DestroyImmediate(box);
        Step();
    }
}

TEST_F(HingeTest, SwingsAboutItsAxisAroundTheAnchor) {
    HingeJoint* h = Hang(kInfinity);
    // Only the z part lies along the hinge axis; the joint has to take out the x and y parts.
    Body(box).SetAngularVelocity({3, 4, 2});
    Step(40);
    Vec3 pivot(0, 5.5f, 0);
    Vec3 top = box->transform().TransformPoint({0, 0.5f, 0});
    EXPECT_NEAR(Distance(top, pivot), 0, 0.01f) << "the anchor stays at the pivot";
    Vec3 w = Body(box).angularVelocity();
    EXPECT_NEAR(w.x, 0, 0.05f);
    EXPECT_NEAR(w.y, 0, 0.05f);
    EXPECT_NE(h->angle(), 0.0f);
}

TEST_F(HingeTest, LimitsHoldTheAngle) {
    HingeJoint* h = Hang(kInfinity);
    h->useLimits = true;
    h->limits.min = -10;
    h->limits.max = 10;
    Body(box).useGravity = false;
    Body(box).SetAngularVelocity({0, 0, 3});
    float most = 0;
    for (int i = 0; i < 60; ++i) {
        Step();
        // The peak is kept because the box can swing back before the last step. At 3 rad/s it
        // turns about 3.4 degrees a step, so a peak between 8 and 12 shows that it reached the
        // limit and was stopped there.
        most = std::max(most, std::fabs(h->angle()));
    }
    EXPECT_LT(most, 12.0f);
    EXPECT_GT(most, 8.0f);
}

TEST_F(HingeTest, SpringTurnsTowardsItsTarget) {
    HingeJoint* h = Hang(kInfinity);
    h->useSpring = true;
    h->spring.spring = 5;
    h->spring.damper = 1;
    h->spring.targetPosition = 30;
    Body(box).useGravity = false;
    Step(400);
    EXPECT_NEAR(h->angle(), 30, 1.5f);
    EXPECT_NEAR(h->velocity(), 0, 1.0f);
}

TEST_F(HingeTest, ConnectsTwoBodiesWithoutCollidingThem) {
    GameObject* frame = Box("Frame", {0, 5, 0}, {2, 2, 2});
    Body(frame).isKinematic = true;
    // The flap's near face is at z = 1.2 - 0.25 = 0.95, inside the frame's face at z = 1, so the
    // two would touch at once if the joint did not keep them from colliding.
    GameObject* flap = Box("Flap", {0, 5, 1.2f}, {1.8f, 1.8f, 0.5f});
    auto* h = flap->AddComponent<HingeJoint>();
    h->connectedBody = Handle<RigidBody>(&Body(frame));
    h->anchor = {0, 0.9f, -0.25f};
    h->axis = {1, 0, 0};
    auto* log = flap->AddComponent<Recorder>();
    Step(100);
    EXPECT_TRUE(log->enters.empty()) << "the joined bodies do not collide";
    Vec3 a = flap->transform().TransformPoint(h->anchor);
    Vec3 b = frame->transform().TransformPoint(h->connectedAnchor);
    EXPECT_NEAR(Distance(a, b), 0, 0.01f);
    EXPECT_NEAR(h->connectedAnchor.y, 0.9f, 1e-4f) << "derived from the anchor when the joint formed";
}

} // namespace
} // namespace fr::test
