/*
 * Runs the ad dispatcher and the two ad holders against a scripted ad service that records each
 * call as text, then compares what was recorded. The rig owns the engine and that record. Most
 * tests load a scene, which makes the holders and the dispatcher act, and then count matching
 * calls or take the calls made since a remembered position. The build index test writes its own
 * small scene files, because there the file name alone must decide what the dispatcher does.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ads/AdmobBanner.h"
#include "ads/AdsController.h"
#include "ads/Interstitial.h"
#include "menus/MenuRig.h"

using namespace fr;
using fr::test::MenuRig;

namespace {

// Scene files named after build scenes, holding only the ad objects: the build index comes from the name.
struct AdScenes {
    // Owned by this object: made in the constructor and removed with everything in it by the
    // destructor, so a path from Write is good only while the object lives.
    std::filesystem::path dir;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    AdScenes() {
        dir = std::filesystem::temp_directory_path() / ("fr_ads_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~AdScenes() { std::filesystem::remove_all(dir); }
    // With `controller` false the scene has only the two holders and nothing dispatches on load;
    // with true it gains the "Ads" object. Writing the same name again replaces the file.
    std::string Write(const std::string& name, bool controller) {
        const std::string path = (dir / (name + ".json")).string();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before its path is returned.
        std::ofstream(path)
            << R"({"format": 1, "objects": [
            {"id": "i", "name": "Interstitial", "components": [{"type": "Interstitial"}]},
            {"id": "b", "name": "AdmobBanner", "components": [{"type": "AdmobBanner"}]})"
            << (controller ? R"(, {"id": "a", "name": "Ads", "components": [{"type": "AdsController"}]})"
                           : "")
            << "]}";
        return path;
    }
};

// Takes the calls from index `from` to the end, in the order they were made; with 5 recorded and
// `from` 3 it returns the last two. It is empty when nothing was added.
std::vector<std::string> CallsSince(const ScriptedAds& ads, size_t from) {
    std::vector<std::string> out;
    for (size_t i = from; i < ads.calls.size(); ++i) out.push_back(ads.calls[i].what);
    return out;
}

// The lists are compared whole, so order and number count too: the interstitial loaded earlier is
// shown first, and only then is its replacement created and loaded.
TEST(AdsController, ActsByTheLoadedScenesBuildIndex) {
    const std::string show = "interstitial.show house-interstitial: shown";
    const std::string make = "interstitial.create house-interstitial";
    const std::string load = "interstitial.load house-interstitial: loaded";
    struct Row {
        const char* scene;
        std::vector<std::string> calls;
        const char* why;
    } rows[] = {
        {"MainMenu", {"banner.show house-banner"}, "0: the banner"},
        {"VehicleSelection",
         {show, make, load, "banner.hide house-banner"},
         "1: an interstitial, banner hidden"},
        {"LevelSelection", {show, make, load}, "2: an interstitial; the banner keeps its state"},
        {"Scene1", {"banner.hide house-banner"}, "3: the race hides the banner"},
        {"ProvingGround", {}, "4 and above: nothing"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        MenuRig rig;
        AdScenes files;
        // The holders are made in a scene outside the build list, so only the dispatcher acts below.
        ASSERT_TRUE(rig.e().LoadSceneNow(files.Write("AdHolders", false)));
        // The frame lets the holders make their opening requests now, so those calls fall before
        // `before` and stay out of the comparison.
        rig.Frames(1);
        const size_t before = rig.ads->calls.size();
        // This file brings a second pair of holders along with the dispatcher; the expected lists
        // leave no room for calls from that pair.
        ASSERT_TRUE(rig.e().LoadSceneNow(files.Write(r.scene, true)));
        rig.Frames(1);
        EXPECT_EQ(rig.e().activeSceneBuildIndex(), rig.e().BuildIndexOf(r.scene));
        EXPECT_EQ(CallsSince(*rig.ads, before), r.calls);
    }
}

// The pointers are taken before the second load and compared after it, which tells a surviving
// holder from a new one under the same name.
TEST(AdsController, FirstSceneLoadedTwiceKeepsOneHolderOfEach) {
    MenuRig rig;
    rig.Load("MainMenu");
    GameObject* banner = rig.Find("AdmobBanner");
    GameObject* inter = rig.Find("Interstitial");
    rig.Load("MainMenu");
    rig.Frames(1);
    int banners = 0, inters = 0;
    // Counted by component over all objects, since a lookup by name gives one object and would not
    // reveal a second holder.
    for (GameObject* o : rig.e().objects()) {
        banners += o->GetComponent<AdmobBanner>() ? 1 : 0;
        inters += o->GetComponent<Interstitial>() ? 1 : 0;
    }
    EXPECT_EQ(banners, 1);
    EXPECT_EQ(inters, 1);
    EXPECT_EQ(rig.Find("AdmobBanner"), banner) << "the first holder is the one kept";
    EXPECT_EQ(rig.Find("Interstitial"), inter);
    EXPECT_EQ(rig.ads->Count("banner.create"), 1) << "never recreated";
    EXPECT_EQ(rig.ads->Count("banner.load"), 1) << "never reloaded";
    auto* ads = rig.Find("Ads")->GetComponent<AdsController>();
    EXPECT_EQ(ads->banner.get(), banner->GetComponent<AdmobBanner>()) << "the dispatcher finds the survivor";
}

TEST(AdsController, EveryShowAttemptRequestsAFreshInterstitial) {
    struct Row {
        ScriptedAdMode mode;
        int shown;
        const char* why;
    } rows[] = {
        {ScriptedAdMode::Ready, 2, "each fresh request has loaded by the next attempt"},
        {ScriptedAdMode::Fail, 0, "nothing loads: nothing is shown, and requests go on"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        MenuRig rig(r.mode);
        rig.Load("MainMenu");
        auto* ads = rig.Find("Ads")->GetComponent<AdsController>();
        // Loading the menu already creates an interstitial, so the count from here is subtracted
        // below and leaves just the two requests made by the two attempts.
        const int created = rig.ads->Count("interstitial.create");
        ads->showAdmobInter();
        ads->showAdmobInter();
        EXPECT_EQ(rig.ads->Count("interstitial.show house-interstitial: shown"), r.shown);
        EXPECT_EQ(rig.ads->Count("interstitial.create") - created, 2);
    }
}

TEST(AdsController, GarageAndLevelSelectorShowTheHoldersInterstitialOnEntry) {
    // Entered first (holders made here), the holder itself shows at index 1 and 2, without a new request.
    for (const char* scene : {"VehicleSelection", "LevelSelection"}) {
        SCOPED_TRACE(scene);
        MenuRig rig;
        rig.Load(scene);
        // At least one, whatever its outcome: the test asks that entry makes a show attempt, not
        // how many follow.
        EXPECT_GE(rig.ads->Count("interstitial.show"), 1);
    }
}

TEST(AdsController, VideoAdShowsOnlyWhenReadyAndNeverWaits) {
    for (auto [mode, shown] : {std::pair{ScriptedAdMode::Ready, 1}, std::pair{ScriptedAdMode::Never, 0}}) {
        MenuRig rig(mode);
        rig.Load("MainMenu");
        rig.Find("Ads")->GetComponent<AdsController>()->ShowVideoAd();
        EXPECT_EQ(rig.ads->Count("video.show video"), shown);
        // No routine may be left running after the call: an ad that is not ready is skipped, not
        // waited for.
        EXPECT_EQ(rig.e().routineCount(), 0u);
    }
}

} // namespace
