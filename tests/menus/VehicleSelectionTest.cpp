/*
 * Plays through the vehicle selection screen with clicks by name and checks what is shown against
 * what is stored. Most tests load the scene into a new rig, put cash, experience or ownership into
 * the store, act, and read back both the panels and the saved values. Preferences that the scene
 * reads on entry are set before loading; prices and experience needs are read from the loaded
 * component, so the tests follow the scene's settings. The last test leaves the store alone and
 * watches the camera circle the shown vehicle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "menus/MenuRig.h"
#include "menus/RotateCam.h"
#include "menus/VehicleFiguresPanel.h"
#include "menus/VehicleSelection.h"
#include "platform/render/MeshRenderer.h"
#include "progress/PrefKeys.h"

using namespace fr;
using fr::test::MenuRig;

namespace {

// Call it after the scene is loaded; the pointer belongs to that scene and is of no use once
// another one replaces it.
VehicleSelection* Garage(MenuRig& rig) { return rig.Find("Canvas")->GetComponent<VehicleSelection>(); }

TEST(Garage, FreshVisitShowsTheHatchbackOwnedWithNothingBanked) {
    MenuRig rig;
    // A choice other than 0 is stored first, so the 0 read back later can only have been written
    // by the garage.
    rig.store().SetInt(kVehicleIndex, 3);
    rig.Load("VehicleSelection");
    VehicleSelection* g = Garage(rig);
    EXPECT_EQ(g->vIndex, 0);
    EXPECT_FALSE(rig.Shown("Lock"));
    EXPECT_TRUE(rig.Shown("Owned"));
    EXPECT_EQ(rig.store().GetInt(kVehicleIndex, -1), 0) << "every visit starts on vehicle 0";
    EXPECT_EQ(g->cashText->text, "0");
    EXPECT_EQ(g->expText->text, "0");
    EXPECT_EQ(rig.ads->Count("video.initialize"), 1) << "the video service is set up on entry";
}

TEST(Garage, BrowsingWrapsAndShowsTheLockOfUnownedVehicles) {
    struct Row {
        int from;
        const char* button;
        int to;
        bool lock;
        const char* why;
    } rows[] = {
        {0, "Next", 1, true, "vehicle 1 is not owned"},
        {4, "Next", 0, false, "past the last: back to the first, always owned"},
        {0, "Previous", 4, true, "before the first: the last"},
        {3, "Previous", 2, false, "vehicle 2 was bought"},
        {2, "next", 2, false, "names are case-sensitive: nothing moves"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        MenuRig rig;
        // Besides vehicle 0, only vehicle 2 is owned here, which is why stepping back from 3 shows
        // no lock while 1 and 4 do.
        rig.store().SetInt(kVIndex2, 1);
        rig.Load("VehicleSelection");
        VehicleSelection* g = Garage(rig);
        g->vIndex = r.from;
        // The index is set directly instead of by clicking, so the lock display has to be brought
        // in line with it by hand.
        g->Locker(r.from);
        AudioSource* click = fr::test::ClickSource(rig.e());
        // Silenced first, so that a playing source proves this call started it. The click sounds
        // even for a name that matches no button, as the last row shows.
        click->Stop();
        g->VehicleButtonEvents(r.button);
        EXPECT_TRUE(click->isPlaying());
        rig.Frames(1);
        EXPECT_EQ(g->vIndex, r.to);
        EXPECT_EQ(rig.Shown("Lock"), r.lock);
        EXPECT_EQ(rig.Shown("Owned"), !r.lock);
        // Only the shown vehicle's model, figures and price are up.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(g->vehicles[size_t(i)]->activeSelf(), i == r.to) << i;
            EXPECT_EQ(g->vSpecifcations[size_t(i)]->activeSelf(), i == r.to) << i;
            EXPECT_EQ(g->priceTexts[size_t(i)]->gameObject().activeSelf(), i == r.to) << i;
        }
    }
}

TEST(Garage, LockOpensThePanelThatFits) {
    // Cash and experience are given as offsets from the vehicle's own price and need, so -1 is one
    // short and 0 is exactly enough whatever the scene's settings are.
    enum Panel { None, Confirm, NoCash, NoExp };
    struct Row {
        int vehicle;
        int cashFromPrice; ///< cash = price + this
        int expFromNeed;   ///< experience = need + this
        Panel panel;
        const char* why;
    } rows[] = {
        {1, -1, 0, NoCash, "one short"},
        {1, 0, 0, Confirm, "cash exactly equal to the price"},
        {2, 5000, 0, Confirm, "plenty"},
        {3, 0, -1, NoExp, "cash enough, experience one short"},
        {3, -1, 100, NoCash, "cash is tested before experience"},
        {4, 0, 0, Confirm, "both exactly met"},
        {4, 0, -1, NoExp, "the last vehicle needs its experience too"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        MenuRig rig;
        rig.Load("VehicleSelection");
        VehicleSelection* g = Garage(rig);
        // The price fields count vehicles from one and the index from zero: vehicle 1 costs
        // v2Cash. Vehicle 0 is free, and only vehicles 3 and 4 ask for experience.
        const int price[] = {0, g->v2Cash, g->v3Cash, g->v4Cash, g->v5Cash};
        const int need[] = {0, 0, 0, g->v4Exp, g->v5Exp};
        rig.store().SetInt(kTotalCash, price[r.vehicle] + r.cashFromPrice);
        rig.store().SetInt(kTotalExp, std::max(0, need[r.vehicle] + r.expFromNeed));
        // The visit starts on vehicle 0, so as many clicks on Next as the index lead to the wanted
        // vehicle without wrapping.
        for (int i = 0; i < r.vehicle; ++i) rig.Click("Next");
        ASSERT_TRUE(rig.Click("Lock"));
        EXPECT_EQ(rig.Shown("Confirm Panel"), r.panel == Confirm);
        EXPECT_EQ(rig.Shown("No Cash Panel"), r.panel == NoCash);
        EXPECT_EQ(rig.Shown("No Experience Panel"), r.panel == NoExp);
        // All three panels answer to the same button name, so one click has to close whichever is
        // open.
        rig.Click("No");
        EXPECT_FALSE(rig.Shown("Confirm Panel") || rig.Shown("No Cash Panel") ||
                     rig.Shown("No Experience Panel"));
        EXPECT_EQ(rig.store().GetInt(kTotalCash, 0), price[r.vehicle] + r.cashFromPrice)
            << "nothing is spent";
    }
}

TEST(Garage, BuyingAtExactlyThePriceLeavesNothingAndSelectsIt) {
    MenuRig rig;
    rig.Load("VehicleSelection");
    VehicleSelection* g = Garage(rig);
    // v3Cash is the price of vehicle 2, whose ownership is stored under kVIndex2. It needs no
    // experience, so the cash alone is enough.
    rig.store().SetInt(kTotalCash, g->v3Cash);
    rig.Click("Next");
    rig.Click("Next");
    rig.Click("Lock");
    ASSERT_TRUE(rig.Click("Yes"));
    EXPECT_EQ(rig.store().GetInt(kTotalCash, -1), 0);
    EXPECT_EQ(rig.store().GetInt(kVIndex2, 0), 1);
    EXPECT_EQ(rig.store().GetInt(kVehicleIndex, -1), 2);
    EXPECT_FALSE(rig.Shown("Lock"));
    EXPECT_EQ(g->cashText->text, "0") << "the label follows on the next frame";
    rig.Click("Select");
    EXPECT_TRUE(rig.RunUntilScene("LevelSelection"));
    EXPECT_EQ(rig.store().GetInt(kVehicleIndex, -1), 2);
}

// The first half is the control: Select on an owned vehicle does store its index. In the second
// half the same click on locked vehicle 2 must leave the 0 from entry in place; a stored 2 would
// mean the lock was ignored.
TEST(Garage, SelectOnALockedVehicleKeepsTheLastChoice) {
    MenuRig rig;
    rig.store().SetInt(kVIndex1, 1);
    rig.Load("VehicleSelection");
    rig.Click("Next");
    rig.Click("Select"); // vehicle 1, owned: chosen
    EXPECT_EQ(rig.store().GetInt(kVehicleIndex, -1), 1);

    MenuRig again;
    again.store().SetInt(kVIndex1, 1);
    again.Load("VehicleSelection");
    again.Click("Next");
    again.Click("Next"); // vehicle 2, locked
    again.Click("Select");
    EXPECT_EQ(again.store().GetInt(kVehicleIndex, -1), 0)
        << "the garage wrote 0 on entry; a locked one is not chosen";
    EXPECT_TRUE(again.RunUntilScene("LevelSelection")) << "the level selector opens all the same";
}

TEST(Garage, RewardedVideoPaysOnlyWhenWatchedToTheEnd) {
    struct Row {
        ScriptedAdMode mode;
        int cash;
        const char* why;
    } rows[] = {
        {ScriptedAdMode::Ready, 5000, "watched to the end: exactly 5000"},
        {ScriptedAdMode::Skip, 0, "skipped"},
        {ScriptedAdMode::Fail, 0, "failed"},
        {ScriptedAdMode::Never, 0, "never ready: the garage keeps waiting"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        MenuRig rig(r.mode);
        rig.Load("VehicleSelection");
        ASSERT_TRUE(rig.Click("Gift"));
        EXPECT_TRUE(rig.Shown("Gift Panel"));
        ASSERT_TRUE(rig.Click("WatchVideo"));
        EXPECT_FALSE(rig.Shown("Gift Panel"));
        // Thirty frames leave time for the video to end and the reward to be paid. A total of
        // exactly 5000 after them also shows that it is not paid twice.
        rig.Frames(30);
        EXPECT_EQ(rig.store().GetInt(kTotalCash, 0), r.cash);
        EXPECT_EQ(Garage(rig)->cashText->text, std::to_string(r.cash));
        const bool asked = r.mode != ScriptedAdMode::Never;
        EXPECT_EQ(rig.ads->Count("video.show rewardedVideo"), asked ? 1 : 0);
        if (!asked) {
            // Thirty frames have run; the bound of 25 leaves a few for the request to get under
            // way.
            EXPECT_GT(rig.ads->readyPolls, 25) << "asked again every frame";
        }
    }
}

TEST(Garage, ShowResultTable) {
    struct Row {
        ShowResult result;
        int added;
    } rows[] = {{ShowResult::Finished, 5000}, {ShowResult::Skipped, 0}, {ShowResult::Failed, 0}};
    for (const Row& r : rows) {
        ScopedPrefs prefs;
        // Starting from 250 tells adding from overwriting: a finished video must give 5250, the
        // other results leave 250.
        prefs.Store().SetInt(kTotalCash, 250);
        VehicleSelection::HandleShowResult(r.result);
        EXPECT_EQ(prefs.Store().GetInt(kTotalCash, 0), 250 + r.added);
    }
}

TEST(Garage, BackClosesAPanelFirstThenLeaves) {
    MenuRig rig;
    rig.Load("VehicleSelection");
    rig.Click("Gift");
    rig.Back();
    EXPECT_FALSE(rig.Shown("Gift Panel"));
    EXPECT_EQ(rig.e().activeSceneName(), "VehicleSelection");
    // The first Back was used up by the panel; only this one, with nothing open, leaves the
    // screen.
    rig.Back();
    EXPECT_TRUE(rig.RunUntilScene("MainMenu"));
}

TEST(Garage, PriceLabelsMatchThePriceSettings) {
    MenuRig rig;
    rig.Load("VehicleSelection");
    VehicleSelection* g = Garage(rig);
    const int price[] = {0, g->v2Cash, g->v3Cash, g->v4Cash, g->v5Cash};
    const int need[] = {0, 0, 0, g->v4Exp, g->v5Exp};
    for (int i = 1; i < 5; ++i) {
        // Only digits are kept, so separators and words in the label do not matter. Cash comes
        // first and experience follows directly: a price of 9000 with a need of 40 would give
        // 900040. A need of 0 adds nothing.
        std::string digits;
        for (char c : g->priceTexts[size_t(i)]->text)
            if (c >= '0' && c <= '9') digits += c;
        const std::string expected = std::to_string(price[i]) + (need[i] ? std::to_string(need[i]) : "");
        EXPECT_EQ(digits, expected) << g->priceTexts[size_t(i)]->text;
    }
}

TEST(Garage, EveryVehicleShowsItsFiguresFromItsTemplate) {
    MenuRig rig;
    rig.Load("VehicleSelection");
    VehicleSelection* g = Garage(rig);
    // The figure panels and the vehicles are parallel lists, so one index must lead to the same
    // vehicle in both.
    for (size_t i = 0; i < g->vSpecifcations.size(); ++i) {
        auto* panel = g->vSpecifcations[i]->GetComponent<VehicleFiguresPanel>();
        ASSERT_NE(panel, nullptr);
        EXPECT_GT(panel->specs.topSpeed, 20) << i;
        EXPECT_NE(panel->figures->text.find("Top speed"), std::string::npos) << i;
        // The search has to include inactive objects, because only the shown vehicle is active.
        EXPECT_NE(g->vehicles[i]->GetComponentInChildren<MeshRenderer>(true), nullptr) << "a showroom model";
    }
}

TEST(RotateCam, CirclesTheShownVehicleAtItsHeight) {
    MenuRig rig;
    rig.Load("VehicleSelection");
    auto* cam = rig.Find("Main Camera")->GetComponent<RotateCam>();
    Transform& t = cam->transform();
    const Vec3 car = Garage(rig)->vehicles[0]->transform().position();
    // Distance on the ground plane only, so the camera's change of height while it settles does
    // not count as a change of radius.
    auto flat = [&](Vec3 p) { return std::hypot(p.x - car.x, p.z - car.z); };
    const float r0 = flat(t.position());
    const Vec3 p0 = t.position();
    rig.Frames(300);
    EXPECT_NEAR(t.position().y, car.y + cam->height, 0.01f) << "settles at the set height";
    EXPECT_GT((t.position() - p0).magnitude(), 3) << "it moves round";
    EXPECT_NEAR(flat(t.position()), r0, 0.3f) << "the radius grows only very slowly";
    const Vec3 toCar = (car - t.position()).normalized();
    // A dot product of 0.999 allows the view to be about 2.6 degrees off the vehicle's position.
    EXPECT_GT(Dot(t.forward(), toCar), 0.999f) << "always looking at the vehicle";
}

} // namespace
