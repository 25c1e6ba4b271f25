#pragma once
// Drives the player's vehicle the way a player would: it presses and releases the on-screen pedals
// (through the interface's pointer path, one finger per control) and tilts the device, following
// the scene's waypoint loop, and taps the accelerator to shift up where the gearbox is manual. It
// counts the laps of the waypoint loop it completes and keeps a few numbers for tests and the demo.
//
// Steering aims at a point `lookahead` metres (plus `lookaheadTime` seconds of travel) along the
// loop; speed is planned from the bends ahead with `cornerGrip` and `brakeDecel`.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"

namespace fr {

class VehicleParent;
class VehicleWaypoint;
class MobileInput;
class MobileInputGet;
class BasicInput;
class GearboxTransmission;
class GasMotor;
class Motor;
class SteeringControl;
class HoverSteer;
class StuntDetect;

class Autopilot : public Component {
  public:
    // ---- settings
    float lookahead = 7;        ///< m along the loop the steering aims at, at rest
    float lookaheadTime = 0.4f; ///< s of travel added to the aim distance
    float topSpeed = 60;        ///< m/s it never plans for more than
    float cornerGrip = 6.5f;    ///< m/s^2 of sideways acceleration it allows in bends
    float brakeDecel = 6;       ///< m/s^2 of braking it plans with
    float minSpeed = 8;         ///< m/s it never plans for less than (but for traffic ahead)
    float speedMargin = 1;      ///< m/s over the planned speed before it brakes
    float steerGain = 1.6f;     ///< steering per radian of aim error, before the speed limit is undone
    float yawDamping = 0.25f;   ///< steering per rad/s of yaw rate short of the wanted one
    float laneOffset = 0;       ///< m right of the waypoint line it keeps to
    float passGap = 3.4f;       ///< m sideways it leaves to a vehicle it passes
    float laneLimit = 4.5f;     ///< m it may move off the waypoint line to pass
    float trafficRange = 35;    ///< m ahead it watches for vehicles in its way
    float maxTilt = 1;          ///< g, most it tilts the device
    bool shiftUp = true;        ///< taps the accelerator to shift a manual gearbox up
    float shiftRevs = 0.9f;     ///< share of the rev limit at which it shifts up
    float shiftDownRevs = 0.3f; ///< share below which it shifts down (only without a race controller)
    bool useBoost = false;      ///< holds the boost button on straights
    float stuckTime = 1.5f;     ///< s nearly stopped with the accelerator down before it backs up
    float backUpTime = 1.2f;    ///< s of one backing-up attempt
    std::string hazardTag = "Pop Tire"; ///< objects with this tag are driven round, never over
    std::string seekTag =
        "FuelPickUp";     ///< objects with this tag ahead are driven through where the road allows
    float seekRange = 45; ///< m ahead it looks for them
    bool narrate = false; ///< keeps a line for every lap and stunt (the demo prints them)
    std::string acceleratorControl = "Accelerator"; ///< names of the on-screen controls it presses
    std::string brakeControl = "Brake";
    std::string boostControl = "Boost";
    std::string handbrakeControl = "Handbrake";

    // ---- state
    int laps = 0;               ///< laps of the waypoint loop completed
    float lapTime = 0;          ///< s into the current lap
    float lastLapTime = 0;      ///< s, the last completed lap
    float bestLapTime = 0;      ///< s, the best completed lap (0 before the first)
    float maxSpeed = 0;         ///< m/s, highest speed seen
    float speed = 0;            ///< m/s, forward speed now
    int gear = 0;               ///< gearbox gear index now (0 without a gearbox)
    float rpm = 0;              ///< engine rpm now (the engine's measured speed)
    float plannedSpeed = 0;     ///< m/s it is aiming for now
    float offset = 0;           ///< m right of the waypoint line now
    float laneShift = 0;        ///< m it has moved over to pass a vehicle
    float maxOffset = 0;        ///< m, the largest distance from the waypoint line seen
    float maxOwnOffset = 0;     ///< m, the same in its own driving: after a knock from another vehicle, the
                                ///< offset counts again once back on course, and no sooner than knockGrace s
    int knocks = 0;             ///< contacts begun with other vehicles (a push that goes on counts as one)
    float knockGrace = 2;       ///< s after a knock that are the other driver's doing whatever happens
    float minUpDot = 1;         ///< lowest upDot seen (below 0: the vehicle was on its roof)
    int tapCount = 0;           ///< accelerator taps made to shift up
    bool accelHeld = false;     ///< the accelerator is pressed
    bool brakeHeld = false;     ///< the brake is pressed
    bool boostHeld = false;     ///< the boost button is pressed
    bool handbrakeHeld = false; ///< the handbrake control is pressed
    bool allFinite = true;      ///< every position, velocity and input seen was a finite number
    float routeLength = 0;      ///< m, length of the waypoint loop
    std::vector<std::string> narration; ///< lines made with `narrate` on, oldest first

    /// Presses or releases the handbrake control (tests and demos pull it for a slide).
    void SetHandbrake(bool on);
    /// Rebuilds the loop from the waypoint nearest ahead of the vehicle.
    void FindRoute();
    /// m along the loop from the start point, counting laps (continuous).
    float Progress() const { return progress_; }

    void Start() override;
    void FixedUpdate() override;
    void OnEnable() override;
    void OnDisable() override;

    /// The line on screen while it drives, so nobody takes the car for their own.
    static constexpr const char* kNoticeText = "Autopilot driving";
    static constexpr const char* kNoticeName = "Autopilot Notice"; ///< the notice's root object
    void OnCollisionEnter(const Collision& c) override;
    void OnCollisionStay(const Collision& c) override;

  private:
    bool FromOtherVehicle(const Collision& c) const;
    void Track(Vec3 pos);
    void Traffic(Vec3 pos, float dt);
    float PlanSpeed() const;
    float Steer(Vec3 pos);
    void Pedals(float dt);
    void Shifting();
    void Press(const std::string& control, int finger, bool& held, bool on);
    void Tap(const std::string& control, int finger);
    void Say(const std::string& line);
    void WatchStunts();
    Vec3 RoutePoint(float metres) const;

    void ShowNotice(bool on);

    Handle<VehicleParent> vp_;
    Handle<GameObject> notice_;
    std::vector<std::string> directHeld_; ///< controls held through the touch controls, not their widgets
    Handle<MobileInput> touch_;
    Handle<MobileInputGet> tilt_;
    Handle<BasicInput> axes_;
    Handle<GearboxTransmission> gearbox_;
    Handle<GasMotor> gas_;
    Handle<Motor> motor_;
    Handle<SteeringControl> steering_;
    Handle<HoverSteer> hoverSteer_;
    Handle<StuntDetect> stunts_;
    std::vector<Handle<VehicleParent>> others_; ///< the other vehicles of the scene
    std::vector<VehicleParent*> found_;         ///< every vehicle, as the last look found them
    float othersLookup_ = 0;                    ///< s until they are looked up again
    void FindOthers();
    struct Hazard {
        float at;        ///< m along the loop
        float side;      ///< m right of the waypoint line
        float halfWidth; ///< m, half its size across the road
        float halfLength;
    };
    std::vector<Hazard> hazards_;
    std::vector<Handle<GameObject>> sought_; ///< objects tagged seekTag, looked up a few times a second
    float seekLookup_ = 0;                   ///< s until the next lookup
    /// The lane shift that takes us through the nearest sought object ahead, or `shift` when none is in
    /// reach.
    float Seek(Vec3 pos, Vec3 along, Vec3 right, float shift, float dt);
    /// Whether driving `lane` m right of the line keeps clear of every hazard in the next stretch.
    bool LaneClear(float lane) const;
    /// The segment of the whole loop nearest to `pos` (flattened), and where along it (0..1) in `t`.
    int NearestSegment(Vec3 pos, float& t) const;

    std::vector<Vec3> route_;                            ///< waypoint positions in driving order
    std::vector<float> routeDist_;                       ///< m along the loop at each point
    std::vector<float> routeMaxV_;                       ///< m/s the bend at each point allows
    int segment_ = 0;                                    ///< route segment (point i to i+1) the vehicle is on
    float progress_ = 0;                                 ///< m, continuous along the loop
    float startProgress_ = 0;                            ///< m, progress when the count began
    int wraps_ = 0;                                      ///< times the segment index passed the last point
    float tiltX_ = 0;                                    ///< g, the sideways tilt last given to the device
    float sinceKnock_ = 1e9f;                            ///< s since another vehicle last hit us
    bool knockedOff_ = false;                            ///< knocked, not yet back on course
    float aimAngle_ = 0;                                 ///< rad from our heading to the aim point
    float stopped_ = 0;                                  ///< s nearly stopped with the accelerator down
    float backing_ = 0;                                  ///< s of backing up left
    int tapPhase_ = 0;                                   ///< steps since the last tap
    float lastJump_ = 0, lastDrift_ = 0, lastScore_ = 0; ///< narration: last step's stunt values
    std::string lastFlip_;
};

} // namespace fr
