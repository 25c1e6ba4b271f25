#pragma once
// Watches one vehicle every physics step for drifts, jumps and flips: builds their texts, adds to
// the running score and tops up the engine's boost. The race controller shows stuntString, score,
// driftDist and jumpDist.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/physics/RigidBody.h"
#include "stunts/Stunt.h"

namespace fr {

class Motor;
class VehicleParent;

class StuntDetect : public Component {
  public:
    Transform* tr = nullptr;  ///< own transform (the vehicle root)
    Handle<RigidBody> rb;     ///< body on this object
    Handle<VehicleParent> vp; ///< hub on this object

    float score = 0;             ///< accumulated stunt score; only grows
    std::vector<Stunt> stunts;   ///< flip stunts under way in the current jump
    std::vector<int> doneStunts; ///< indices into stunts of those past their threshold, in order reached

    bool drifting = false;  ///< a drift is under way
    float driftDist = 0;    ///< m covered in the current drift
    float driftScore = 0;   ///< score of the current drift, banked when it ends
    float endDriftTime = 0; ///< 1/100 s left before the current drift ends

    float jumpDist = 0; ///< m, straight line from the take-off point
    float jumpTime = 0; ///< s in the air
    Vec3 jumpStart;     ///< position at the last step with a wheel on the ground

    bool detectDrift = true; ///< drifts are recognised
    bool detectJump = true;  ///< jumps are recognised
    bool detectFlips = true; ///< flips are recognised

    std::string driftString; ///< "Drift: <m> m" while drifting
    std::string jumpString;  ///< "Jump: <m> m" while airborne
    std::string flipString;  ///< completed flips of this jump, joined with " + "
    std::string stuntString; ///< the combined text, or "Crashed"

    Handle<Motor>
        engine; ///< setting: engine whose boost the stunts top up; may be empty (hides Component::engine())

    void Start() override;
    void FixedUpdate() override;

    /// "n0" formatting: rounded to a whole number with comma digit grouping ("1,234"), written to out.
    static void FormatGrouped(float value, std::string& out);

  private:
    void DriftStep(float scaledSteps, float dt);
    void JumpStep(float scaledSteps, float dt);
    void FlipStep(float dt);
    void BuildFlipString();
    void BuildStuntString();
    void ClearFlips();
    void AddBoost(float amount);

    std::vector<Stunt> spare_; ///< cleared stunts, kept so their names' storage is used again
};

} // namespace fr
