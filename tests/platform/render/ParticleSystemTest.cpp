/*
 * Checks emission, lifetime, motion and drawing of particle systems by stepping an engine with
 * fixed time steps. Make() builds a system in a known state and Run() advances the frames; the
 * tests then compare counts and positions. Counts allow a difference of one where the moment of
 * the first particle may shift them. The last test uses the offscreen scene to look at the drawn
 * pixels.
 */
#include <gtest/gtest.h>

#include "RenderTestUtil.h"
#include "platform/render/ParticleSystem.h"

namespace fr::test {

class Particles : public ::testing::Test {
  protected:
    ParticleSystem* Make(float rate, bool playOnAwake = false) {
        GameObject* o = engine.CreateObject("Fx");
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->emissionRate = rate;
        ps->playOnAwake = playOnAwake; // Awake already ran with the default (on)
        // The component is already playing when AddComponent returns, so a system meant to be idle
        // has to be stopped and cleared here.
        if (!playOnAwake) ps->Stop(true);
        return ps;
    }
    void Run(float seconds, float dt = 0.02f) {
        // The small margin absorbs rounding in the summed steps, which could otherwise add a
        // frame: 1 second at 0.02 is 50 frames.
        for (float t = 0; t < seconds - 1e-4f; t += dt) engine.Frame(dt);
    }
    Engine engine;
};

TEST_F(Particles, PlayStopAndPlayingState) {
    ParticleSystem* ps = Make(10);
    // Longer than the first run of 1 second, so all ten particles are still alive when counted.
    // After 0.8 seconds more, those born in the first 0.3 have died.
    ps->startLifetime = 1.5f;
    EXPECT_FALSE(ps->isPlaying());
    ps->Play();
    EXPECT_TRUE(ps->isPlaying());
    Run(1.0f);
    EXPECT_NEAR(ps->particleCount(), 10, 1) << "10 a second";
    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_FALSE(ps->isStopped()) << "live particles finish their lives";
    int before = ps->particleCount();
    Run(0.8f);
    EXPECT_LT(ps->particleCount(), before) << "no new ones, old ones die";
    Run(2.0f);
    EXPECT_TRUE(ps->isStopped());
    ps->Play();
    ps->Stop(true);
    EXPECT_EQ(ps->particleCount(), 0) << "stop and clear";
}

TEST_F(Particles, EmissionRateChangesTakeEffectAtOnce) {
    struct Row {
        float rate;
        int expect;
        const char* why;
    };
    const Row rows[] = {
        {0, 0, "zero rate: smoke off"},
        {5, 5, "five a second"},
        {50, 50, "fifty a second"},
        {-3, 0, "negative rates emit nothing"},
    };
    ParticleSystem* ps = Make(0);
    // Outlasts the one second of each row, so the count equals what was emitted.
    ps->startLifetime = 10;
    ps->Play();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Clear drops the particles but leaves the system playing, so the next rate applies
        // without another Play().
        ps->Clear();
        ps->emissionRate = row.rate;
        Run(1.0f);
        EXPECT_NEAR(ps->particleCount(), row.expect, 1);
    }
}

TEST_F(Particles, FrozenWhileTheTimeScaleIsZero) {
    ParticleSystem* ps = Make(20);
    ps->Play();
    Run(0.5f);
    int n = ps->particleCount();
    Vec3 p = ps->particles().front().position;
    engine.time.timeScale = 0;
    Run(1.0f);
    EXPECT_EQ(ps->particleCount(), n);
    EXPECT_EQ(ps->particles().front().position, p);
}

TEST_F(Particles, OneShotSystemStopsAfterItsDuration) {
    ParticleSystem* ps = Make(10);
    ps->loop = false;
    // Half a second at 10 a second gives 5 particles, and their long lifetime keeps them countable
    // after 2 seconds.
    ps->duration = 0.5f;
    ps->startLifetime = 10;
    ps->Play();
    Run(2.0f);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_NEAR(ps->particleCount(), 5, 1);
}

TEST_F(Particles, PlayOnAwakeAndTheCap) {
    ParticleSystem* ps = Make(1000, true);
    ps->maxParticles = 30;
    EXPECT_TRUE(ps->isPlaying());
    Run(1.0f);
    EXPECT_EQ(ps->particleCount(), 30);
}

TEST_F(Particles, RoomForEveryLiveParticleIsMadeWhenTheSystemWakes) {
    ParticleSystem* ps = Make(1000, true); // woke with the default cap of 500
    // Taken before the first frame. The same address after growing to 500 means that the vector
    // never had to move its contents.
    const ParticleSystem::Particle* storage = ps->particles().data();
    Run(1.0f);
    EXPECT_EQ(ps->particleCount(), 500);
    EXPECT_EQ(ps->particles().data(), storage) << "emitting up to the cap allocated nothing";
}

TEST_F(Particles, ParticlesLeaveAlongTheForwardAxisAndFall) {
    ParticleSystem* ps = Make(0);
    ps->transform().SetEulerAngles({0, 90, 0}); // forward = +x
    ps->coneAngle = 0;
    // After 0.5 seconds x is 2 * 0.5 = 1, and the fall is 0.5 * 9.81 * 0.25, about 1.23. The finer
    // step of 0.01 keeps the integration error inside the tolerance.
    ps->startSpeed = 2;
    ps->gravityModifier = 1;
    ps->Emit(1);
    Run(0.5f, 0.01f);
    Vec3 p = ps->particles()[0].position;
    EXPECT_NEAR(p.x, 1.0f, 0.02f);
    EXPECT_NEAR(p.y, -0.5f * 9.81f * 0.25f, 0.05f);
    EXPECT_NEAR(p.z, 0, 1e-3f);
}

TEST_F(OffscreenScene, ParticlesAreDrawnAsCameraFacingQuads) {
    AddCamera({0, 0, -5}, {}, {0, 0, 0, 1});
    GameObject* o = engine.CreateObject("Fx");
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    // Without speed the particle stays at the emitter, in the centre of the picture. Equal start
    // and end values keep its look independent of its age.
    ps->startSpeed = 0;
    ps->startSize = 2;
    ps->endSize = 2;
    ps->startLifetime = 100;
    ps->startColor = ps->endColor = {1, 0.5f, 0, 1};
    ps->texture = Texture::Find("white");
    ps->Emit(1);
    Draw();
    EXPECT_TRUE(Near(At(0.5f, 0.5f), {255, 128, 0}, 3));
    EXPECT_TRUE(Near(At(0.05f, 0.5f), {0, 0, 0}, 1));
    EXPECT_EQ(render->stats().particles, 1);
}

} // namespace fr::test
