/*
 * Exercises the ad services through the static VideoAds and BannerAds entry points, with a
 * scripted service, a house service or none behind them. Whatever is installed is shared by the
 * whole process, so the tests that touch it hold a ClearAds, which takes it out again at the end.
 * Scripted ads answer during the call itself. House ads need engine frames to pass, because
 * loading, skipping and closing take time there. One test is apart from this: it writes settings
 * to a temporary file and checks what is read and what is refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ads/AdServices.h"
#include "platform/ads/AdSettings.h"
#include "platform/ads/BannerAds.h"
#include "platform/ads/HouseAds.h"
#include "platform/ads/ScriptedAds.h"
#include "platform/ads/VideoAds.h"
#include "platform/core/Engine.h"
#include "platform/ui/UiSystem.h"

using namespace fr;

namespace {

// Takes both services out when the scope ends, also when an ASSERT leaves the test early, so the
// next test does not inherit them. It is declared first where it is used, hence destroyed last,
// after the ads and engines that may still use a service.
struct ClearAds {
    ~ClearAds() {
        VideoAds::SetService(nullptr);
        BannerAds::SetService(nullptr);
    }
};

TEST(ScriptedAds, EachModeAnswersAsItsNameSays) {
    struct Row {
        const char* name;
        bool bannerLoads, interstitialLoads, videoReady;
        ShowResult result;
    } rows[] = {
        {"ready", true, true, true, ShowResult::Finished},
        {"never", false, false, false, ShowResult::Failed},
        {"skip", true, true, true, ShowResult::Skipped},
        {"fail", false, false, true, ShowResult::Failed},
    };
    ClearAds clear;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto mode = ParseScriptedAdMode(r.name);
        ASSERT_TRUE(mode);
        auto ads = ScriptedAds::Install(*mode);
        auto banner = BannerAds::CreateBanner("b", AdSize::Banner(), AdPosition::Top);
        banner->LoadAd({});
        auto inter = BannerAds::CreateInterstitial("i");
        inter->LoadAd({});
        // Expecting exactly 1 for both "ready" and "skip" needs a log that starts empty with each
        // Install; one kept across rows would reach 2 at "skip".
        EXPECT_EQ(ads->Count("banner.load b: loaded"), r.bannerLoads ? 1 : 0);
        EXPECT_EQ(inter->IsLoaded(), r.interstitialLoads);
        EXPECT_EQ(VideoAds::IsReady(), r.videoReady);
        // Stays empty unless the callback runs, which tells "never answered" from any real result.
        // The callback refers to this local, and the ASSERT right after Show wants the answer
        // without a frame in between.
        std::optional<ShowResult> got;
        VideoAds::Show("rewardedVideo", [&](ShowResult res) { got = res; });
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, r.result);
        // In the "never" and "fail" rows nothing was loaded, so there this checks that showing an
        // unloaded interstitial does not make it count as loaded.
        inter->Show();
        EXPECT_FALSE(inter->IsLoaded()) << "an interstitial is shown once";
    }
    EXPECT_FALSE(ParseScriptedAdMode("Ready")) << "exact names only";
    EXPECT_FALSE(ParseScriptedAdMode(""));
}

TEST(ScriptedAds, EveryCallIsKeptWithItsTimeAndScene) {
    ClearAds clear;
    auto ads = ScriptedAds::Install(ScriptedAdMode::Ready);
    Engine e;
    // 30 frames of 1/60 s bring the engine to 0.5 s, the time expected on the recorded call below.
    for (int i = 0; i < 30; ++i) e.Frame(1.0 / 60);
    VideoAds::Initialize("game", false);
    VideoAds::Show();
    ASSERT_EQ(ads->calls.size(), 2u);
    EXPECT_EQ(ads->calls[0].what, "video.initialize game");
    EXPECT_EQ(ads->calls[1].what, "video.show video: finished");
    EXPECT_NEAR(ads->calls[1].time, 0.5, 1e-6);
}

TEST(AdServices, NoServiceMeansNoAdsAndAFailedResult) {
    ClearAds clear;
    VideoAds::SetService(nullptr);
    BannerAds::SetService(nullptr);
    auto inter = BannerAds::CreateInterstitial("i");
    inter->LoadAd({});
    EXPECT_FALSE(inter->IsLoaded());
    EXPECT_FALSE(VideoAds::IsReady());
    std::optional<ShowResult> got;
    VideoAds::Show("rewardedVideo", [&](ShowResult r) { got = r; });
    // An empty optional is unequal to any result, so this fails cleanly if the callback never ran
    // and needs no ASSERT before it.
    EXPECT_EQ(got, ShowResult::Failed) << "a caller waiting on a result is not left hanging";
}

TEST(AdServices, ModesByName) {
    ClearAds clear;
    for (const char* m : {"house", "ready", "never", "skip", "fail"}) EXPECT_TRUE(IsAdMode(m)) << m;
    EXPECT_FALSE(IsAdMode("House"));
    EXPECT_FALSE(InstallAdServices("loud", false));
    ASSERT_TRUE(InstallAdServices("", true));
    EXPECT_FALSE(VideoAds::IsReady()) << "headless runs default to no ads";
}

TEST(AdSettings, FileValuesAndRefusals) {
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's file.
    const auto path =
        std::filesystem::temp_directory_path() / ("fr_ads_" + std::to_string(::getpid()) + ".json");
    struct Row {
        const char* text;
        bool ok;
        const char* errorPiece;
    } rows[] = {
        {R"({"bannerViewID": "b1", "gameId": "g1", "house": {"loadSeconds": 0.5, "failChance": 0}})", true,
         ""},
        {R"({"gameId": ""})", false, "/gameId"},
        {R"({"testMode": "yes"})", false, "/testMode"},
        {R"({"house": {"failChance": 2}})", false, "/house/failChance"},
        {R"([1, 2])", false, "not a JSON object"},
    };
    for (const Row& r : rows) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // Load opens it. Opening also truncates what the row before wrote.
        std::ofstream(path) << r.text;
        // Fresh for each row, so a key missing from the text can show only its default, not a
        // value from an earlier row.
        AdSettings s;
        std::string err;
        EXPECT_EQ(AdSettings::Load(path.string(), s, &err), r.ok) << r.text;
        EXPECT_NE(err.find(r.errorPiece), std::string::npos) << err;
        if (r.ok) {
            EXPECT_EQ(s.bannerViewID, "b1");
            EXPECT_EQ(s.gameId, "g1");
            EXPECT_EQ(s.interstitialID, "house-interstitial") << "keys left out keep their defaults";
            EXPECT_EQ(s.houseLoadSeconds, 0.5f);
        }
    }
    std::filesystem::remove(path);
    EXPECT_FALSE(AdSettings::Get().gameId.empty()) << "the project file reads";
}

// House ads run in real (unscaled) time in the game window.
struct HouseRig {
    // Member order matters: the service is installed before the engine is built, and on the way
    // out the engine goes first and ClearAds last.
    ClearAds clear;
    std::shared_ptr<HouseAdState> state = HouseAds::Install();
    Engine e;
    HouseRig() {
        // A one-second load that cannot fail by chance makes the waits in the tests exact: 1.1 s
        // is enough, 0.5 s is not.
        state->loadSeconds = 1;
        state->failChance = 0;
    }
    void Seconds(double s) {
        // Adding 0.5 rounds to the nearest whole frame, so a product just under an integer does
        // not lose one: 1.1 s is 66 frames, 4.7 s is 282.
        for (int i = 0; i < int(s * 60 + 0.5); ++i) e.Frame(1.0 / 60);
    }
    bool Shown(const char* name) {
        // An object that exists but is inactive, itself or through a parent, does not count as
        // shown.
        for (GameObject* o : e.objects())
            if (o->name == name && o->activeInHierarchy()) return true;
        return false;
    }
};

TEST(HouseAds, VideoIsReadyAfterItsLoadAndReportsWhatThePlayerDid) {
    struct Row {
        double skipAt; ///< seconds into the video the player presses "Skip"; < 0 watches it all
        ShowResult result;
        const char* why;
    } rows[] = {
        {-1, ShowResult::Finished, "watched for five seconds"},
        {1.5, ShowResult::Skipped, "skipped from the second second"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        HouseRig rig;
        VideoAds::Initialize("g", false);
        EXPECT_FALSE(VideoAds::IsReady()) << "still loading";
        rig.Seconds(1.1);
        ASSERT_TRUE(VideoAds::IsReady());
        std::optional<ShowResult> got;
        rig.e.time.timeScale = 0; // a paused race: the video runs on real time
        VideoAds::Show("rewardedVideo", [&](ShowResult res) { got = res; });
        rig.Seconds(0.5);
        EXPECT_TRUE(rig.Shown("House Ad"));
        EXPECT_FALSE(rig.Shown("Skip Ad")) << "no skip in the first second";
        if (r.skipAt > 0) {
            // Half a second has already run, so the 1.5 s row waits one more second before it
            // looks for the button.
            rig.Seconds(r.skipAt - 0.5);
            ASSERT_TRUE(rig.Shown("Skip Ad"));
            ASSERT_TRUE(rig.e.GetSystem<UiSystem>().ClickOn("Skip Ad"));
            // Six frames for the click to take effect before the result is read.
            rig.Seconds(0.1);
        } else {
            // 0.5 + 4.7 = 5.2 s, just past the five seconds of the video.
            rig.Seconds(4.7);
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, r.result);
        EXPECT_FALSE(rig.Shown("House Ad"));
        EXPECT_FALSE(VideoAds::IsReady()) << "the next video loads first";
    }
}

TEST(HouseAds, InterstitialClosesAfterTwoSecondsAndBannerShowsOnceLoaded) {
    HouseRig rig;
    auto banner = BannerAds::CreateBanner("b", AdSize::Banner(), AdPosition::Top);
    banner->LoadAd({});
    // Show comes before the load is done; the request has to be remembered, as nothing calls Show
    // again before the banner is expected at 1.2 s.
    banner->Show();
    rig.Seconds(0.5);
    EXPECT_FALSE(rig.Shown("House Banner")) << "not loaded yet";
    rig.Seconds(0.7);
    EXPECT_TRUE(rig.Shown("House Banner"));

    auto inter = BannerAds::CreateInterstitial("i");
    inter->LoadAd({});
    EXPECT_FALSE(inter->IsLoaded());
    rig.Seconds(1.1);
    ASSERT_TRUE(inter->IsLoaded());
    inter->Show();
    rig.Seconds(1);
    EXPECT_TRUE(rig.Shown("House Ad"));
    EXPECT_FALSE(rig.Shown("Close Ad")) << "no close in the first two seconds";
    // 2.1 s since Show, just past the two seconds without a close button.
    rig.Seconds(1.1);
    ASSERT_TRUE(rig.e.GetSystem<UiSystem>().ClickOn("Close Ad"));
    rig.Seconds(0.1);
    EXPECT_FALSE(rig.Shown("House Ad"));
    banner->Hide();
    rig.Seconds(0.1);
    EXPECT_FALSE(rig.Shown("House Banner"));
}

TEST(HouseAds, AFailedLoadLeavesTheAdNotReady) {
    HouseRig rig;
    rig.state->failChance = 1;
    VideoAds::Initialize("g", false);
    auto inter = BannerAds::CreateInterstitial("i");
    inter->LoadAd({});
    // Three times the load time, so "not ready" means the load failed and not that it is still
    // under way.
    rig.Seconds(3);
    EXPECT_FALSE(VideoAds::IsReady());
    EXPECT_FALSE(inter->IsLoaded());
}

} // namespace
