/*
 * Exercises the application layer without a real browser or window: which links are passed on,
 * when frames pause, how back and focus loss last for one frame, and how a window size is parsed.
 * Most of this state is static and outlives a test, so two fixtures put it back afterwards. The
 * input tests change a key or flag between frames, then call Engine::Frame and read what that
 * frame made of it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/render/Application.h"
#include "platform/render/Window.h"

namespace fr {

struct LinkRow {
    const char* url;
    bool accepted;
    const char* why;
};

// Replaces the link opener with one that only records, so a test can tell what would have been
// opened. The lambda holds this fixture's address, so TearDown must remove it before the fixture
// is destroyed.
class LinkOpener : public ::testing::Test {
  protected:
    void SetUp() override {
        Application::SetLinkOpener([this](const std::string& u) {
            opened.push_back(u);
            // Reporting success means that a false from OpenURL is down to the link being refused,
            // not to the opener.
            return true;
        });
    }
    void TearDown() override { Application::SetLinkOpener(nullptr); }
    std::vector<std::string> opened;
};

// Each link is put to both IsWebLink and OpenURL, which must agree, and the recorder shows that a
// refused link never got as far as the opener.
TEST_F(LinkOpener, OnlyPlainWebLinksReachTheBrowser) {
    const LinkRow rows[] = {
        {"https://example.com", true, "plain https"},
        {"http://example.com/page?id=com.game&hl=en#top", true, "path, query and fragment"},
        {"HTTPS://Example.com/", true, "the scheme in any case"},
        {"https://example.com/a%20b", true, "percent-encoded space"},
        {"file:///etc/passwd", false, "local file"},
        {"javascript:alert(1)", false, "script"},
        {"market://details?id=x", false, "other schemes"},
        {"https://example.com/;rm -rf ~", false, "shell metacharacters and spaces"},
        {"https://example.com/$(reboot)", false, "command substitution"},
        {"https://example.com/`id`", false, "backticks"},
        {"https://example.com/a|b", false, "a pipe"},
        {"https://example.com/\"x\"", false, "quotes"},
        {"https://example.com/\nx", false, "a line break"},
        {"https://", false, "no host"},
        {"https:///etc/passwd", false, "empty host"},
        {"https:example.com", false, "no slashes"},
        {" https://example.com", false, "leading space"},
        {"", false, "empty"},
        {"https://ex\xc3\xa4mple.com", false, "non-ASCII must be encoded"},
    };
    for (const LinkRow& row : rows) {
        SCOPED_TRACE(row.why);
        // The list belongs to the fixture, so without this the count would include links from
        // earlier rows.
        opened.clear();
        EXPECT_EQ(Application::IsWebLink(row.url), row.accepted);
        EXPECT_EQ(Application::OpenURL(row.url), row.accepted);
        EXPECT_EQ(opened.size(), row.accepted ? 1u : 0u);
        // The count check above does not stop the test, so the emptiness test keeps opened[0] from
        // being read when nothing arrived. The link must arrive unchanged, capitals in the scheme
        // included.
        if (row.accepted && !opened.empty()) {
            EXPECT_EQ(opened[0], row.url);
        }
    }
}

TEST_F(LinkOpener, OverlongLinksAreRefused) {
    // 4020 characters, each of a kind accepted in a shorter link, so length is the only reason
    // left to refuse it.
    std::string u = "https://example.com/" + std::string(4000, 'a');
    EXPECT_FALSE(Application::OpenURL(u));
    EXPECT_TRUE(opened.empty());
}

// Returns the static window, frame-time and quit state to its resting values, whatever a test left
// behind or wherever it stopped.
class AppState : public ::testing::Test {
  protected:
    void TearDown() override {
        Application::SetFocused(true);
        Application::SetMinimized(false);
        Application::SetInBackground(false);
        // Comes after the window flags are restored: this call then counts as the first frame back
        // and uses up a pending cap, which would otherwise shorten a frame in a later test.
        Application::FilterFrameTime(0);
        Application::runInBackground = false;
        Application::ResetQuit();
    }
};

// Each row leaves and comes back, then offers a 12 s frame. After a real pause that is cut to
// kResumeFrameCap; after mere focus loss frames never stopped, so the 12 s pass through whole.
TEST_F(AppState, FramesStopOnlyWithNothingToShowAndTheFirstFrameBackIsCapped) {
    struct Row {
        void (*leave)();
        void (*back)();
        bool paused;
        const char* why;
    };
    const Row rows[] = {
        {[] { Application::SetFocused(false); }, [] { Application::SetFocused(true); }, false,
         "focus lost: the window still shows, frames go on at the idle rate"},
        {[] { Application::SetMinimized(true); }, [] { Application::SetMinimized(false); }, true,
         "minimised"},
        {[] { Application::SetInBackground(true); }, [] { Application::SetInBackground(false); }, true,
         "background"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The starting point each row needs: not paused and no cap pending. The return and the two
        // filter calls at the end of the row before provide it.
        EXPECT_FALSE(Application::isPaused());
        EXPECT_DOUBLE_EQ(Application::FilterFrameTime(0.016), 0.016);
        row.leave();
        EXPECT_EQ(Application::isPaused(), row.paused);
        row.back();
        EXPECT_FALSE(Application::isPaused());
        EXPECT_DOUBLE_EQ(Application::FilterFrameTime(12.0), row.paused ? Application::kResumeFrameCap : 12.0)
            << "time away not replayed";
        EXPECT_DOUBLE_EQ(Application::FilterFrameTime(0.5), 0.5) << "only the first frame is capped";
    }
}

// The press is made between two frames, shows after the next one, and is gone after the one
// following although the key is still down. The row called by code has nothing to hold, so its
// release does nothing.
TEST_F(AppState, TheBackButtonHoldsForTheFrameItWasPressedIn) {
    struct Row {
        void (*press)(InputSystem&);
        void (*release)(InputSystem&);
        const char* why;
    };
    const Row rows[] = {
        {[](InputSystem& in) { in.SetKey(Key::Escape, true); },
         [](InputSystem& in) { in.SetKey(Key::Escape, false); }, "Escape"},
        {[](InputSystem& in) { in.SetKey(Key::Back, true); },
         [](InputSystem& in) { in.SetKey(Key::Back, false); }, "the phone's back key"},
        {[](InputSystem& in) { in.SetControllerButton(ControllerButton::Back, true); },
         [](InputSystem& in) { in.SetControllerButton(ControllerButton::Back, false); },
         "a controller's Back"},
        {[](InputSystem& in) { in.SetControllerButton(ControllerButton::Start, true); },
         [](InputSystem& in) { in.SetControllerButton(ControllerButton::Start, false); },
         "a controller's Start"},
        {[](InputSystem&) { Application::PressBack(); }, [](InputSystem&) {}, "called by code"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Engine e;
        InputSystem& in = e.GetSystem<InputSystem>();
        // One frame with no input first, to show that a new engine does not start with the button
        // pressed.
        e.Frame(0.02);
        EXPECT_FALSE(Application::backButtonPressed());
        row.press(in);
        e.Frame(0.02);
        EXPECT_TRUE(Application::backButtonPressed());
        e.Frame(0.02);
        EXPECT_FALSE(Application::backButtonPressed()) << "held is not pressed again";
        row.release(in);
        e.Frame(0.02);
        EXPECT_FALSE(Application::backButtonPressed());
    }
    // The last engine went out of scope with the loop, and the static query must still answer
    // without one.
    EXPECT_FALSE(Application::backButtonPressed()) << "no engine, no back button";
}

TEST_F(AppState, GoingAwayIsHeardForOneFrameAndReleasesWhatWasHeld) {
    struct Row {
        void (*leave)();
        const char* why;
    };
    const Row rows[] = {
        {[] { Application::SetFocused(false); }, "focus lost"},
        {[] { Application::SetMinimized(true); }, "minimised"},
        {[] { Application::SetInBackground(true); }, "sent to the background"},
        {[] {
             // Both changes fall before the same frame, so they must be heard together: focusLost
             // is true after that frame and false after the next.
             Application::SetFocused(false);
             Application::SetMinimized(true);
         },
         "focus lost, then minimised: one going away"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Engine e;
        InputSystem& in = e.GetSystem<InputSystem>();
        // Held down before leaving and never released by the test, so the later false can only
        // come from going away.
        in.SetKey(Key::UpArrow, true);
        e.Frame(0.02);
        EXPECT_FALSE(Application::focusLost());
        EXPECT_TRUE(in.GetKey(Key::UpArrow));
        row.leave();
        e.Frame(0.02);
        EXPECT_TRUE(Application::focusLost());
        EXPECT_FALSE(in.GetKey(Key::UpArrow)) << "a key held while away never sends its release";
        e.Frame(0.02);
        EXPECT_FALSE(Application::focusLost()) << "heard once";
        // All three flags are restored whichever way the row left. They are static, so a new
        // engine alone would not clear them for the next row.
        Application::SetFocused(true);
        Application::SetMinimized(false);
        Application::SetInBackground(false);
        e.Frame(0.02);
        EXPECT_FALSE(Application::focusLost()) << "coming back is no going away";
    }
}

// Quit only raises a request that stays up until ResetQuit; the code after the call goes on
// running.
TEST_F(AppState, QuitIsRequestedUntilReset) {
    EXPECT_FALSE(Application::quitRequested());
    Application::Quit();
    EXPECT_TRUE(Application::quitRequested());
    Application::ResetQuit();
    EXPECT_FALSE(Application::quitRequested());
}

TEST(Screen, OrientationIsStoredAndLoggedOnDesktop) {
    // Two different values are set in turn, so a fixed default could not pass both checks.
    Screen::SetOrientation(ScreenOrientation::Portrait);
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::Portrait);
    Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::LandscapeLeft);
}

// The whole text has to fit the form: 1280x720x3 begins with a valid size and is still refused, as
// is a number broken by a letter.
TEST(WindowSize, ParsesWidthByHeight) {
    struct Row {
        const char* text;
        bool ok;
        int w, h;
        const char* why;
    };
    const Row rows[] = {
        {"1280x720", true, 1280, 720, "usual"},       {"720X1600", true, 720, 1600, "capital X"},
        {"1280", false, 0, 0, "no height"},           {"x720", false, 0, 0, "no width"},
        {"0x720", false, 0, 0, "zero width"},         {"-5x720", false, 0, 0, "negative"},
        {"1280x720x3", false, 0, 0, "trailing text"}, {"99999x720", false, 0, 0, "too wide"},
        {"12a0x720", false, 0, 0, "not a number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // No accepted row gives -1, so a width written before the text was refused would show up
        // below.
        int w = -1, h = -1;
        EXPECT_EQ(ParseWindowSize(row.text, w, h), row.ok);
        if (row.ok) {
            EXPECT_EQ(w, row.w);
            EXPECT_EQ(h, row.h);
        } else {
            EXPECT_EQ(w, -1) << "left untouched";
        }
    }
}

} // namespace fr
