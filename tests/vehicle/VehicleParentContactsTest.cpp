// The hub's contact handlers: crash test, resting crash, the AI follow distance and the health drain.
#include <gtest/gtest.h>

#include <cmath>

#include "VehicleParentRig.h"
#include "platform/physics/Collider.h"
#include "vehicle/FollowAI.h"

#include "platform/ui/Slider.h"
#include "race/VehicleMenu.h"

namespace fr {
namespace {

// Feeds the hub's collision handlers with hand-made Collision records, so no real contact is
// simulated. The hub is switched off, which does not matter to handlers called directly, and its
// grounded count stays as the test sets it. The wall belongs to no vehicle.
struct ContactRig : test::VehicleParentRig {
    Collider* body = nullptr;
    Collider* under = nullptr;
    Collider* wall = nullptr;
    ContactRig() : test::VehicleParentRig(false) {
        body = Child("Body")->AddComponent<BoxCollider>();
        GameObject* u = Child("Underside");
        // Both colliders on the car are plain boxes, so the object they sit on is what marks a
        // contact as the underside.
        u->tag = "Underside";
        under = u->AddComponent<BoxCollider>();
        wall = e.CreateObject("Barrier")->AddComponent<BoxCollider>();
        vp->canCrash = true;
    }
    /// A hit from the front at `speed` squared, the normal at `dot` to the impact direction.
    Collision Hit(float sqrSpeed, float dot, Collider* own) const {
        Collision c;
        c.collider = wall;
        c.gameObject = &wall->gameObject();
        c.transform = &wall->transform();
        // The root is taken so that the handler, which compares the squared speed, gets the row's
        // figure back: 100 becomes 10 m/s.
        c.relativeVelocity = Vec3{0, 0, -1} * std::sqrt(sqrSpeed);
        // Keeps the normal at length 1 while its product with the impact direction (0, 0, -1) is
        // exactly `dot`. For 0.2 the normal is about (0.98, 0, -0.2).
        const float side = std::sqrt(1 - dot * dot);
        c.contacts.push_back(
            {.point = {0, 0, 2}, .normal = {side, 0, -dot}, .thisCollider = own, .otherCollider = wall});
        return c;
    }
};

TEST(VehicleParentContacts, CrashTest) {
    // Both limits are exclusive, so each is tested on the value and just past it. The last two
    // rows hit hard enough to crash and are stopped by a single condition each.
    struct Row {
        const char* why;
        float sqrSpeed, dot;
        bool underside;
        int grounded;
        bool crash;
    } rows[] = {
        {"a hard hit head-on with every wheel in the air", 100, 1, false, 0, true},
        {"the normal at dot 0.2 to the impact: no crash", 100, 0.2f, false, 0, false},
        {"just past dot 0.2", 100, 0.21f, false, 0, true},
        {"|v|^2 of exactly 20 is no crash", 20, 1, false, 0, false},
        {"20.1 is", 20.1f, 1, false, 0, true},
        {"through the underside: never", 400, 1, true, 0, false},
        {"a wheel on the ground: never", 400, 1, false, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ContactRig rig;
        rig.vp->groundedWheels = r.grounded;
        rig.vp->OnCollisionEnter(rig.Hit(r.sqrSpeed, r.dot, r.underside ? rig.under : rig.body));
        EXPECT_EQ(rig.vp->crashing, r.crash);
    }
}

TEST(VehicleParentContacts, RestingCrashOnlyWhileLyingStill) {
    // The speed condition runs opposite to the impact test: here a low speed is what makes a
    // crash. |v|^2 of 1 would be far too slow for OnCollisionEnter, which needs more than 20.
    struct Row {
        const char* why;
        float sqrSpeed;
        bool underside, crash;
    } rows[] = {
        {"lying still on its roof", 1, false, true},
        {"sliding at |v|^2 5: not resting", 5, false, false},
        {"resting on the underside counts for nothing", 1, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ContactRig rig;
        rig.vp->OnCollisionStay(rig.Hit(r.sqrSpeed, 1, r.underside ? rig.under : rig.body));
        EXPECT_EQ(rig.vp->crashing, r.crash);
    }
}

TEST(VehicleParentContacts, TheTowedVehicleNeverCrashesItsTower) {
    ContactRig rig;
    GameObject* tow = rig.e.CreateObject("Trailer");
    // The collider sits on a child of the trailer, so the exception has to cover the parts below
    // newTow and not only the object itself.
    Collider* towCol = rig.e.CreateObject("Trailer Body", &tow->transform())->AddComponent<BoxCollider>();
    rig.vp->newTow = tow;
    // Without this link the hit below, |v|^2 of 400 head-on with no wheel down, would meet the
    // conditions for a crash.
    Collision c = rig.Hit(400, 1, rig.body);
    c.collider = towCol, c.gameObject = &towCol->gameObject(), c.transform = &towCol->transform();
    rig.vp->OnCollisionEnter(c);
    EXPECT_FALSE(rig.vp->crashing);
}

TEST(VehicleParentContacts, RealAIFollowDistanceWhileTouching) {
    // The object's name selects the behaviour. After contact a "Real" car ends at 0, not at the 7
    // it was given, so the authored distance is not restored.
    struct Row {
        const char* why;
        const char* name;
        float enter, stay, exit;
    } rows[] = {
        {"a \"Real\" AI car: 5 on first contact, 10 while touching, 0 after", "Real Hatchback AI", 5, 10, 0},
        {"any other car keeps its authored distance", "Hatchback AI", 7, 7, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ContactRig rig;
        rig.root->name = r.name;
        FollowAI* ai = rig.root->AddComponent<FollowAI>();
        // Keeps the AI's own update from running, so a changed distance can only come from the
        // hub's handlers.
        ai->SetEnabled(false);
        ai->followDistance = 7;
        const Collision c = rig.Hit(1, 1, rig.body);
        rig.vp->OnCollisionEnter(c);
        EXPECT_EQ(ai->followDistance, r.enter);
        rig.vp->OnCollisionStay(c);
        EXPECT_EQ(ai->followDistance, r.stay);
        // An empty record is enough, since the end of a contact brings no contact points to read.
        rig.vp->OnCollisionExit(Collision{});
        EXPECT_EQ(ai->followDistance, r.exit);
    }
}

TEST(VehicleParentContacts, HealthDrainOnContact) {
    // Speed scales the drain only up to a cap: 0.5 costs 0.5 x 0.0025 = 0.00125, but speed 5 costs
    // one 0.0025 and not five. The drain is per hit, so three hits cost 0.0075.
    struct Row {
        const char* why;
        int vehicleIndex;
        const char* ownTag;
        const char* otherTag;
        float speed;
        int hits;
        float drained;
    } rows[] = {
        {"vehicle 2, three hits at speed 5: 3 x 0.0025", 2, "Player", "Untagged", 5, 3, 0.0075f},
        {"vehicle 2, one hit at 0.5: half of 0.0025", 2, "Player", "Untagged", 0.5f, 1, 0.00125f},
        {"vehicle 0 drains only through its engine", 0, "Player", "Untagged", 5, 3, 0},
        {"vehicle 1 likewise", 1, "Player", "Untagged", 5, 3, 0},
        {"an AI car hitting a barrier costs the player nothing", 2, "AI", "Untagged", 5, 1, 0},
        {"an AI car hitting the player drains from its hub too", 2, "AI", "Player", 5, 1, 0.0025f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ContactRig rig;
        rig.prefs.Store().SetInt("VehicleIndex", r.vehicleIndex);
        GameObject* canvas = rig.e.CreateObject("Canvas");
        canvas->tag = "Canvas";
        VehicleMenu* menu = canvas->AddComponent<VehicleMenu>();
        // With the menu's own update off, the slider moves only when the hub moves it.
        menu->SetEnabled(false);
        Slider* slider = rig.e.CreateObject("Health")->AddComponent<Slider>();
        // The range is set before the value, and starting from a full 1 makes the drained amount
        // simply 1 - value.
        slider->minValue = 0, slider->maxValue = 1;
        slider->SetValue(1);
        menu->healthSlider = slider;
        rig.vp->vehicleMenu = menu;
        rig.root->tag = r.ownTag;
        rig.wall->gameObject().tag = r.otherTag;
        // Hit takes the squared speed, so the row's plain speed is squared here.
        Collision c = rig.Hit(r.speed * r.speed, 1, rig.body);
        for (int i = 0; i < r.hits; ++i) rig.vp->OnCollisionEnter(c);
        EXPECT_NEAR(1 - slider->value(), r.drained, 1e-6f);
    }
}

} // namespace
} // namespace fr
