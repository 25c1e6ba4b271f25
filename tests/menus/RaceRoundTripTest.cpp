// From the main menu to the race and back to the level selector, in one process, every step a
// click on a button by name.
#include <gtest/gtest.h>

#include "menus/MenuRig.h"
#include "progress/PrefKeys.h"
#include "race/VehicleMenu.h"

using namespace fr;
using fr::test::MenuRig;

namespace {

TEST(RaceRoundTrip, MenusToTheRaceAndNextBackWithLevelTwoOpen) {
    struct Row {
        int exp;         ///< "TotalExp" when the race ends
        bool level2Open; ///< the level selector's second lock is gone
        const char* why;
    } rows[] = {
        {20, true, "level 1 finished with 20 experience opens level 2"},
        {19, false, "one short: only the level's counter goes up"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        MenuRig rig;
        rig.Load("MainMenu");
        for (const char* b :
             {"Play", "Next", "Lock", "No", "Gift", "WatchVideo", "Lock", "Yes", "Select", "1"}) {
            ASSERT_TRUE(rig.Click(b)) << b << " in " << rig.e().activeSceneName();
            rig.Frames(20);
        }
        ASSERT_TRUE(rig.RunUntilScene("Scene1", 300));
        EXPECT_EQ(rig.store().GetInt(kVehicleIndex, -1), 1) << "the coupe bought with the video's cash";
        EXPECT_EQ(rig.store().GetInt(kLevel, -1), 1);
        rig.Frames(60);
        auto* race = rig.Find("Canvas")->GetComponent<VehicleMenu>();
        ASSERT_NE(race, nullptr);
        const int bonus = race->totalCash;
        rig.store().SetInt(kTotalExp, r.exp);
        race->lapsCount = race->totalLaps + 1; // over the line on the last lap
        rig.Frames(120);
        ASSERT_TRUE(rig.Click("Next")) << "the level-complete panel's Next";
        ASSERT_TRUE(rig.RunUntilScene("LevelSelection", 600));
        rig.Frames(5);
        EXPECT_EQ(rig.e().time.timeScale, 1) << "the paused race's time scale is not carried into the menu";
        EXPECT_EQ(rig.store().GetInt(kUnlockLevel, 0), r.level2Open ? 1 : 0);
        EXPECT_EQ(!rig.Shown("Lock 2"), r.level2Open);
        EXPECT_GE(rig.store().GetInt(kTotalCash, 0), bonus) << "the race's bonus, banked";
    }
}

} // namespace
