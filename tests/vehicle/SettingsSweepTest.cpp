// Every stretch, exponent and divisor setting of the vehicle parts, at zero and below, leaves the
// real vehicles driving with finite numbers: standing, steering, accelerating, braking, reversing.
#include <gtest/gtest.h>

#include <filesystem>

#include "SilentEngine.h"
#include "platform/audio/Audio.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSettings.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/store/PrefStore.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"
#include "world/TimeMaster.h"

using namespace fr;

namespace {

// Limits the search for nulls to fields that hold numbers, so a null in a field of another kind is
// not taken for a NaN.
bool IsNumeric(const std::string& type) {
    return type == "float" || type.starts_with("vector") || type.starts_with("rotation") ||
           type == "list of float";
}

// Searches to any depth, since a vector or a list is written as a container and a single NaN
// component is a null inside it. An empty container has none.
bool HasNull(const Json& j) {
    if (j.is_null()) return true;
    if (j.is_array() || j.is_object())
        for (const Json& x : j)
            if (HasNull(x)) return true;
    return false;
}

// Supplies the reference writer the context requires. It gives 0 rather than null, so a reference
// can never look like a NaN to `HasNull`.
struct NullWriter : WriteContext {
    Json RefTo(const GameObject*) override { return 0; }
};

/// Drives `vehicle` with `field` of every `component` set to `value` (none for a null component);
/// the first NaN met (which field of which part, when), or empty. (A NaN is written as null; an
/// infinite limit, a setting that is off, is written as a number.)
std::string Drive(const char* vehicle, const char* component, const char* field, double value) {
    // The preferences are scoped and the physics settings reset on each call, so no run inherits
    // anything from the last. This matters because the test calls `Drive` 67 times: two baselines
    // and 13 rows of five values.
    ScopedPrefs prefs;
    PhysicsSettings::Get().Reset();
    Engine e;
    test::AddSilentAudio(e);
    GameObject* world = e.CreateObject("World");
    auto* global = world->AddComponent<GlobalControl>();
    // Wheels find the ground through this mask. A layer name that is unknown gives a negative
    // index, which must be skipped because shifting by it is undefined.
    for (const char* layer : {"Default", "Road", "Terrain", "Obstacle"})
        if (int i = Physics::NameToLayer(layer); i >= 0) global->wheelCastMask.value |= 1u << i;
    global->groundMask = global->wheelCastMask;
    world->AddComponent<TimeMaster>();
    GameObject* road = e.CreateObject("Road");
    // A flat 800 x 800 square at height 0, made of two triangles whose winding makes them both
    // face up. The drive lasts 5.5 s in all, so the car stays far from the edges.
    road->AddComponent<MeshCollider>()->SetMesh(
        {{-400, 0, -400}, {400, 0, -400}, {-400, 0, 400}, {400, 0, 400}}, {0, 2, 1, 1, 2, 3});
    std::string error;
    auto tmpl = LoadTemplate(vehicle, &error);
    // A failed setup comes back as text too, so the caller's comparison with an empty string
    // reports it like a NaN.
    if (!tmpl) return error;
    GameObject* car = e.Instantiate(*tmpl, {0, 0.6f, 0}, Quat::identity());
    if (!car) return "no vehicle";
    std::vector<Component*> parts;
    std::vector<Transform*> tree{&car->transform()};
    // Walks the hierarchy breadth first while `tree` grows. It goes by index because `push_back`
    // may move the storage and invalidate iterators.
    for (size_t i = 0; i < tree.size(); ++i)
        for (Transform* ch : tree[i]->children()) tree.push_back(ch);
    int set = 0;
    for (Transform* t : tree)
        for (auto& c : t->gameObject().components()) {
            // Every component is kept for the checks below, including those switched off next and
            // those without a reflected type.
            parts.push_back(c.get());
            const std::string type = c->type() ? c->type()->name : "";
            // The game drives itself here: no player input, no autopilot.
            if (type == "BasicInput" || type == "MobileInputGet" || type == "Autopilot" ||
                type == "InputModeSwitch")
                c->SetEnabled(false);
            // The null test must come first: comparing a `std::string` with a null pointer is
            // undefined. With no component given, nothing is changed and the vehicle drives with
            // its own settings.
            if (!component || type != component) continue;
            const FieldInfo* f = c->type()->FindField(field);
            if (!f) return std::string("no field ") + field;
            // The least a field reader needs. The values written here are plain numbers, so
            // objects and layers resolve to nothing, and deferred work runs at once as there is no
            // later loading stage.
            struct Ctx : ReadContext {
                GameObject* ResolveObject(const Json&) override { return nullptr; }
                void Defer(std::function<void()> fn) override { fn(); }
                int LayerIndex(std::string_view) override { return -1; }
            } ctx;
            // Written after the vehicle is built but before its first frame, and to each matching
            // part, so all the wheels get the value and not just one.
            f->read(c.get(), Json(value), ctx);
            ++set;
        }
    // Without this, a misspelt or removed component would leave the vehicle unchanged and the row
    // would pass without testing anything.
    if (component && set == 0) return std::string("no ") + component + " on the " + vehicle;
    auto* hub = car->GetComponent<VehicleParent>();
    auto* body = car->GetComponent<RigidBody>();
    struct Phase {
        float seconds, accel, brake, steer, ebrake;
        const char* what;
    } phases[] = {
        {0.5f, 0, 0, 1, 0, "standing with the wheel turned"},
        {2.5f, 1, 0, 0.6f, 0, "accelerating through a bend"},
        {1.0f, 0, 1, -1, 1, "braking hard with the handbrake"},
        {1.5f, -1, 0, 1, 0, "reversing"},
    };
    NullWriter w;
    for (const Phase& p : phases)
        for (int i = 0; i < int(p.seconds * 50); ++i) {
            hub->SetAccel(p.accel);
            hub->SetBrake(p.brake);
            hub->SetSteer(p.steer);
            hub->SetEbrake(p.ebrake);
            e.Frame(0.02);
            const std::string when = std::string(" while ") + p.what + ", frame " + std::to_string(i);
            // The body is looked at before the parts, and more strictly: here an infinite value
            // counts as a failure too.
            if (!body->position().isFinite() || !body->velocity().isFinite() ||
                !body->angularVelocity().isFinite())
                return "the body" + when;
            // Checked after every frame rather than at the end, so the message names the first
            // frame and field where a NaN shows, before it spreads to other parts.
            for (Component* c : parts) {
                if (!c->type()) continue;
                for (const FieldInfo& fi : c->type()->fields)
                    if (IsNumeric(fi.typeName) && HasNull(fi.write(c, w)))
                        return c->type()->name + "." + fi.name + " on " + c->gameObject().name + when;
            }
        }
    return "";
}

TEST(VehicleSettings, StretchesExponentsAndDivisorsAtZeroOrBelowNeverGiveNaN) {
    // The vehicles come from asset files; where those are absent the test is skipped, not failed.
    if (!std::filesystem::exists(AssetPath("templates/Hatchback.json")))
        GTEST_SKIP() << "no vehicle templates";
    struct Row {
        const char* vehicle;
        const char* component;
        const char* field;
        const char* why;
    } rows[] = {
        {"Hatchback", "SteeringControl", "steerCurveStretch",
         "0 divided 0 by 0 at rest: steering stuck at NaN"},
        {"Hatchback", "Wheel", "forwardCurveStretch", "0 gave NaN forward slip and no grip"},
        {"Hatchback", "Wheel", "sidewaysCurveStretch", "0 gave NaN sideways slip and no grip"},
        {"Hatchback", "Wheel", "rpmBiasCurveLimit", "divides the wheel's rpm"},
        {"Hatchback", "Suspension", "springExponent", "raises the spring curve"},
        {"Hatchback", "GasMotor", "driveDividePower", "raises the share of each driven wheel"},
        {"Hatchback", "GearboxTransmission", "driveDividePower", "raises the share of each output"},
        {"Hatchback", "VehicleAssist", "driftSpinExponent", "raises the sideways speed"},
        {"Hover", "HoverSteer", "steerCurveStretch", "divides the forward speed"},
        {"Hover", "HoverWheel", "floatExponent", "raises the float curve"},
        {"Hover", "HoverWheel", "bufferDistance", "divides the ground distance"},
        {"Hover", "HoverWheel", "hoverDistance", "divides the ground distance"},
        {"Hover", "VehicleAssist", "driftSpinExponent", "raises the sideways speed"},
    };
    // The untouched vehicles have to pass first. `ASSERT` ends the test here otherwise, as a
    // failure in the rows could not be blamed on their settings.
    for (const char* vehicle : {"Hatchback", "Hover"})
        ASSERT_EQ(Drive(vehicle, nullptr, nullptr, 0), "") << vehicle << " as shipped";
    for (const Row& r : rows)
        for (double value : {0.0, -0.0, -0.5, -1.0, -1000.0}) {
            SCOPED_TRACE(testing::Message() << r.vehicle << " " << r.component << "." << r.field << " = "
                                            << value << ": " << r.why);
            EXPECT_EQ(Drive(r.vehicle, r.component, r.field, value), "");
        }
}

} // namespace
