/*
 * Turns the incoming drive into the geared drive and picks gears by hand or automatically. Each
 * physics step runs down the shift timer, reads the current ratio, finds the neighbour gears,
 * fills the new drive, lets AutoShift act and then feeds the outputs. Update handles manual
 * presses in frame time; both paths change gear through Shift or ShiftToGear, which move
 * currentGear and restart shiftTime. The new ratio reaches the drive only when the next physics
 * step reads currentGear again, and torque stays cut until shiftTime is back at 0.
 */
#include "vehicle/GearboxTransmission.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "vehicle/DriveForce.h"
#include "vehicle/VehicleParent.h"
#include "world/TimeMaster.h"

namespace fr {

/// The neighbour gears are state pointing into `gears`: written out as the gear, never read from files.
template <>
struct FieldCodec<const Gear*> {
    static std::string TypeName() { return "gear (state)"; }
    static void Read(const Gear*& v, const Json&, ReadContext&) { v = nullptr; }
    static Json Write(const Gear* v, WriteContext& c) { return v ? FieldCodec<Gear>::Write(*v, c) : Json(); }
};

FR_COMPONENT(GearboxTransmission, t) {
    TransmissionFields(t);
    t.Field("gears", &GearboxTransmission::gears);
    t.Field("startGear", &GearboxTransmission::startGear);
    t.Field("currentGear", &GearboxTransmission::currentGear);
    t.Field("firstGear", &GearboxTransmission::firstGear);
    t.Field("curGearRatio", &GearboxTransmission::curGearRatio);
    t.Field("skipNeutral", &GearboxTransmission::skipNeutral);
    t.Field("autoCalculateRpmRanges", &GearboxTransmission::autoCalculateRpmRanges);
    t.Field("shiftDelay", &GearboxTransmission::shiftDelay);
    t.Field("shiftTime", &GearboxTransmission::shiftTime);
    t.Field("upperGear", &GearboxTransmission::upperGear);
    t.Field("lowerGear", &GearboxTransmission::lowerGear);
    t.Field("upshiftDifference", &GearboxTransmission::upshiftDifference);
    t.Field("downshiftDifference", &GearboxTransmission::downshiftDifference);
    t.Field("shiftThreshold", &GearboxTransmission::shiftThreshold);
}

// Needs at least one gear, which callers check first. The clamp lets the neutral-skipping loops
// probe one step past either end and read the end gear instead.
const Gear& GearboxTransmission::GearAt(int i) const {
    return gears[size_t(Clamp(i, 0, int(gears.size()) - 1))];
}

void GearboxTransmission::Start() {
    Transmission::Start();
    currentGear = gears.empty() ? 0 : Clamp(startGear, 0, int(gears.size()) - 1);
    GetFirstGear();
}

// Ratios -3, 0, 3, 2 give firstGear 2. If neutral is the last gear, the result is one past the
// end, and ShiftToGear clamps it.
void GearboxTransmission::GetFirstGear() {
    for (size_t i = 0; i < gears.size(); ++i)
        if (gears[i].ratio == 0) {
            firstGear = int(i) + 1;
            return;
        }
}

void GearboxTransmission::Update() {
    const VehicleParent* h = vp.get();
    if (!h) return;
    // The hub's latch keeps a press up for one frame or two depending on who set it when; act on the
    // frame it appears only, so one press is one gear.
    const bool up = h->upshiftPressed && !upshiftSeen_;
    const bool down = h->downshiftPressed && !downshiftSeen_;
    // Recorded before the automatic check, so a press already held when the gearbox goes back to
    // manual does not count as a new one.
    upshiftSeen_ = h->upshiftPressed;
    downshiftSeen_ = h->downshiftPressed;
    if (automatic || gears.empty()) return;
    if (up && currentGear < int(gears.size()) - 1) Shift(1);
    if (down && currentGear >= 1) Shift(-1);
}

void GearboxTransmission::Shift(int dir) {
    if (health <= 0 || gears.empty()) return;
    shiftTime = shiftDelay; // drive is cut until the shift ends
    if (dir != 0) {
        const int last = int(gears.size()) - 1;
        currentGear += dir;
        // With gears R, N, 1, 2, a downshift from index 2 lands on 1, finds ratio 0 and goes on to
        // 0. The loop stops at either end, so a neutral in first or last place can still be
        // selected.
        if (skipNeutral || automatic)
            while (GearAt(currentGear).ratio == 0 && currentGear > 0 && currentGear < last)
                currentGear += dir;
    }
    currentGear = Clamp(currentGear, 0, int(gears.size()) - 1);
}

// Goes straight to the index without skipping neutral, and restarts the shift timer even when that
// gear is already selected.
void GearboxTransmission::ShiftToGear(int gear) {
    if (health <= 0 || gears.empty()) return;
    shiftTime = shiftDelay;
    currentGear = Clamp(gear, 0, int(gears.size()) - 1);
}

// Gives each gear a range that overlaps its neighbour's, so up- and downshift points can be placed
// inside the overlap. With maxRPM 6 (k = 6000) and forward ratios 3 and 2 after neutral, the first
// gets 0 to 2000 and the second 2000 - 0.5 * (3000 - 2000) = 1500 to 3000; the final halving makes
// that 0 to 1000 and 750 to 1500.
void GearboxTransmission::CalculateRpmRanges() {
    if (gears.empty()) return;
    const int last = int(gears.size()) - 1;
    const float k = maxRPM * 1000; // rev limit, rpm
    for (int i = 0; i <= last; ++i) {
        Gear& gear = gears[size_t(i)];
        const float r = gear.ratio;
        // At either end of the array the gear stands in as its own neighbour. A forward gear at
        // index 0 therefore gets minRPM equal to maxRPM.
        const float p = gears[size_t(std::max(0, i - 1))].ratio;
        const float q = gears[size_t(std::min(last, i + 1))].ratio;
        // Reverse speeds are negative, so k / r is the fastest reverse speed and becomes the
        // minimum; next to neutral the range ends at 0.
        if (r < 0) {
            gear.minRPM = k / r;
            gear.maxRPM = q == 0 ? 0 : k / q + 0.5f * (k / q - gear.minRPM);
        } else if (r > 0) {
            gear.maxRPM = k / r;
            gear.minRPM = p == 0 ? 0 : k / p - 0.5f * (gear.maxRPM - k / p);
        } else {
            gear.minRPM = 0;
            gear.maxRPM = 0;
        }
        gear.minRPM *= 0.5f;
        gear.maxRPM *= 0.5f;
    }
}

void GearboxTransmission::FixedUpdate() {
    DriveForce* td = targetDrive.get();
    DriveForce* nd = newDrive.get();
    const VehicleParent* h = vp.get();
    if (!td || !nd || !h) return;
    health = Clamp01(health);
    // Stops at exactly 0, which the shiftTime == 0 test before AutoShift relies on. A time scale
    // of 0 freezes a shift in progress.
    shiftTime = std::max(0.0f, shiftTime - engine().time.timeScale * TimeMaster::inverseFixedTimeFactor);

    if (gears.empty()) {
        // No gears to drive through: behave as neutral.
        curGearRatio = 0;
        nd->rpm = 0;
        nd->torque = 0;
        SetOutputDrives(0);
        return;
    }

    const int last = int(gears.size()) - 1;
    currentGear = Clamp(currentGear, 0, last); // others may write the index directly
    curGearRatio = gears[size_t(currentGear)].ratio;
    // Mean speed of the driven wheels (sign flipped in reverse). In neutral this divides by zero on
    // purpose: +-inf or NaN, and every comparison below takes its plain floating-point result.
    const float w = td->feedbackRPM / std::fabs(curGearRatio);

    // These searches follow the same skipping rule as Shift, so the neighbours are the gears a
    // single up- or downshift would land on. Keep the two in step. At either end of the array the
    // neighbour is the current gear itself.
    const bool skipping = skipNeutral || automatic;
    int u = 1;
    if (skipping)
        while (GearAt(currentGear + u).ratio == 0 && currentGear + u > 0 && currentGear + u < last) ++u;
    int l = 1;
    if (skipping)
        while (GearAt(currentGear - l).ratio == 0 && l < currentGear) ++l;
    upperGear = &gears[size_t(std::min(last, currentGear + u))];
    lowerGear = &gears[size_t(std::max(0, currentGear - l))];

    // A maxRPM of -1 means the rev limit is not known yet; it is taken from the last key of the
    // torque curve, in thousands of rpm. This happens once, so later changes to the curve or the
    // ratios do not refresh the ranges here.
    if (maxRPM == -1 && !td->curve.keys.empty()) {
        maxRPM = td->curve.keys.back().time;
        if (autoCalculateRpmRanges) CalculateRpmRanges();
    }

    nd->curve = td->curve;
    if (curGearRatio == 0 || shiftTime > 0) {
        nd->rpm = 0; // neutral, or drive cut during a shift
        nd->torque = 0;
    } else {
        float driveRpm = td->rpm;
        // Skid steering takes its direction from the pedals instead of the gear: with accelInput
        // 0, brakeInput 1 and no burnout the sign comes from -1, so the drive turns backwards.
        if (automatic && skidSteerDrive) {
            const float k = h->brakeIsReverse ? h->brakeInput * (1 - h->burnout) : 0.0f;
            driveRpm = std::fabs(td->rpm) * Sign(h->accelInput - k);
        }
        // Ratio 3 divides the speed by three and triples the torque. In reverse the sign goes into
        // the speed alone, and torque keeps its own sign.
        nd->rpm = driveRpm / curGearRatio;
        nd->torque = std::fabs(curGearRatio) * td->torque;
    }

    const Gear& cur = gears[size_t(currentGear)];
    upshiftDifference = cur.maxRPM - upperGear->minRPM;
    downshiftDifference = lowerGear->maxRPM - cur.minRPM;

    // AutoShift may move currentGear, but the outputs still get the ratio this step's drive was
    // computed with.
    const float ratio = curGearRatio;
    if (automatic && shiftTime == 0 && h->groundedWheels > 0) AutoShift(w);
    SetOutputDrives(ratio);
}

// Makes at most one shift per call. Relies on FixedUpdate having checked the hub and the gears and
// having set both neighbours and the range differences.
void GearboxTransmission::AutoShift(float w) {
    const VehicleParent& h = *vp.get();
    const float rr = curGearRatio;
    const int last = int(gears.size()) - 1;
    const float fwd = h.localVelocity.z;

    // Skid steering and burnouts hold the first forward gear. The comparison keeps the shift timer
    // from restarting in every step once that gear is in.
    if (skidSteerDrive || h.burnout != 0) {
        if (currentGear != firstGear) ShiftToGear(firstGear);
        return;
    }
    // A vehicle that is nearly at rest with no pedal pressed keeps its gear.
    const bool asked = std::fabs(fwd) > 1 || h.accelInput > 0 || (h.brakeInput > 0 && h.brakeIsReverse);
    if (!asked) return;

    // Shifting changes the gears the neighbour references point at; read them first.
    const Gear upper = *upperGear;
    const Gear lower = *lowerGear;

    if (currentGear < last) {
        const float t = rr < 0 ? std::min(shiftThreshold, 1.0f) : shiftThreshold;
        // Continuing the 750 to 1000 overlap, a threshold of 0.5 shifts up at 750 + 250 * 0.5 =
        // 875. The downshift from the higher gear is at 1000 - 125 = 875 as well.
        const bool speedUp = w >= upper.minRPM + upshiftDifference * t;
        const bool leaveReverse =
            rr <= 0 && upper.ratio > 0 && (!h.reversing || (h.accelInput > 0 && fwd > rr * 10));
        if (speedUp || leaveReverse) {
            // A brake that doubles as reverse must not push the box up out of reverse, and without
            // throttle a vehicle rolling backwards does not shift up.
            const bool braking = h.brakeInput > 0 && h.brakeIsReverse && upper.ratio >= 0;
            if (!braking && (fwd >= 0 || h.accelInput != 0)) {
                Shift(1);
                return;
            }
        }
    }

    if (currentGear >= 1) {
        const bool speedDown = w <= lower.maxRPM - downshiftDifference * shiftThreshold;
        const bool enterReverse =
            rr >= 0 && lower.ratio < 0 &&
            (h.reversing || ((h.accelInput < 0 || (h.brakeInput > 0 && h.brakeIsReverse)) && fwd < rr * 10));
        if (speedDown || enterReverse) {
            // With the throttle pressed the box does not drop into neutral or reverse; otherwise
            // it does so only below 1 m/s forward.
            const bool underThrottle = h.accelInput > 0 && lower.ratio <= 0;
            if (!underThrottle && (lower.ratio > 0 || fwd < 1)) Shift(-1);
        }
    }
}

} // namespace fr
