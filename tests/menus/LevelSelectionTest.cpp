/*
 * Runs the main menu and the level selection scenes in a fresh engine for each case and checks
 * what their buttons do. The tables call the handlers directly with exact names, including ones
 * that no button should answer to, while other tests click widgets or press back and so cover the
 * wiring too. Results are read from the active scene, the shown panels, the stored preferences and
 * the quit request. The link opener is global, so tests that replace it put it back before their
 * captured variables go out of scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/LevelSelection.h"
#include "menus/MenuRig.h"
#include "platform/ui/Button.h"
#include "progress/PrefKeys.h"

using namespace fr;
using fr::test::MenuRig;

namespace {

// Both scenes carry the same component on their Canvas, so this serves the main menu and the level
// selection alike.
LevelSelection* Menu(MenuRig& rig) { return rig.Find("Canvas")->GetComponent<LevelSelection>(); }

TEST(MainMenu, HandlerTableActsOnExactNamesAndAlwaysClicks) {
    struct Row {
        std::string name;
        const char* scene; ///< where the run is a second later
        bool exitPanel, quit, linkOpened;
        const char* why;
    } rows[] = {
        {"Play", "VehicleSelection", false, false, false, "opens the garage"},
        {"Share", "MainMenu", false, false, false, "only the click"},
        {"More", "MainMenu", false, false, true, "opens the scene's link"},
        {"Exit", "MainMenu", true, false, false, "asks first"},
        {"Yes", "MainMenu", false, true, false, "quits"},
        {"No", "MainMenu", false, false, false, "closes the question"},
        {"play", "MainMenu", false, false, false, "names are case-sensitive"},
        {"", "MainMenu", false, false, false, "an empty name"},
        {"Garage", "MainMenu", false, false, false, "an unknown name"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        MenuRig rig;
        std::vector<std::string> opened;
        // Records the link instead of opening a browser, and reports success to the caller.
        Application::SetLinkOpener([&](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        rig.Load("MainMenu");
        AudioSource* click = fr::test::ClickSource(rig.e());
        ASSERT_NE(click, nullptr);
        // Silenced first, so that a playing source afterwards can only come from the press.
        click->Stop();
        Menu(rig)->MainMenuButtonEvents(r.name);
        EXPECT_TRUE(click->isPlaying()) << "every press clicks";
        // Sixty frames are one second, which gives Play time to switch scenes and shows that the
        // other names stay where they are.
        rig.Frames(60);
        EXPECT_EQ(rig.e().activeSceneName(), r.scene);
        // The panel belongs to the main menu, so it is not looked for once Play has left that
        // scene.
        if (rig.e().activeSceneName() == "MainMenu") {
            EXPECT_EQ(rig.Shown("Exit Panel"), r.exitPanel);
        }
        EXPECT_EQ(Application::quitRequested(), r.quit);
        EXPECT_EQ(!opened.empty(), r.linkOpened);
        Application::SetLinkOpener(nullptr);
    }
}

TEST(MainMenu, MoreOpensOnlyWebLinks) {
    struct Row {
        const char* link;
        bool opened;
        const char* why;
    } rows[] = {
        {"https://example.com/fuel-rush", true, "https"},
        {"http://example.com/", true, "http"},
        {"file:///etc/passwd", false, "a local file"},
        {"javascript:alert(1)", false, "script"},
        {"https://example.com/a b", false, "a space could split a command"},
        {"", false, "no link set"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        MenuRig rig;
        int opened = 0;
        // The comma expression counts the call and then returns true.
        Application::SetLinkOpener([&](const std::string&) { return ++opened, true; });
        rig.Load("MainMenu");
        // Replaces the link after loading, so that the row's value is the one the button uses.
        Menu(rig)->moreLink = r.link;
        rig.Click("More");
        // Exactly one opening is expected for a web link, so opening it twice from one press would
        // fail as well.
        EXPECT_EQ(opened == 1, r.opened);
        Application::SetLinkOpener(nullptr);
    }
}

TEST(MainMenu, FreshInstallIsMutedAndTheSoundControlsSwitchEverySource) {
    MenuRig rig;
    rig.Load("MainMenu");
    EXPECT_FALSE(rig.Shown("Sound On"));
    EXPECT_TRUE(rig.Shown("Sound Off"));
    for (AudioSource* s : rig.e().FindObjectsOfType<AudioSource>()) EXPECT_TRUE(s->mute) << s->name();

    // The sign shows the present state and clicking it switches to the other, so "Sound Off" turns
    // the sound on and stores 1, and "Sound On" stores 0.
    ASSERT_TRUE(rig.Click("Sound Off")) << "the shown sign is the control";
    EXPECT_EQ(rig.store().GetInt(kSound, -1), 1);
    EXPECT_TRUE(rig.Shown("Sound On"));
    // A source made after start is covered by the next frame's search.
    auto* late = rig.e().CreateObject("Late Source")->AddComponent<AudioSource>();
    // Starts muted at volume 0, so the next frame has to change both values for the checks below
    // to pass.
    late->mute = true;
    late->volume = 0;
    rig.Frames(1);
    for (AudioSource* s : rig.e().FindObjectsOfType<AudioSource>()) {
        EXPECT_FALSE(s->mute) << s->name();
        EXPECT_EQ(s->volume, 1) << s->name();
    }
    ASSERT_TRUE(rig.Click("Sound On"));
    EXPECT_EQ(rig.store().GetInt(kSound, -1), 0);
    // Click runs a frame after the press, so the late source has already been reached by the
    // switch to mute.
    EXPECT_TRUE(late->mute);
}

TEST(MainMenu, BackAsksToLeaveAndBackAgainStays) {
    MenuRig rig;
    rig.Load("MainMenu");
    rig.Back();
    EXPECT_TRUE(rig.Shown("Exit Panel"));
    // The second press only closes the question. Leaving takes an explicit Yes, as the last two
    // clicks show.
    rig.Back();
    EXPECT_FALSE(rig.Shown("Exit Panel"));
    EXPECT_FALSE(Application::quitRequested());
    rig.Click("Exit");
    rig.Click("Yes");
    EXPECT_TRUE(Application::quitRequested());
}

TEST(LevelSelector, HandlerTableStoresTheLevelAndLoadsTheRace) {
    struct Row {
        std::string name;
        int level;        ///< stored "Level" afterwards (-1: untouched)
        const char* load; ///< the scene asked for, or "" for none
        const char* why;
    } rows[] = {
        {"1", 1, "Scene1", "level 1"},
        {"2", 2, "Scene1", "level 2: the handler does not consult the locks"},
        {"3", 3, "Scene1", "level 3"},
        {"Back", -1, "VehicleSelection", "back to the garage"},
        {"4", -1, "", "no fourth level"},
        {"back", -1, "", "case-sensitive"},
        {"", -1, "", "empty name"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        MenuRig rig;
        rig.Load("LevelSelection");
        AudioSource* click = fr::test::ClickSource(rig.e());
        click->Stop();
        // Called without running a frame, so the click, the stored level and the loading panel
        // below must all come from the handler itself.
        Menu(rig)->ButtonEvents(r.name);
        EXPECT_TRUE(click->isPlaying());
        // The store is empty at the start, so -1 comes back when the handler has written nothing.
        EXPECT_EQ(rig.store().GetInt(kLevel, -1), r.level);
        EXPECT_EQ(rig.Shown("Loading"), *r.load != 0) << "the loading panel comes with every load";
        rig.Frames(10);
        const std::string now = rig.e().activeSceneName();
        // An empty name means that no load was asked for, and ten frames later the scene must
        // still be the same.
        if (*r.load == 0) {
            EXPECT_EQ(now, "LevelSelection");
        } else {
            // Until the race scene is built, its load is asked for and refused by name.
            const bool asked = now == r.load || rig.e().lastLoadError().find(r.load) != std::string::npos;
            EXPECT_TRUE(asked) << now << " / " << rig.e().lastLoadError();
        }
    }
}

// A lock is hidden when its index, counted from 0, is not above the stored number. A value of 1
// hides indexes 0 and 1, which are "Lock 1" and "Lock 2", and -1 hides none.
TEST(LevelSelector, UnlockLevelHidesLocksFromTheFirst) {
    struct Row {
        int unlock;
        std::vector<bool> lockShown;
        const char* why;
    } rows[] = {
        {0, {false, true, true}, "fresh install: level 1 only"},
        {1, {false, false, true}, "levels 1 and 2"},
        {2, {false, false, false}, "all three"},
        {7, {false, false, false}, "beyond the last lock: all, and nothing more"},
        {-1, {true, true, true}, "a damaged negative value hides none"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        MenuRig rig;
        // Stored before the scene loads, because the menu takes the number over as it starts.
        rig.store().SetInt(kUnlockLevel, r.unlock);
        rig.Load("LevelSelection");
        // The number is kept as stored, even 7 or -1, so code that uses it has to cope with values
        // outside the list of locks.
        EXPECT_EQ(Menu(rig)->UnlockLevelNum, r.unlock);
        for (int i = 0; i < 3; ++i) {
            const std::string lock = "Lock " + std::to_string(i + 1);
            EXPECT_EQ(rig.Shown(lock), r.lockShown[size_t(i)]) << lock;
            // A locked level takes no press from focus either.
            Button* b = rig.Named(std::to_string(i + 1))->GetComponent<Button>();
            EXPECT_EQ(b->interactable, !r.lockShown[size_t(i)]) << lock;
        }
    }
}

TEST(LevelSelector, BackButtonGoesBackToTheGarage) {
    MenuRig rig;
    rig.Load("LevelSelection");
    rig.Back();
    EXPECT_TRUE(rig.RunUntilScene("VehicleSelection"));
}

TEST(Menus, StartAtNormalSpeedWhenEnteredFromAPausedRace) {
    // A finished race leaves the time scale at 0; without this the level panel would never glide
    // and the loading wait would never end.
    for (const char* scene : {"MainMenu", "LevelSelection", "VehicleSelection"}) {
        SCOPED_TRACE(scene);
        MenuRig rig;
        // Frozen before the load, so the 1 read afterwards must have been set by the scene that
        // was entered.
        rig.e().time.timeScale = 0;
        rig.Load(scene);
        EXPECT_EQ(rig.e().time.timeScale, 1);
    }
}

TEST(LevelSelector, SceneLoadCompletesEvenWhileTheLoadingWaitIsFrozen) {
    MenuRig rig;
    rig.Load("LevelSelection");
    Menu(rig)->ButtonEvents("Back");
    // Frozen only after the load was asked for. RunUntilScene allows 30 frames, half a second, so
    // the switch cannot be waiting for the 3 s to pass.
    rig.e().time.timeScale = 0; // the 3 s wait stands still; the switch comes anyway
    EXPECT_TRUE(rig.RunUntilScene("VehicleSelection"));
}

} // namespace
