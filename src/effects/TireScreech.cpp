/*
 * Turns the slip of a vehicle's wheels into one looping decision per frame: which clip, how loud
 * and at what pitch. Start copies the hub's wheels and blends their mark thresholds, so the sound
 * begins at about the slip where marks do. Update reduces the wheels to a single strongest target
 * and two rim flags, picks the clip from them, then starts, eases or stops the source.
 */
#include "effects/TireScreech.h"

#include <cmath>

#include "effects/TireMarkCreate.h"
#include "physics/GroundSurfaceMaster.h"
#include "physics/Wheel.h"
#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "vehicle/F.h"
#include "vehicle/VehicleParent.h"

namespace fr {

FR_COMPONENT(TireScreech, t) {
    t.Field("snd", &TireScreech::snd);
    t.Field("vp", &TireScreech::vp);
    t.Field("wheels", &TireScreech::wheels);
    t.Field("slipThreshold", &TireScreech::slipThreshold);
    t.Field("surfaceType", &TireScreech::surfaceType);
}

void TireScreech::Start() {
    snd = GetComponent<AudioSource>();
    VehicleParent* hub = GetComponent<VehicleParent>();
    if (!hub) hub = F::GetTopmostParentComponent<VehicleParent>(transform());
    vp = hub;
    if (hub) wheels = hub->wheels;
    // Running pairwise mean in wheel order: later wheels weigh more.
    bool first = true;
    for (auto& h : wheels) {
        const Wheel* w = h.get();
        const TireMarkCreate* marks = w ? w->GetComponent<TireMarkCreate>() : nullptr;
        if (!marks) continue;
        // Thresholds 0.2, 0.4 and 0.6 give 0.2, then 0.3, then 0.45, where a plain mean would be
        // 0.4.
        slipThreshold = first ? marks->slipThreshold : (slipThreshold + marks->slipThreshold) * 0.5f;
        first = false;
    }
}

void TireScreech::Update() {
    AudioSource* source = snd.get();
    const VehicleParent* hub = vp.get();
    if (!source || !hub) return;

    float q = 0;            // scrape term; carries over from wheel to wheel
    bool allPopped = true;  // every sliding wheel runs on its rim
    bool nonePopped = true; // no sliding wheel does
    float target = 0;
    for (auto& h : wheels) {
        const Wheel* w = h.get();
        if (!w || !w->connected) continue;
        if (std::fabs(F::MaxAbs({w->sidewaysSlip, w->forwardSlip, q})) - slipThreshold > 0) {
            allPopped = allPopped && w->popped;
            nonePopped = nonePopped && !w->popped;
        }
        if (w->grounded) {
            surfaceType = w->contactPoint.surfaceType;
            const GroundSurface* s = GroundSurfaceMaster::Find(surfaceType);
            // Starting from the threshold makes rolling alone count as slip: threshold 0.4 and
            // rawRPM 300 give q = 0.7, an excess of 0.3. The cap of 0.5 limits what scraping alone
            // adds to the target to 0.25.
            if (s && s->alwaysScrape) q = slipThreshold + std::min(0.5f, std::fabs(w->rawRPM * 0.001f));
        }
        const float x = Clamp01(std::fabs(F::MaxAbs({w->sidewaysSlip, w->forwardSlip, q})) - slipThreshold);
        // Squaring keeps slight slides quiet: an excess of 0.2 gives 0.04, an excess of 1 gives 1.
        target = std::max(target, x * x);
    }

    if (const GroundSurface* s = surfaceType >= 0 ? GroundSurfaceMaster::Find(surfaceType) : nullptr) {
        const auto& clip = allPopped ? s->rimSnd : (nonePopped ? s->tireSnd : s->tireRimSnd);
        if (clip != source->clip) {
            const bool wasPlaying = source->isPlaying();
            source->clip = clip;
            if (wasPlaying) { // a new clip starts again from silence
                source->volume = 0;
                // Once stopped, the source is started with the new clip by the block below, in
                // this same frame if target is above 0.
                source->Stop();
            }
        }
    }

    const float dt = engine().time.deltaTime;
    if (target > 0) {
        if (!source->isPlaying()) {
            source->volume = 0;
            source->Play();
        } else {
            const float n = wheels.empty() ? 1.0f : float(wheels.size());
            // Wheels off the ground lower the volume: target 1 with 2 of 4 grounded heads for 0.5.
            // At dt 0.02 each frame closes 4% of the gap.
            source->volume = Lerp(source->volume, target * (float(hub->groundedWheels) / n), 2 * dt);
            source->pitch = Lerp(source->pitch, 0.9f * target + 0.5f, 2 * dt);
        }
    } else if (source->isPlaying()) {
        source->volume = 0;
        source->Stop();
    }
}

} // namespace fr
