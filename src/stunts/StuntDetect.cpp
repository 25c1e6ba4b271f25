/*
 * Turns the hub's motion into drift, jump and flip texts, score and boost. FixedUpdate runs the
 * three step methods and then BuildStuntString, which joins the texts they have just left behind.
 * Score is held back until a drift ends or a wheel touches down, so a crash or a switched-off
 * detector discards what was pending, while boost already handed to the engine stays there. The
 * step methods use vp unchecked and rely on FixedUpdate having tested it.
 */
#include "stunts/StuntDetect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "stunts/StuntManager.h"
#include "vehicle/Motor.h"
#include "vehicle/VehicleParent.h"
#include "world/TimeMaster.h"

namespace fr {

FR_COMPONENT(StuntDetect, t) {
    t.Field("tr", &StuntDetect::tr);
    t.Field("rb", &StuntDetect::rb);
    t.Field("vp", &StuntDetect::vp);
    t.Field("score", &StuntDetect::score);
    t.Field("stunts", &StuntDetect::stunts);
    t.Field("doneStunts", &StuntDetect::doneStunts);
    t.Field("drifting", &StuntDetect::drifting);
    t.Field("driftDist", &StuntDetect::driftDist);
    t.Field("driftScore", &StuntDetect::driftScore);
    t.Field("endDriftTime", &StuntDetect::endDriftTime);
    t.Field("jumpDist", &StuntDetect::jumpDist);
    t.Field("jumpTime", &StuntDetect::jumpTime);
    t.Field("jumpStart", &StuntDetect::jumpStart);
    t.Field("detectDrift", &StuntDetect::detectDrift);
    t.Field("detectJump", &StuntDetect::detectJump);
    t.Field("detectFlips", &StuntDetect::detectFlips);
    t.Field("driftString", &StuntDetect::driftString);
    t.Field("jumpString", &StuntDetect::jumpString);
    t.Field("flipString", &StuntDetect::flipString);
    t.Field("stuntString", &StuntDetect::stuntString);
    t.Field("engine", &StuntDetect::engine);
}

void StuntDetect::FormatGrouped(float value, std::string& out) {
    out.clear();
    // Half away from zero, as the platform's "n0" does.
    const long long n = std::isfinite(value) ? std::llround(double(value)) : 0;
    // Negating in unsigned arithmetic also works for the lowest long long, whose positive
    // counterpart does not fit.
    unsigned long long m =
        n < 0 ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    char digits[32];
    int len = 0;
    do {
        // Digits come out lowest first and a comma takes the fourth place of a group: 1234 is
        // stored as 4, 3, 2, comma, 1 and then read backwards.
        if (len % 4 == 3) digits[len++] = ',';
        digits[len++] = char('0' + m % 10);
        m /= 10;
    } while (m);
    if (n < 0) out.push_back('-');
    while (len) out.push_back(digits[--len]);
}

void StuntDetect::Start() {
    tr = &transform();
    rb = GetComponent<RigidBody>();
    vp = GetComponent<VehicleParent>();
    jumpStart = tr->position(); // a vehicle placed in the air measures its first jump from here
    // Texts are rebuilt every step; reserved room keeps that free of allocation.
    driftString.reserve(48);
    jumpString.reserve(48);
    flipString.reserve(256);
    stuntString.reserve(384);
    // The shared list is still empty if no manager has started yet, so 8 is the floor here and
    // ClearFlips raises the capacity later.
    stunts.reserve(std::max<size_t>(8, StuntManager::stuntsStatic.size()));
    doneStunts.reserve(stunts.capacity());
}

void StuntDetect::FixedUpdate() {
    const VehicleParent* hub = vp.get();
    if (!hub) return;
    const Time& time = Component::engine().time;
    const float steps = time.timeScale * TimeMaster::inverseFixedTimeFactor; // 1/100 s this step
    const float dt = time.fixedDeltaTime;
    const bool crashing = hub->crashing;

    if (detectDrift && !crashing) {
        DriftStep(steps, dt);
    } else {
        drifting = false;
        driftDist = 0;
        driftScore = 0;
        driftString.clear();
    }
    if (detectJump && !crashing) {
        JumpStep(steps, dt);
    } else {
        jumpDist = 0;
        jumpTime = 0;
        jumpString.clear();
    }
    if (detectFlips && !crashing)
        FlipStep(dt);
    else
        ClearFlips();
    BuildStuntString();
}

void StuntDetect::AddBoost(float amount) {
    if (Motor* m = engine.get()) m->boost += amount;
}

void StuntDetect::DriftStep(float steps, float dt) {
    const VehicleParent& hub = *vp;
    const float s = std::fabs(hub.localVelocity.x);
    // Leaving the ground ends a drift at once, while a slide that slows to 5 or less runs down the
    // delay: from 50, at 2 a step, it lasts 24 more steps and ends on the 25th.
    if (hub.groundedWheels == 0)
        endDriftTime = 0;
    else if (s > 5)
        endDriftTime = StuntManager::driftConnectDelayStatic;
    else
        endDriftTime = std::max(0.0f, endDriftTime - steps);
    drifting = endDriftTime > 0;

    if (endDriftTime <= 0) {
        // Banks the drift; driftScore is zeroed right after, so the following idle steps add 0.
        score += driftScore;
        driftDist = 0;
        driftScore = 0;
        driftString.clear();
        return;
    }
    driftScore += StuntManager::driftScoreRateStatic * s * steps;
    driftDist += hub.velMag * dt;
    FormatGrouped(driftDist, driftString);
    driftString.insert(0, "Drift: ");
    driftString.append(" m");
    AddBoost(StuntManager::driftBoostAddStatic * s * steps * 0.0002f);
}

void StuntDetect::JumpStep(float steps, float dt) {
    const VehicleParent& hub = *vp;
    const Vec3 pos = tr->position();
    if (hub.groundedWheels == 0) {
        // Measured afresh from the take-off point and not summed, so flying back towards it
        // shortens the jump.
        jumpDist = Distance(jumpStart, pos);
        jumpTime += dt;
        FormatGrouped(jumpDist, jumpString);
        jumpString.insert(0, "Jump: ");
        jumpString.append(" m");
        AddBoost(StuntManager::jumpBoostAddStatic * steps * 0.01f);
        return;
    }
    // The first grounded step after a jump banks it; later ones add nothing.
    const float jump = jumpDist + jumpTime;
    // Metres and seconds are simply added: 30 m and 2 s in the air pay 32 times the rate.
    score += jump * StuntManager::jumpScoreRateStatic;
    AddBoost(jump * StuntManager::jumpBoostAddStatic * steps * 0.01f);
    jumpDist = 0;
    jumpTime = 0;
    jumpStart = pos;
    jumpString.clear();
}

namespace {
/// Completed turns of a stunt; a threshold of 0 or less never completes (it would count infinitely many).
float CompletedTurns(const Stunt& s) {
    if (!(s.angleThreshold > 0)) return 0;
    // 800 degrees at a threshold of 360 is 2.2 turns and counts as 2.
    return std::floor(s.progress * 57.29578f / s.angleThreshold);
}
} // namespace

void StuntDetect::FlipStep(float dt) {
    const VehicleParent& hub = *vp;
    if (hub.groundedWheels == 0) {
        // Unit length makes the tests below compare the direction of spin and not its speed.
        const Vec3 a = hub.localAngularVel.normalized();
        for (const Stunt& s : StuntManager::stuntsStatic) {
            if (Dot(a, s.rotationAxis) < s.precision) continue;
            bool have = false;
            // Stunts are told apart by name, so a second one with the same name does not join
            // while the first is running.
            for (const Stunt& t : stunts) have |= t.name == s.name;
            if (have) continue;
            if (spare_.empty()) {
                stunts.push_back(s.Copy());
            } else {
                // Copied over a cleared one: its name's storage is reused.
                Stunt& t = stunts.emplace_back(std::move(spare_.back()));
                spare_.pop_back();
                t = s;
                t.progress = 0;
            }
        }
        // The whole turning speed counts, not just the part about the stunt's axis; without a body
        // nothing is turned.
        const float turned = rb ? rb->angularVelocity().magnitude() * dt : 0.0f;
        for (int i = 0; i < int(stunts.size()); ++i) {
            Stunt& t = stunts[size_t(i)];
            if (Dot(a, t.rotationAxis) >= t.precision) t.progress += turned;
            // An index goes in once, when the threshold is first reached. It stays valid because
            // stunts grows at its end until ClearFlips empties both lists.
            if (t.angleThreshold > 0 && t.progress * 57.29578f >= t.angleThreshold &&
                std::find(doneStunts.begin(), doneStunts.end(), i) == doneStunts.end())
                doneStunts.push_back(i);
        }
        BuildFlipString();
        return;
    }
    for (const Stunt& t : stunts) {
        const float d = t.progress * 57.29578f;
        // 720 degrees at a threshold of 360 and a rate of 0.1 score 720 x 0.1 x 2 = 144 before the
        // multiplier. An unfinished first turn scores 0 but still counts for boost, which has no
        // factor for turns.
        score += d * t.scoreRate * CompletedTurns(t) * t.multiplier;
        AddBoost(t.multiplier * t.boostAdd * d * 0.01f);
    }
    ClearFlips();
}

void StuntDetect::BuildFlipString() {
    flipString.clear();
    char count[24];
    for (size_t k = 0; k < doneStunts.size(); ++k) {
        const Stunt& t = stunts[size_t(doneStunts[k])];
        if (k) flipString.append(" + ");
        flipString.append(t.name);
        const float d = t.progress * 57.29578f;
        // The count shows from the second turn on: 720 degrees at a threshold of 360 add x2.
        if (d >= 2 * t.angleThreshold) {
            std::snprintf(count, sizeof count, " x%.0f", double(CompletedTurns(t)));
            flipString.append(count);
        }
    }
}

void StuntDetect::ClearFlips() {
    // The done list points into the running list, so both go together.
    for (Stunt& t : stunts) spare_.push_back(std::move(t));
    stunts.clear();
    // Room on the ground for every kind of flip, so the flips in the air allocate nothing.
    const size_t kinds = StuntManager::stuntsStatic.size();
    if (stunts.capacity() < kinds) stunts.reserve(kinds);
    while (spare_.size() < kinds) spare_.emplace_back().name.reserve(32);
    doneStunts.clear();
    flipString.clear();
}

void StuntDetect::BuildStuntString() {
    if (vp->crashing) {
        stuntString.assign("Crashed");
        return;
    }
    // Drift and jump texts need no separator: one requires a grounded wheel and the other none, so
    // they are not both filled.
    stuntString.assign(driftString);
    stuntString.append(jumpString);
    if (!flipString.empty() && !jumpString.empty()) stuntString.append(" + ");
    stuntString.append(flipString);
}

} // namespace fr
