#pragma once
// Scene-wide vehicle settings published as shared values: layer masks, the wheel-cast layer, a
// frictionless material, tyre-mark settings and the world up direction; also the quick restart.
#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/physics/PhysicsTypes.h"

namespace fr {

class GlobalControl : public Component {
  public:
    // settings
    bool quickRestart = true;                 ///< the "Restart" button reloads the scene
    LayerMask wheelCastMask;                  ///< layers wheel casts hit
    LayerMask groundMask;                     ///< layers that count as ground
    LayerMask damageMask;                     ///< layers whose contacts damage a vehicle
    PhysicsMaterial frictionlessMat{0, 0, 0}; ///< material for colliders that must slide freely
    int tireMarkLength = 0;                   ///< segments of a tyre-mark strip (published as at least 2)
    float tireMarkGap = 0;                    ///< m between tyre-mark segments
    float tireMarkHeight = 0;                 ///< m above the ground
    float tireFadeTime = 0;                   ///< s before a strip fades

    // state
    float initialFixedTime = 0; ///< s, physics step length when the component started

    // shared values (one copy for the program)
    static inline LayerMask wheelCastMaskStatic;
    static inline LayerMask groundMaskStatic;
    static inline LayerMask damageMaskStatic;
    static inline int ignoreWheelCastLayer = -1; ///< index of the layer "Ignore Wheel Cast"
    static inline PhysicsMaterial frictionlessMatStatic{0, 0, 0};
    static inline int tireMarkLengthStatic = 0;
    static inline float tireMarkGapStatic = 0;
    static inline float tireMarkHeightStatic = 0;
    static inline float tireFadeTimeStatic = 0;
    static inline Vec3 worldUpDir; ///< unit up; zero until the first physics step

    void Start() override;
    void Update() override;
    void FixedUpdate() override;

    /// Up for a gravity vector: straight up for no gravity, else against it.
    static Vec3 UpFromGravity(Vec3 gravity);
};

} // namespace fr
