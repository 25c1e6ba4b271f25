/*
 * Turns a lap fraction into a pose: the track is built if need be, the fraction picks a
 * cross-section, and that section's centre and direction give position and rotation.
 */
#include "track/TrackPlacer.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "track/TrackBuilder.h"

namespace fr {

FR_COMPONENT(TrackPlacer, t) {
    t.Field("track", &TrackPlacer::track);
    t.Field("lapFraction", &TrackPlacer::lapFraction);
    t.Field("sideways", &TrackPlacer::sideways);
    t.Field("height", &TrackPlacer::height);
    t.Field("yaw", &TrackPlacer::yaw);
}

void TrackPlacer::Awake() { Place(); }

void TrackPlacer::Place() {
    TrackBuilder* tb = track.get();
    if (!tb) return;
    tb->Build();
    if (tb->centre.empty()) return;
    // Subtracting the floor wraps the fraction into one lap: 1.25 and -0.75 both become 0.25.
    float f = lapFraction - std::floor(lapFraction);
    int i = tb->SectionAhead(0, f * tb->length);
    Vec3 fwd = tb->tangents[size_t(i)];
    Vec3 right = Cross(Vec3::up(), fwd).normalized();
    Vec3 p = tb->centre[size_t(i)] + right * sideways + Vec3{0, tb->roadHeight + height, 0};
    transform().SetPositionAndRotation(p, LookRotation(fwd, Vec3::up()) * Euler(0, yaw, 0));
}

} // namespace fr
