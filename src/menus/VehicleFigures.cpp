/*
 * Turns a vehicle's template JSON into display figures by searching its object list for known
 * component types. ReadVehicleFigures takes the hover path if there is a HoverMotor; otherwise it
 * follows the chain from GasMotor through the transmission to the driven wheels and combines rev
 * limit, smallest ratio and tyre radius into a top speed. The helpers return pointers into the
 * document, so it must outlive their use. Describe then formats a filled-in struct as text.
 */
#include "menus/VehicleFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace fr {

namespace {

constexpr float kMphPerMs = 2.2369363f;
// A wheel turning at n rpm with radius r rolls at n x r / 50 m/s (its ground rpm is v / (2 pi r) x 100 pi).
constexpr float kRpmToSpeed = 1.0f / 50.0f;

// Objects refer to each other by id, so this is how a reference is followed; the first match wins,
// and null means no object has that id.
const Json* FindObject(const Json& objects, const std::string& id) {
    for (const Json& o : objects)
        if (o.value("id", std::string()) == id) return &o;
    return nullptr;
}

const Json* FindComponent(const Json& obj, std::string_view type) {
    if (!obj.contains("components")) return nullptr;
    for (const Json& c : obj["components"])
        if (c.value("type", std::string()) == type) return &c;
    return nullptr;
}

/// The first component of `type` anywhere in the template, with its object.
const Json* FindAny(const Json& objects, std::string_view type, const Json** owner = nullptr) {
    for (const Json& o : objects)
        if (const Json* c = FindComponent(o, type)) {
            if (owner) *owner = &o;
            return c;
        }
    return nullptr;
}

// A key that is absent or not a number yields the default, so callers choose what a missing value
// means.
float Num(const Json& j, const char* key, float def) {
    return j.contains(key) && j[key].is_number() ? j[key].get<float>() : def;
}

/// Keys of a curve as (time, value) pairs; "keys": [[t, v, in, out]...] or "linear": [t0, v0, t1, v1].
std::vector<std::pair<float, float>> CurveKeys(const Json& curve) {
    std::vector<std::pair<float, float>> k;
    if (curve.contains("keys"))
        for (const Json& key : curve["keys"])
            if (key.is_array() && key.size() >= 2) k.emplace_back(key[0].get<float>(), key[1].get<float>());
    // These two points go after any from "keys", so when both forms are present the last point,
    // which callers read as the limit, comes from "linear".
    if (curve.contains("linear") && curve["linear"].size() == 4) {
        const Json& l = curve["linear"];
        k.emplace_back(l[0].get<float>(), l[1].get<float>());
        k.emplace_back(l[2].get<float>(), l[3].get<float>());
    }
    return k;
}

// A comma goes in wherever a multiple of three digits remains: 12345 becomes "12,345". The check
// for a minus sign keeps -123456 as "-123,456" and not "-,123,456".
std::string Grouped(int n) {
    const std::string digits = std::to_string(n);
    std::string s;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') s += ',';
        s += digits[i];
    }
    return s;
}

} // namespace

int VehicleFigures::topSpeedMph() const { return int(std::lround(topSpeed * kMphPerMs)); }

std::string VehicleFigures::Describe() const {
    char power_[64];
    // A peak above 0 selects the engine wording; the hover path leaves the field at 0 and gets the
    // thrust wording.
    if (peakTorqueRpm > 0)
        std::snprintf(power_, sizeof power_, "%.2f, peak at %s rpm", double(power),
                      Grouped(int(std::lround(peakTorqueRpm))).c_str());
    else
        std::snprintf(power_, sizeof power_, "%.1f thrust", double(power));
    return "Top speed: " + std::to_string(topSpeedMph()) + " mph\nPower: " + power_ + "\nDrive: " + drive +
           "\nGearbox: " + transmission + "\nWeight: " + Grouped(int(std::lround(mass))) + " kg";
}

// The result is built in a local and copied to `out` just before each successful return, so a
// failed read leaves the caller's struct as it was.
bool ReadVehicleFigures(const Json& doc, VehicleFigures& out, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
        return fail("not a template document");
    const Json& objects = doc["objects"];
    VehicleFigures s;
    // Without a RigidBody the mass stays 0; a RigidBody that gives no mass counts as 1.
    if (const Json* body = FindAny(objects, "RigidBody")) s.mass = Num(*body, "mass", 1);

    // Hover vehicles return from this branch, so they need no transmission or wheels, and a
    // template with both motor types is read as a hover vehicle.
    if (const Json* hover = FindAny(objects, "HoverMotor")) {
        s.power = Num(*hover, "power", 1);
        const auto keys = hover->contains("forceCurve") ? CurveKeys((*hover)["forceCurve"])
                                                        : std::vector<std::pair<float, float>>{};
        s.topSpeed = keys.empty() ? 0 : keys.back().first; // thrust ends at the last key's speed
        s.drive = "Hover thrust";
        s.transmission = "Direct thrust";
        out = s;
        return true;
    }

    const Json* motor = FindAny(objects, "GasMotor");
    if (!motor) return fail("no GasMotor or HoverMotor");
    s.power = Num(*motor, "power", 1);
    // Curve times are in thousands of rpm. The fallback curve rises from 0 to 1 at 8, which makes
    // both the rev limit and the torque peak 8000 rpm.
    const auto torque = motor->contains("torqueCurve") ? CurveKeys((*motor)["torqueCurve"])
                                                       : std::vector<std::pair<float, float>>{{0, 0}, {8, 1}};
    if (torque.empty()) return fail("GasMotor has an empty torqueCurve");
    const float revLimit = torque.back().first * 1000; // the last key is the rev limit
    // When several keys share the highest torque, max_element returns the first of them.
    s.peakTorqueRpm =
        std::max_element(torque.begin(), torque.end(), [](auto& a, auto& b) { return a.second < b.second; })
            ->first *
        1000;

    const Json* gearboxOwner = nullptr;
    float topRatio = 1;
    const Json* outputs = nullptr;
    if (const Json* g = FindAny(objects, "GearboxTransmission", &gearboxOwner)) {
        // Zero stands for "no forward gear yet". Ratios of 0 or below are skipped, and the
        // smallest of the rest is the top gear: -3, 3.2, 1.5 and 0.8 count as three gears with a
        // top ratio of 0.8.
        float smallest = 0;
        if (g->contains("gears"))
            for (const Json& gear : (*g)["gears"]) {
                const float r = Num(gear, "ratio", 0);
                if (r <= 0) continue;
                ++s.forwardGears;
                smallest = smallest == 0 ? r : std::min(smallest, r);
            }
        if (smallest <= 0) return fail("GearboxTransmission has no forward gear");
        topRatio = smallest;
        s.transmission = std::to_string(s.forwardGears) + "-speed " +
                         (g->value("automatic", false) ? "automatic" : "manual");
        outputs = g->contains("outputDrives") ? &(*g)["outputDrives"] : nullptr;
    } else if (const Json* c = FindAny(objects, "ContinuousTransmission", &gearboxOwner)) {
        // The smaller bound acts as top gear whichever key holds it; a missing bound reads as 0
        // and so fails the check below.
        topRatio = std::min(Num(*c, "minRatio", 0), Num(*c, "maxRatio", 0));
        if (topRatio <= 0) return fail("ContinuousTransmission has no forward ratio");
        s.transmission = "Continuously variable";
        outputs = c->contains("outputDrives") ? &(*c)["outputDrives"] : nullptr;
    } else {
        return fail("no GearboxTransmission or ContinuousTransmission");
    }

    int front = 0, rear = 0;
    float radius = 0;
    // Each output names a suspension object, whose Suspension component in turn names the wheel
    // object. A reference that finds no object is passed over.
    if (outputs)
        for (const Json& ref : *outputs) {
            const Json* sus =
                ref.contains("ref") ? FindObject(objects, ref["ref"].get<std::string>()) : nullptr;
            if (!sus) continue;
            // The sign of the object's own z position decides the axle; z of 0 or no position
            // counts as front.
            const float z = sus->contains("position") ? (*sus)["position"][2].get<float>() : 0;
            (z >= 0 ? front : rear)++;
            const Json* susC = FindComponent(*sus, "Suspension");
            if (susC && susC->contains("wheel") && (*susC)["wheel"].contains("ref"))
                if (const Json* w = FindObject(objects, (*susC)["wheel"]["ref"].get<std::string>()))
                    if (const Json* wc = FindComponent(*w, "Wheel"))
                        radius = std::max(radius, Num(*wc, "tireRadius", 0));
        }
    // A transmission without "outputDrives" also ends here, since nothing was counted.
    if (front + rear == 0 || radius <= 0) return fail("the transmission drives no wheel");
    s.drive = front && rear ? "All-wheel drive" : front ? "Front-wheel drive" : "Rear-wheel drive";
    // The largest driven tyre is used. For example, 8000 rpm through ratio 4 with a 0.3 radius
    // gives 2000 x 0.3 / 50 = 12 m/s, shown as 27 mph.
    s.topSpeed = revLimit / topRatio * radius * kRpmToSpeed;
    out = s;
    return true;
}

} // namespace fr
