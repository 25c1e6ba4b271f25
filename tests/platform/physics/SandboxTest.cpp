// The physics sandbox scene: each feature shows, and two runs give the same bits.
#include <cstring>

#include "PhysicsTestUtil.h"
#include "platform/core/Assets.h"

namespace fr::test {
namespace {

const std::string kSandbox = AssetPath("scenes/PhysicsSandbox.json");

// FNV-1a over the raw bits of every body's pose and velocities, in scene order.
uint64_t StateHash(Engine& e) {
    uint64_t h = 1469598103934665603ull;
    // Each call carries on from the h the last one left, so the order of bodies and of fields is
    // part of the result.
    auto mix = [&](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    for (RigidBody* b : e.FindObjectsOfType<RigidBody>()) {
        Vec3 p = b->transform().position(), v = b->velocity(), w = b->angularVelocity();
        Quat q = b->transform().rotation();
        mix(&p, sizeof p);
        mix(&q, sizeof q);
        mix(&v, sizeof v);
        mix(&w, sizeof w);
    }
    return h;
}

// Loads the scene warmupLoads + 1 times into one engine and hashes only what follows the last
// load. With 2, loads 0 and 1 each run 37 frames, then load 2 runs the counted frames.
uint64_t RunSandbox(int warmupLoads, int frames) {
    Engine e;
    e.time.fixedDeltaTime = 0.02f;
    std::string error;
    for (int i = 0; i <= warmupLoads; ++i) {
        EXPECT_TRUE(e.LoadSceneNow(kSandbox, &error)) << error;
        if (i < warmupLoads)
            for (int f = 0; f < 37; ++f) e.Frame(0.02); // leave the old scene mid-motion
    }
    for (int f = 0; f < frames; ++f) e.Frame(0.02);
    return StateHash(e);
}

TEST(PhysicsSandbox, ShowsDropSlideRampTriggerAndHinge) {
    // The settings are shared by the whole process, so values left by an earlier test would change
    // this run.
    PhysicsSettings::Get().Reset();
    Engine e;
    e.time.fixedDeltaTime = 0.02f;
    std::string error;
    ASSERT_TRUE(e.LoadSceneNow(kSandbox, &error)) << error;
    // The recorder goes on before the first frame, so it is there for the whole 300 frames, 6 s of
    // motion.
    auto* gate = e.Find("FinishGate")->AddComponent<Recorder>();
    GameObject* sled = e.Find("Sled");
    GameObject* roller = e.Find("Roller");
    Vec3 sledStart = sled->transform().position();
    for (int f = 0; f < 300; ++f) e.Frame(0.02);

    EXPECT_EQ(gate->Count("TriggerEnter:Sled"), 1) << "the sled slid down the plank and through the gate";
    EXPECT_GT(sled->transform().position().z, sledStart.z + 9);
    EXPECT_GT(roller->transform().position().z, 3) << "the ball rolled down the ramp";
    for (int i = 0; i < 4; ++i) {
        GameObject* crate = e.Find("Crate" + std::to_string(i));
        EXPECT_LT(crate->transform().position().y, 5.0f);
        EXPECT_TRUE(crate->transform().position().isFinite());
    }
    EXPECT_NE(e.Find("Flap")->GetComponent<HingeJoint>()->angle(), 0.0f);
    EXPECT_EQ(e.Find("Ground")->layer, Physics::NameToLayer("Road"));
}

TEST(PhysicsSandbox, TwoRunsAreBitIdenticalHoweverTheSceneWasReached) {
    PhysicsSettings::Get().Reset();
    uint64_t first = RunSandbox(0, 250);
    EXPECT_EQ(RunSandbox(0, 250), first);
    EXPECT_EQ(RunSandbox(2, 250), first) << "a fresh world for each load";
    // If no bodies were found, StateHash would return its starting value on each run and the
    // equalities above would hold for nothing. One more frame giving another hash rules that out.
    EXPECT_NE(RunSandbox(0, 251), first) << "the hash does see motion";
}

} // namespace
} // namespace fr::test
