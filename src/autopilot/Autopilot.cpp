#include "autopilot/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "physics/HoverSteer.h"
#include "physics/SteeringControl.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "stunts/StuntDetect.h"
#include "vehicle/BasicInput.h"
#include "vehicle/DriveForce.h"
#include "vehicle/GasMotor.h"
#include "vehicle/GearboxTransmission.h"
#include "vehicle/InputModeSwitch.h"
#include "vehicle/MobileInput.h"
#include "vehicle/MobileInputGet.h"
#include "vehicle/VehicleParent.h"
#include "vehicle/VehicleWaypoint.h"

namespace fr {

FR_COMPONENT(Autopilot, t) {
    t.Field("lookahead", &Autopilot::lookahead);
    t.Field("lookaheadTime", &Autopilot::lookaheadTime);
    t.Field("topSpeed", &Autopilot::topSpeed);
    t.Field("cornerGrip", &Autopilot::cornerGrip);
    t.Field("brakeDecel", &Autopilot::brakeDecel);
    t.Field("minSpeed", &Autopilot::minSpeed);
    t.Field("speedMargin", &Autopilot::speedMargin);
    t.Field("steerGain", &Autopilot::steerGain);
    t.Field("yawDamping", &Autopilot::yawDamping);
    t.Field("laneOffset", &Autopilot::laneOffset);
    t.Field("passGap", &Autopilot::passGap);
    t.Field("laneLimit", &Autopilot::laneLimit);
    t.Field("trafficRange", &Autopilot::trafficRange);
    t.Field("maxTilt", &Autopilot::maxTilt);
    t.Field("shiftUp", &Autopilot::shiftUp);
    t.Field("shiftRevs", &Autopilot::shiftRevs);
    t.Field("shiftDownRevs", &Autopilot::shiftDownRevs);
    t.Field("useBoost", &Autopilot::useBoost);
    t.Field("stuckTime", &Autopilot::stuckTime);
    t.Field("backUpTime", &Autopilot::backUpTime);
    t.Field("hazardTag", &Autopilot::hazardTag);
    t.Field("seekTag", &Autopilot::seekTag);
    t.Field("seekRange", &Autopilot::seekRange);
    t.Field("narrate", &Autopilot::narrate);
    t.Field("acceleratorControl", &Autopilot::acceleratorControl);
    t.Field("brakeControl", &Autopilot::brakeControl);
    t.Field("boostControl", &Autopilot::boostControl);
    t.Field("handbrakeControl", &Autopilot::handbrakeControl);
    t.Field("laps", &Autopilot::laps);
    t.Field("lapTime", &Autopilot::lapTime);
    t.Field("lastLapTime", &Autopilot::lastLapTime);
    t.Field("bestLapTime", &Autopilot::bestLapTime);
    t.Field("maxSpeed", &Autopilot::maxSpeed);
    t.Field("speed", &Autopilot::speed);
    t.Field("gear", &Autopilot::gear);
    t.Field("rpm", &Autopilot::rpm);
    t.Field("plannedSpeed", &Autopilot::plannedSpeed);
    t.Field("offset", &Autopilot::offset);
    t.Field("laneShift", &Autopilot::laneShift);
    t.Field("maxOffset", &Autopilot::maxOffset);
    t.Field("maxOwnOffset", &Autopilot::maxOwnOffset);
    t.Field("knocks", &Autopilot::knocks);
    t.Field("knockGrace", &Autopilot::knockGrace);
    t.Field("minUpDot", &Autopilot::minUpDot);
    t.Field("tapCount", &Autopilot::tapCount);
    t.Field("accelHeld", &Autopilot::accelHeld);
    t.Field("brakeHeld", &Autopilot::brakeHeld);
    t.Field("boostHeld", &Autopilot::boostHeld);
    t.Field("handbrakeHeld", &Autopilot::handbrakeHeld);
    t.Field("allFinite", &Autopilot::allFinite);
    t.Field("routeLength", &Autopilot::routeLength);
    t.Field("narration", &Autopilot::narration);
}

namespace {

// One finger per control, as a player's thumbs would be.
constexpr int kAccelFinger = 11, kBrakeFinger = 12, kBoostFinger = 13, kHandbrakeFinger = 14;
// Back on course after a knock: near its lane again, and heading along the road.
constexpr float kNearLine = 3.0f;      // m from its lane
constexpr float kBackOnCourse = 0.5f;  // rad between its heading and the aim point
constexpr float kBackUpSpeed = 4.0f;   // m/s it backs up at, at most
constexpr float kLaneRate = 4.0f;      // m/s it moves across the road to pass
constexpr float kHoverLaneRate = 2.5f; // the same for a hover car
constexpr float kAlongside = 6.0f;     // m ahead or behind within which a car counts as beside us
constexpr float kBendBerth = 1.0f;     // m more room it leaves passing in a bend
constexpr float kPassMargin = 2.5f; // m/s under our bend speed at which a vehicle ahead is passed in a bend
constexpr float kSideBySide = 2.4f; // m between lanes at which two cars would touch
constexpr float kFollowGap = 8.0f;  // m, centre to centre, closest it comes behind another car
constexpr float kEdgePast = 4.0f;   // m/s over its speed at which it edges past a car it moves over for

float Radius(Vec3 a, Vec3 b, Vec3 c) {
    a = Flat(a), b = Flat(b), c = Flat(c);
    float area2 = std::fabs(Cross(b - a, c - a).y);
    if (area2 < 1e-4f) return 1e6f;
    return Distance(a, b) * Distance(b, c) * Distance(c, a) / (2 * area2);
}

} // namespace

void Autopilot::Start() {
    vp_ = GetComponent<VehicleParent>();
    touch_ = engine().FindObjectOfType<MobileInput>();
    tilt_ = GetComponent<MobileInputGet>();
    axes_ = GetComponent<BasicInput>();
    gearbox_ = GetComponentInChildren<GearboxTransmission>();
    gas_ = GetComponentInChildren<GasMotor>();
    motor_ = GetComponentInChildren<Motor>();
    steering_ = GetComponentInChildren<SteeringControl>();
    hoverSteer_ = GetComponentInChildren<HoverSteer>();
    stunts_ = GetComponent<StuntDetect>();
    // Room for the vehicles and pickups of a race: looking again while driving allocates nothing.
    found_.reserve(16), others_.reserve(16), sought_.reserve(64);
    FindOthers();
    // Hands off the keyboard: the axis input would overwrite the pedals every step.
    if (InputModeSwitch* s = GetComponent<InputModeSwitch>()) s->SetEnabled(false);
    if (BasicInput* b = axes_.get()) b->SetEnabled(false);
    if (MobileInputGet* m = tilt_.get()) m->SetEnabled(true);
    FindRoute();
}

void Autopilot::FindOthers() {
    // Both lists keep their storage: looking again twice a second allocates nothing.
    found_.clear();
    for (GameObject* o : engine().objects())
        if (!o->destroying() && o->activeInHierarchy()) o->GetComponents(found_);
    others_.clear();
    for (VehicleParent* v : found_)
        if (v != vp_.get()) others_.emplace_back(v);
    othersLookup_ = 0.5f; // the chase car comes a few seconds into a race
}

void Autopilot::FindRoute() {
    route_.clear();
    routeDist_.clear();
    routeMaxV_.clear();
    routeLength = 0;
    std::vector<VehicleWaypoint*> all = engine().FindObjectsOfType<VehicleWaypoint>();
    if (all.empty()) return;
    const Vec3 pos = transform().position();
    const Vec3 fwd = Flat(transform().forward()).normalized();
    // The nearest waypoint in front of us starts the loop.
    VehicleWaypoint* first = nullptr;
    float best = 1e30f;
    for (VehicleWaypoint* w : all) {
        Vec3 d = Flat(w->transform().position() - pos);
        float score = d.sqrMagnitude() * (Dot(d, fwd) > 0 ? 1.0f : 16.0f);
        if (score < best) best = score, first = w;
    }
    for (VehicleWaypoint* w = first; w && route_.size() <= all.size();) {
        route_.push_back(w->transform().position());
        w = w->nextPoint.get();
        if (w == first) break;
    }
    const size_t n = route_.size();
    if (n < 3) return;
    for (size_t i = 0; i < n; ++i) {
        routeDist_.push_back(routeLength);
        routeLength += Distance(Flat(route_[i]), Flat(route_[(i + 1) % n]));
        float r = Radius(route_[(i + n - 1) % n], route_[i], route_[(i + 1) % n]);
        routeMaxV_.push_back(std::min(topSpeed, std::sqrt(cornerGrip * r)));
    }
    // Start on the segment we are on, searched over the whole loop.
    float t = 0;
    segment_ = NearestSegment(pos, t);
    // Hazards on the road (the tyre-popping strip), placed along the loop.
    hazards_.clear();
    if (!hazardTag.empty())
        for (GameObject* g : engine().FindGameObjectsWithTag(hazardTag)) {
            const Transform& ht = g->transform();
            Vec3 half{0.5f, 0.5f, 0.5f};
            if (const BoxCollider* box = g->GetComponent<BoxCollider>())
                half = Scale(box->size, ht.lossyScale()) * 0.5f;
            const float reach = std::max(half.x, half.z); // whichever way it lies across the road
            const Vec3 hp = Flat(ht.position());
            const size_t i = size_t(NearestSegment(hp, t));
            const Vec3 a = Flat(route_[i]), ab = Flat(route_[(i + 1) % n]) - a;
            hazards_.push_back({routeDist_[i] + t * ab.magnitude(),
                                Dot(hp - a, Cross(Vec3::up(), ab).normalized()), reach, reach});
        }
    wraps_ = 0;
    Track(pos);
    startProgress_ = progress_;
    laps = 0;
    lapTime = 0;
}

int Autopilot::NearestSegment(Vec3 pos, float& t) const {
    const size_t n = route_.size();
    const Vec3 p = Flat(pos);
    float bestD = 1e30f;
    int best = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vec3 a = Flat(route_[i]), ab = Flat(route_[(i + 1) % n]) - a;
        const float u = Clamp01(Dot(p - a, ab) / std::max(1e-6f, ab.sqrMagnitude()));
        const float d = (p - (a + ab * u)).sqrMagnitude();
        if (d < bestD) bestD = d, best = int(i), t = u;
    }
    return best;
}

Vec3 Autopilot::RoutePoint(float metres) const {
    const int n = int(route_.size());
    float d = std::fmod(metres, routeLength);
    if (d < 0) d += routeLength;
    int i = segment_;
    // Walk forward from the current segment (the aim point is never far ahead).
    for (int k = 0; k < n; ++k) {
        int j = (i + k) % n;
        float a = routeDist_[size_t(j)];
        float len = (j + 1 < n ? routeDist_[size_t(j + 1)] : routeLength) - a;
        float rel = d - a;
        if (rel < 0) rel += routeLength;
        if (rel <= len) {
            Vec3 p0 = route_[size_t(j)], p1 = route_[size_t((j + 1) % n)];
            Vec3 p = LerpUnclamped(p0, p1, len > 0 ? rel / len : 0);
            if (float lane = laneOffset + laneShift; lane != 0)
                p += Cross(Vec3::up(), Flat(p1 - p0)).normalized() * lane;
            return p;
        }
    }
    return route_[size_t(i)];
}

void Autopilot::Track(Vec3 pos) {
    const int n = int(route_.size());
    if (n < 3) return;
    int bestSeg = segment_;
    float bestD = 1e30f, bestT = 0;
    for (int k = -2; k <= 6; ++k) {
        int i = ((segment_ + k) % n + n) % n;
        Vec3 a = Flat(route_[size_t(i)]), b = Flat(route_[size_t((i + 1) % n)]);
        Vec3 ab = b - a;
        float t = Clamp01(Dot(Flat(pos) - a, ab) / std::max(1e-6f, ab.sqrMagnitude()));
        float d = (Flat(pos) - (a + ab * t)).sqrMagnitude();
        if (d < bestD) bestD = d, bestSeg = i, bestT = t;
    }
    if (bestSeg < segment_ - n / 2) ++wraps_;
    if (bestSeg > segment_ + n / 2) --wraps_;
    segment_ = bestSeg;
    Vec3 a = Flat(route_[size_t(segment_)]), b = Flat(route_[size_t((segment_ + 1) % n)]);
    float len = Distance(a, b);
    progress_ = float(wraps_) * routeLength + routeDist_[size_t(segment_)] + bestT * len;
    Vec3 right = Cross(Vec3::up(), b - a).normalized();
    offset = Dot(Flat(pos) - a, right);
}

float Autopilot::PlanSpeed() const {
    const int n = int(route_.size());
    const float v = std::max(0.0f, speed);
    float wanted = topSpeed;
    float here = progress_ - float(wraps_) * routeLength;
    for (int k = 1; k <= n; ++k) {
        int j = (segment_ + k) % n;
        float ahead = routeDist_[size_t(j)] - here;
        if (ahead < 0) ahead += routeLength;
        if (ahead > 160) break;
        // Brake in time, leaving a quarter second to react.
        float room = std::max(0.0f, ahead - v * 0.25f);
        float vj = routeMaxV_[size_t(j)];
        wanted = std::min(wanted, std::sqrt(vj * vj + 2 * brakeDecel * room));
    }
    return std::max(minSpeed, wanted);
}

float Autopilot::Steer(Vec3 pos) {
    VehicleParent& h = *vp_;
    const float v = std::max(0.0f, speed);
    const float reach = lookahead + lookaheadTime * v;
    Vec3 aim = RoutePoint(progress_ + reach);
    Vec3 fwd = Flat(h.forwardDir).normalized();
    Vec3 to = Flat(aim - pos);
    float dist = std::max(1.0f, to.magnitude());
    to = to * (1.0f / dist);
    float angle = std::atan2(Cross(fwd, to).y, Dot(fwd, to));
    aimAngle_ = angle;
    // Pure pursuit: the yaw rate that curves us onto the aim point.
    float wantedYaw = 2 * v * std::sin(angle) / dist;
    float s = steerGain * angle + yawDamping * (wantedYaw - h.localAngularVel.y);
    // Undo the vehicle's own steering limit at speed, as a player leans harder on the tilt.
    float limit = 1;
    if (SteeringControl* sc = steering_.get())
        limit = sc->SpeedFactor(h.localVelocity.z);
    else if (HoverSteer* hs = hoverSteer_.get())
        limit = hs->steerCurve.Evaluate(std::fabs(h.localVelocity.z / hs->steerCurveStretch));
    s /= std::max(0.15f, limit);
    if (backing_ > 0) s = -Sign(angle);
    return Clamp(s, -1.0f, 1.0f);
}

void Autopilot::Traffic(Vec3 pos, float dt) {
    if ((othersLookup_ -= dt) <= 0) FindOthers();
    const int n = int(route_.size());
    Vec3 a = Flat(route_[size_t(segment_)]), b = Flat(route_[size_t((segment_ + 1) % n)]);
    Vec3 along = (b - a).normalized();
    Vec3 right = Cross(Vec3::up(), along);
    const float lane = laneOffset + laneShift;
    // The nearest vehicle ahead that sits where we drive or mean to.
    const VehicleParent* block = nullptr;
    float nearest = trafficRange, theirs = 0;
    for (const Handle<VehicleParent>& h : others_) {
        const VehicleParent* o = h.get();
        if (!o || !o->isActiveAndEnabled()) continue;
        Vec3 d = Flat(o->transform().position() - pos);
        float ahead = Dot(d, along);
        if (ahead < -5 || ahead > nearest) continue;
        float side = offset + Dot(d, right); // its distance from the waypoint line
        if (std::fabs(side - lane) >= passGap && std::fabs(side - laneOffset) >= passGap) continue;
        block = o, nearest = ahead, theirs = side;
    }
    float wantShift = 0;
    const float theirSpeed = block && block->rb ? Dot(block->rb->velocity(), along) : 0;
    // Behind it at a gap that grows with our speed.
    auto follow = [&] {
        const float gap = 12 + 0.4f * std::max(0.0f, speed);
        plannedSpeed = std::min(plannedSpeed, std::max(0.0f, theirSpeed + (nearest - gap) * 0.5f));
    };
    if (block) {
        // Pass where the road runs straight, round a vehicle that has stopped, or round one that
        // takes the bend well below what the bend allows us; otherwise follow at a distance, as
        // bends are where vehicles spin.
        float bend = topSpeed;
        for (int k = 1; k <= 4; ++k) bend = std::min(bend, routeMaxV_[size_t((segment_ + k) % n)]);
        const bool stopped = std::fabs(theirSpeed) < 3;
        const bool dawdling = theirSpeed < bend - kPassMargin;
        if (bend > 24 || stopped || dawdling) {
            // In a bend a car swings out at its tail: a wider berth.
            const float gap = bend > 24 || stopped ? passGap : passGap + kBendBerth;
            float pass = theirs > laneOffset ? theirs - gap : theirs + gap;
            if (std::fabs(pass) > laneLimit) pass = theirs > laneOffset ? theirs + gap : theirs - gap;
            wantShift = Clamp(pass, -laneLimit, laneLimit) - laneOffset;
            if (stopped) plannedSpeed = std::min(plannedSpeed, 12.0f);
            // Still behind it in its lane: keep its pace until there is room.
            if (nearest > 0 && nearest < 12 && std::fabs(theirs - lane) < 2.4f)
                plannedSpeed = std::min(plannedSpeed, std::max(0.0f, theirSpeed - 1));
        } else {
            wantShift = laneShift;
            follow();
        }
    }
    // Whatever else: never closer to a vehicle in our way than we can brake down to its speed in;
    // moving over to pass it, edge by a little faster.
    if (block && nearest > 0 && std::fabs(theirs - offset) < kSideBySide) {
        const float room = std::max(0.0f, nearest - kFollowGap), them = std::max(0.0f, theirSpeed);
        float cap = them + std::sqrt(2 * brakeDecel * room);
        if (std::fabs(theirs - (laneOffset + wantShift)) >= kSideBySide)
            cap = std::max(cap, them + kEdgePast);
        plannedSpeed = std::min(plannedSpeed, cap);
    }
    if (!block) wantShift = Seek(pos, along, right, wantShift, dt);
    // Never pass over a hazard: the other side if that is clear, else stay behind in our lane.
    if (wantShift != laneShift || !LaneClear(laneOffset + laneShift)) {
        if (!LaneClear(laneOffset + wantShift)) {
            const float other =
                block ? (theirs > laneOffset ? theirs + passGap : theirs - passGap) - laneOffset : 0;
            if (block && std::fabs(other + laneOffset) <= laneLimit && LaneClear(laneOffset + other)) {
                wantShift = other;
            } else {
                wantShift = 0;
                if (block && nearest > 0 && std::fabs(theirs - laneOffset) < 2.4f) follow();
            }
        }
    }
    // Never move over onto a car beside us: hold the lane until it has dropped back or gone ahead.
    if (wantShift != laneShift) {
        const float towards = wantShift > laneShift ? 1.0f : -1.0f;
        for (const Handle<VehicleParent>& h : others_) {
            const VehicleParent* o = h.get();
            if (!o || !o->isActiveAndEnabled()) continue;
            Vec3 d = Flat(o->transform().position() - pos);
            const float ahead = Dot(d, along), side = offset + Dot(d, right);
            const bool beside = std::fabs(ahead) < kAlongside && (side - offset) * towards > 0;
            if (beside && std::fabs(side - (laneOffset + wantShift)) < passGap) wantShift = laneShift;
        }
    }
    // A hover car slides across rather than turning: it changes lanes more gently.
    const float rate = hoverSteer_ ? kHoverLaneRate : kLaneRate;
    laneShift = MoveTowards(laneShift, wantShift, rate * dt);
}

float Autopilot::Seek(Vec3 pos, Vec3 along, Vec3 right, float shift, float dt) {
    if (seekTag.empty()) return shift;
    if ((seekLookup_ -= dt) <= 0) {
        seekLookup_ = 0.25f; // pickups come and go a few times a second at most
        sought_.clear();
        for (GameObject* o : engine().objects())
            if (o->CompareTag(seekTag) && !o->destroying() && o->activeInHierarchy()) sought_.emplace_back(o);
    }
    // Only where the road runs nearly straight: a lane change in a bend runs wide.
    const int n = int(route_.size());
    for (int k = 1; k <= 4; ++k)
        if (routeMaxV_[size_t((segment_ + k) % n)] <= 24) return shift;
    float nearest = seekRange;
    for (const Handle<GameObject>& h : sought_) {
        const GameObject* o = h.get();
        if (!o) continue;
        Vec3 d = Flat(o->transform().position() - pos);
        float ahead = Dot(d, along), side = offset + Dot(d, right);
        if (ahead < 0 || ahead > nearest || std::fabs(side) > laneLimit) continue;
        nearest = ahead;
        shift = side - laneOffset;
    }
    return shift;
}

bool Autopilot::LaneClear(float lane) const {
    constexpr float kCarHalfWidth = 1.2f; // m, with a little room
    constexpr float kLook = 40;           // m ahead that a lane change must keep clear
    const float here = progress_ - float(wraps_) * routeLength;
    for (const Hazard& h : hazards_) {
        float ahead = h.at - here;
        if (ahead < -routeLength * 0.5f) ahead += routeLength;
        if (ahead > routeLength * 0.5f) ahead -= routeLength;
        if (ahead < -h.halfLength - 3 || ahead > kLook) continue;
        if (std::fabs(lane - h.side) < h.halfWidth + kCarHalfWidth) return false;
    }
    return true;
}

void Autopilot::Press(const std::string& control, int finger, bool& held, bool on) {
    if (held == on) return;
    held = on;
    // A shown control is pressed as a finger would; a hidden one (a desktop played with keys) or a
    // missing one is worked directly, and what was pressed one way is released the same way.
    UiSystem* ui = engine().FindSystem<UiSystem>();
    auto direct = std::find(directHeld_.begin(), directHeld_.end(), control);
    const bool wasDirect = direct != directHeld_.end();
    if (wasDirect) directHeld_.erase(direct);
    GameObject* widget = ui && !(!on && wasDirect) ? ui->FindWidget(control) : nullptr;
    if (widget && widget->activeInHierarchy() &&
        (on ? ui->PointerDownOn(control, finger) : ui->PointerUpOn(control, finger)))
        return;
    if (on) directHeld_.push_back(control);
    MobileInput* m = touch_.get();
    if (!m) return;
    if (control == acceleratorControl)
        on ? m->SetAccel() : m->SetAccelUp();
    else if (control == brakeControl)
        on ? m->SetBrake() : m->SetBrakeUp();
    else if (control == boostControl)
        m->SetBoost(on);
    else if (control == handbrakeControl)
        m->SetEbrake(on ? 1.0f : 0.0f);
}

void Autopilot::Tap(const std::string& control, int finger) {
    bool held = true;
    Press(control, finger, held, false);
    Press(control, finger, held, true);
    ++tapCount;
}

void Autopilot::SetHandbrake(bool on) { Press(handbrakeControl, kHandbrakeFinger, handbrakeHeld, on); }

void Autopilot::Pedals(float dt) {
    VehicleParent& h = *vp_;
    const float vz = h.localVelocity.z;
    if (backing_ > 0) {
        backing_ -= dt;
        Press(acceleratorControl, kAccelFinger, accelHeld, false);
        // Back off at walking pace: a car length or two, not across the road.
        Press(brakeControl, kBrakeFinger, brakeHeld, backing_ > 0 && vz > -kBackUpSpeed);
        return;
    }
    if (accelHeld && std::fabs(vz) < 0.8f && h.groundedWheels > 0)
        stopped_ += dt;
    else
        stopped_ = 0;
    if (stopped_ > stuckTime) {
        stopped_ = 0;
        backing_ = backUpTime;
        return;
    }
    bool accel = vz < plannedSpeed;
    // Braking below walking pace would reverse a brake-as-reverse vehicle.
    bool brake = vz > plannedSpeed + speedMargin && vz > 3;
    Press(brakeControl, kBrakeFinger, brakeHeld, brake);
    Press(acceleratorControl, kAccelFinger, accelHeld, accel && !brake);
    bool boost = useBoost && accelHeld && vz > 15 && plannedSpeed >= topSpeed * 0.95f;
    Press(boostControl, kBoostFinger, boostHeld, boost);
}

void Autopilot::Shifting() {
    GearboxTransmission* g = gearbox_.get();
    GasMotor* e = gas_.get();
    if (!g || !e || g->automatic || !shiftUp || g->gears.empty()) return;
    ++tapPhase_;
    if (g->shiftTime > 0 || tapPhase_ < 10) return;
    const float limit = e->maxRPM * 1000;
    const float revs = limit > 0 && e->targetDrive ? std::fabs(e->targetDrive->feedbackRPM) / limit : 0;
    const int last = int(g->gears.size()) - 1;
    // Without a race controller the pedal's shift request reaches no gearbox; the tap then works
    // the gear lever itself, as the shift buttons do.
    const bool pedalShifts = touch_ && touch_->vehicleMenu;
    if (accelHeld && revs > shiftRevs && g->currentGear < last) {
        Tap(acceleratorControl, kAccelFinger);
        if (!pedalShifts) vp_->PressUpshift();
        tapPhase_ = 0;
    } else if (!pedalShifts && revs < shiftDownRevs && g->currentGear > std::max(1, g->firstGear)) {
        vp_->PressDownshift();
        tapPhase_ = 0;
    } else if (accelHeld && g->currentGear < g->firstGear && g->gears[size_t(g->currentGear)].ratio <= 0) {
        // Left in reverse or neutral by the brake pedal: a tap puts it in first.
        Tap(acceleratorControl, kAccelFinger);
        if (!pedalShifts) vp_->PressUpshift();
        tapPhase_ = 0;
    }
}

void Autopilot::Say(const std::string& line) {
    if (!narrate) return;
    narration.push_back(line);
    Log("autopilot", line);
}

void Autopilot::WatchStunts() {
    StuntDetect* s = stunts_.get();
    if (!s || !narrate) return;
    char buf[96];
    // Hops over a kerb and brief slides are not worth telling.
    if (s->jumpDist <= 0 && lastJump_ > 2) {
        std::snprintf(buf, sizeof buf, "jump: %.0f m", lastJump_);
        Say(buf);
    }
    if (s->driftDist <= 0 && lastDrift_ > 5) {
        std::snprintf(buf, sizeof buf, "drift: %.0f m", lastDrift_);
        Say(buf);
    }
    lastJump_ = s->jumpDist;
    lastDrift_ = s->driftDist;
    if (!s->flipString.empty() && s->flipString != lastFlip_) Say("flip: " + s->flipString);
    lastFlip_ = s->flipString;
    if (s->score > lastScore_ + 10) {
        std::snprintf(buf, sizeof buf, "stunt score %.0f", s->score);
        Say(buf);
        lastScore_ = s->score;
    }
}

bool Autopilot::FromOtherVehicle(const Collision& c) const {
    for (const Handle<VehicleParent>& h : others_) {
        const VehicleParent* o = h.get();
        if (o && c.transform && c.transform->IsChildOf(o->transform())) return true;
    }
    return false;
}

void Autopilot::OnCollisionEnter(const Collision& c) {
    if (!FromOtherVehicle(c)) return;
    ++knocks;
    sinceKnock_ = 0;
    knockedOff_ = true;
}

void Autopilot::OnCollisionStay(const Collision& c) {
    if (!FromOtherVehicle(c)) return;
    sinceKnock_ = 0; // still being pushed
    knockedOff_ = true;
}

void Autopilot::FixedUpdate() {
    VehicleParent* h = vp_.get();
    if (!h || route_.size() < 3) return;
    const float dt = engine().time.fixedDeltaTime;
    const Vec3 pos = transform().position();
    if (!pos.isFinite() || !h->localVelocity.isFinite() || !h->localAngularVel.isFinite()) {
        allFinite = false;
        return;
    }
    speed = h->localVelocity.z;
    maxSpeed = std::max(maxSpeed, h->velMag);
    minUpDot = std::min(minUpDot, h->upDot);
    if (GearboxTransmission* g = gearbox_.get()) gear = g->currentGear;
    if (GasMotor* e = gas_.get(); e && e->targetDrive) rpm = e->targetDrive->feedbackRPM;

    Track(pos);
    maxOffset = std::max(maxOffset, std::fabs(offset));
    // Knocked by another car: where that puts us is its doing, until we are back on course.
    sinceKnock_ += dt;
    const float fromLane = std::fabs(offset - (laneOffset + laneShift));
    if (knockedOff_ && sinceKnock_ > knockGrace && fromLane <= kNearLine &&
        std::fabs(aimAngle_) < kBackOnCourse)
        knockedOff_ = false;
    if (!knockedOff_) maxOwnOffset = std::max(maxOwnOffset, std::fabs(offset));
    lapTime += dt;
    if (progress_ - startProgress_ >= float(laps + 1) * routeLength) {
        ++laps;
        lastLapTime = lapTime;
        if (bestLapTime <= 0 || lapTime < bestLapTime) bestLapTime = lapTime;
        lapTime = 0;
        if (narrate) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "lap %d: %.2f s, top speed %.1f m/s", laps, lastLapTime, maxSpeed);
            Say(buf);
        }
    }

    plannedSpeed = PlanSpeed();
    float steer = Steer(pos);
    // Running wide with the steering at full lock: ease off until the line comes back.
    const float drift = offset - (laneOffset + laneShift);
    if (std::fabs(steer) > 0.85f && std::fabs(drift) > 1.0f && Sign(steer) != Sign(drift))
        plannedSpeed = std::min(plannedSpeed, std::max(minSpeed, speed - 2));
    Traffic(pos, dt);
    Pedals(dt);
    Shifting();
    WatchStunts();

    // Tilt the device so that the touch reader's steering (tilt plus its quick-tilt term) comes out
    // at `steer`; without tilt steering, use the on-screen steering value.
    if (MobileInputGet* m = tilt_.get(); m && m->useAccelerometer) {
        float f = m->steerFactor != 0 ? m->steerFactor : 1;
        float k = std::max(0.0f, m->deltaFactor);
        float want = (steer / f + k * m->accelerationPrev.x) / (1 + k);
        tiltX_ = Clamp(want, -maxTilt, maxTilt);
        engine().GetSystem<InputSystem>().SetAcceleration({tiltX_, -0.98f, 0});
    } else if (MobileInput* t = touch_.get()) {
        t->SetSteer(steer);
    }
    if (!std::isfinite(steer) || !std::isfinite(plannedSpeed)) allFinite = false;
}

void Autopilot::OnEnable() { ShowNotice(true); }

void Autopilot::ShowNotice(bool on) {
    GameObject* shown = notice_.get();
    if (!on) {
        if (shown && !shown->destroying()) engine().Destroy(shown);
        notice_ = {};
        return;
    }
    if (shown) return;
    // Top middle, under the race's score bar, over every panel but the settings.
    GameObject* root = engine().CreateObject(kNoticeName);
    root->AddComponent<RectTransform>()->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    Canvas* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = 15;
    canvas->matchWidthOrHeight = 1;
    GameObject* band = engine().CreateObject("Band", &root->transform());
    band->AddComponent<RectTransform>()->Set({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -152}, {320, 40});
    Image* back = band->AddComponent<Image>();
    back->color = {0.05f, 0.07f, 0.1f, 0.7f};
    back->raycastTarget = false;
    GameObject* label = engine().CreateObject("Text", &band->transform());
    label->AddComponent<RectTransform>()->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    Text* text = label->AddComponent<Text>();
    text->text = kNoticeText;
    text->fontSize = 24;
    text->alignment = TextAnchor::MiddleCenter;
    text->color = {1, 0.85f, 0.3f, 1};
    text->raycastTarget = false;
    notice_ = root;
}

void Autopilot::OnDisable() {
    ShowNotice(false);
    // Switched off mid-run: let go of everything. Torn down with the scene: nothing to let go of.
    if (!started() || destroying() || gameObject().destroying()) return;
    Press(acceleratorControl, kAccelFinger, accelHeld, false);
    Press(brakeControl, kBrakeFinger, brakeHeld, false);
    Press(boostControl, kBoostFinger, boostHeld, false);
    Press(handbrakeControl, kHandbrakeFinger, handbrakeHeld, false);
    if (InputSystem* in = engine().FindSystem<InputSystem>()) in->ClearAcceleration();
    if (BasicInput* b = axes_.get()) b->SetEnabled(true);
}

} // namespace fr
