#pragma once
// Chase camera: follows the target vehicle from behind and above through a smoothed look frame,
// swings with the vehicle's yaw rate, pulls back with speed, turns with two look inputs and keeps in
// front of anything on castMask that would hide the vehicle. All work happens in the physics step.
#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"

namespace fr {

class VehicleParent;

class CameraControl : public Component {
  public:
    Transform* tr = nullptr;      ///< own transform
    Handle<Camera> cam;           ///< the camera on this object
    Handle<VehicleParent> vp;     ///< the target's hub
    Handle<GameObject> target;    ///< setting, or set by the race controller before Initialize
    Handle<RigidBody> targetBody; ///< the target's rigid body
    float height = 2;             ///< setting: m above the look frame's origin, along its up
    float distance = 6;           ///< setting: m behind the target
    float xInput = 0;             ///< look input, -1..1, last given to SetInput
    float yInput = 0;             ///< look input, -1..1, last given to SetInput
    Vec3 lookDir{0, 0, 1};        ///< smoothed look direction in the look frame
    float smoothYRot = 0;         ///< rad/s, smoothed world yaw rate of the target
    Handle<GameObject>
        lookObj;           ///< the look frame ("Camera Looker"): at the target, turned to the smoothed frame
    Vec3 forwardLook;      ///< smoothed forward of the look frame
    Vec3 upLook;           ///< smoothed up of the look frame
    Vec3 targetForward;    ///< forward the look frame heads for
    Vec3 targetUp;         ///< up the look frame heads for
    bool stayFlat = false; ///< setting: ignore pitch, roll and slope (forced on during races)
    LayerMask castMask;    ///< setting: layers that block the view

    /// Prepares the look frame and binds to target; adds the vehicle's distance and height changes again on
    /// every call.
    void Initialize();
    void SetInput(float x, float y);

    void Start() override;
    void FixedUpdate() override;
    void OnDestroy() override;
};

} // namespace fr
