/*
 * Switches a vehicle between steering presets and checks that each part of it follows. The setter
 * picks a preset and hands its values to the steering control, the transmission and, through one
 * property toggle per wheel, the suspensions. Matching goes by position: wheel entries against the
 * setter's list of toggles, and values against each toggle's properties, so these orders have to
 * agree. The last two tests work on the toggles directly, without the setter.
 */
#include <gtest/gtest.h>

#include "physics/SteeringControl.h"
#include "physics/Suspension.h"
#include "physics/SuspensionPropertyToggle.h"
#include "platform/input/Input.h"
#include "stunts/PropertyToggleSetter.h"
#include "vehicle/Transmission.h"
#include "vehicle/VehicleParentRig.h"

using namespace fr;
using fr::test::VehicleParentRig;

namespace {

// Two wheels with toggles (steer enable, steer invert) and the presets normal, skid and crab.
struct PresetRig : VehicleParentRig {
    PropertyToggleSetter* setter = nullptr;
    SteeringControl* steer = nullptr;
    Transmission* transmission = nullptr;
    Suspension* sus[2] = {};
    SuspensionPropertyToggle* toggles[2] = {};

    PresetRig() : VehicleParentRig(false) {
        steer = Child("Steering")->AddComponent<SteeringControl>();
        transmission = Child("Transmission")->AddComponent<Transmission>();
        // Only its skidSteerDrive flag is read here, so it does not have to run.
        transmission->SetEnabled(false);
        for (int i = 0; i < 2; ++i) {
            GameObject* w = Child("Wheel");
            sus[i] = w->AddComponent<Suspension>();
            sus[i]->SetEnabled(false); // no wheel under it: only its switches matter here
            toggles[i] = w->AddComponent<SuspensionPropertyToggle>();
            // The order matters: index 0 is steer enable and index 1 steer invert, both in the
            // presets below and in the tests that pass an index.
            toggles[i]->properties = {{Properties::steerEnable, true}, {Properties::steerInvert, false}};
            sus[i]->properties = toggles[i];
        }
        setter = root->AddComponent<PropertyToggleSetter>();
        setter->steerer = steer;
        setter->transmission = transmission;
        setter->suspensionProperties = {toggles[0], toggles[1]};
        setter->changeButton = "Change Preset";
        // Takes the values of the first and the second wheel and wraps each list into an entry of
        // its own.
        auto preset = [](bool limit, bool skid, std::vector<bool> a, std::vector<bool> b) {
            return PropertyTogglePreset{limit, skid, {{std::move(a)}, {std::move(b)}}};
        };
        setter->presets = {
            preset(true, false, {true, false}, {true, false}),   // normal
            preset(false, true, {false, false}, {false, false}), // skid: no steering, tank drive
            preset(true, false, {true, false}, {true, true}),    // crab: rear wheel steers the other way
        };
        // Comes last, so the components take their first step with all links and presets in place.
        Step();
    }
    // The button is down for one step and up for the next, so every call is a separate press and
    // moves on by one preset.
    void Press() {
        e.GetSystem<InputSystem>().SetButtonOverride("Change Preset", true);
        Step();
        e.GetSystem<InputSystem>().SetButtonOverride("Change Preset", false);
        Step();
    }
};

TEST(PropertyToggleSetter, ChangeButtonCyclesThePresets) {
    struct Row {
        int preset;
        bool limitSteer, skidSteerDrive, steer0, steer1, invert1;
    } rows[] = {
        {1, false, true, false, false, false},
        {2, true, false, true, true, true},
        {0, true, false, true, true, false},
        {1, false, true, false, false, false},
    };
    PresetRig rig;
    EXPECT_EQ(rig.setter->currentPreset, 0) << "nothing applied before the first change";
    // The rows share one rig and build on each other: 0 to 1, 2, back to 0, then 1 again. The
    // return to 0 has to undo the inversion that preset 2 switched on.
    for (const Row& r : rows) {
        rig.Press();
        EXPECT_EQ(rig.setter->currentPreset, r.preset);
        EXPECT_EQ(rig.steer->limitSteer, r.limitSteer) << r.preset;
        EXPECT_EQ(rig.transmission->skidSteerDrive, r.skidSteerDrive) << r.preset;
        EXPECT_EQ(rig.sus[0]->steerEnabled, r.steer0) << r.preset;
        EXPECT_EQ(rig.sus[1]->steerEnabled, r.steer1) << r.preset;
        EXPECT_EQ(rig.sus[1]->steerInverted, r.invert1) << r.preset;
        // The toggle's own list must change along with the suspension, since a later refresh
        // applies that list.
        EXPECT_EQ(rig.toggles[1]->properties[1].toggled, r.invert1) << "the toggle keeps the values";
    }
}

TEST(PropertyToggleSetter, ChangePresetWrapsTheIndex) {
    struct Row {
        int asked, selected;
        const char* why;
    } rows[] = {
        {5, 2, "5 modulo 3"},
        {3, 0, "one past the end wraps to the start"},
        {-1, 2, "a negative request wraps instead of indexing before the list"},
    };
    // In C++, -1 % 3 is -1, so a plain remainder would not be a valid index; the request has to
    // end up at 2.
    for (const Row& r : rows) {
        PresetRig rig;
        rig.setter->ChangePreset(r.asked);
        EXPECT_EQ(rig.setter->currentPreset, r.selected) << r.why;
        // Only preset 2 inverts the second wheel, so this shows that its values were applied and
        // not just its index stored.
        EXPECT_EQ(rig.sus[1]->steerInverted, r.selected == 2) << r.why;
    }
}

TEST(PropertyToggleSetter, PresetsThatDoNotFitAreRefused) {
    struct Row {
        std::vector<IndividualPreset> wheels;
        const char* why;
    } rows[] = {
        {{{{false, false}}}, "one wheel entry for two toggles"},
        {{{{false, false}}, {{false}}}, "fewer values than the toggle has properties"},
    };
    for (const Row& r : rows) {
        PresetRig rig;
        rig.setter->presets[1].wheels = r.wheels;
        rig.setter->ChangePreset(1);
        // A preset is refused as a whole. In the second row the first wheel's entry fits and would
        // switch its steering off, yet that wheel and the steering limit stay as they were: the
        // sizes must be checked before anything is applied.
        EXPECT_EQ(rig.setter->currentPreset, 0) << r.why;
        EXPECT_TRUE(rig.steer->limitSteer) << r.why;
        EXPECT_TRUE(rig.sus[0]->steerEnabled) << r.why;
    }
    PresetRig empty;
    empty.setter->presets.clear();
    empty.setter->ChangePreset(1); // no presets: nothing to select, no division by zero
    EXPECT_EQ(empty.setter->currentPreset, 0);
}

TEST(SuspensionPropertyToggle, SetAndToggleRefreshTheSuspension) {
    // Each row starts from steering on and inversion off. The value is ignored in rows that
    // toggle. With two properties the valid indexes are 0 and 1, so 2 and -1 test both edges.
    struct Row {
        int index;
        bool toggle, value;
        bool steerEnabled, steerInverted;
        const char* why;
    } rows[] = {
        {0, false, false, false, false, "set steering off"},
        {1, true, false, true, true, "toggle the inversion on"},
        {2, false, false, true, false, "one past the last property changes nothing"},
        {-1, true, false, true, false, "negative index changes nothing"},
    };
    for (const Row& r : rows) {
        PresetRig rig;
        SuspensionPropertyToggle* t = rig.toggles[0];
        if (r.toggle)
            t->ToggleProperty(r.index);
        else
            t->SetProperty(r.index, r.value);
        EXPECT_EQ(rig.sus[0]->steerEnabled, r.steerEnabled) << r.why;
        EXPECT_EQ(rig.sus[0]->steerInverted, r.steerInverted) << r.why;
    }
}

TEST(SuspensionPropertyToggle, LaterEntryForTheSamePropertyWins) {
    PresetRig rig;
    SuspensionPropertyToggle* t = rig.toggles[0];
    // Steer enable is now in the list twice, at index 0 and index 2. A refresh applies the entries
    // in order, so setting entry 0 to true is overruled by the false in entry 2, and steering
    // comes on only once entry 2 is true.
    t->properties.push_back({Properties::steerEnable, false});
    t->SetProperty(0, true);
    EXPECT_FALSE(rig.sus[0]->steerEnabled);
    t->SetProperty(2, true);
    EXPECT_TRUE(rig.sus[0]->steerEnabled);
}

} // namespace
