// The engine side of playing in a window: keys reach the interface and the back button, the game
// hears of focus loss while frames go on, F11 and Alt+Enter switch fullscreen. On the offscreen
// driver through an input script, and on an X desktop through real key presses.
#include "WindowedGame.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace fr::test;

namespace {

class WindowedPlay : public WindowedGame {
  protected:
    /// Where `line` first stands in the log, or -1.
    int IndexOf(const std::vector<std::string>& log, const std::string& line, int after = -1) const {
        for (int i = after + 1; i < int(log.size()); ++i)
            if (log[size_t(i)] == line) return i;
        return -1;
    }
    /// How many lines of the game's output begin with `text`.
    int Count(const std::string& text) const {
        std::istringstream out(output());
        int n = 0;
        for (std::string line; std::getline(out, line);) n += line.rfind(text, 0) == 0;
        return n;
    }
    /// Waits until `Count(text)` reaches `n`; whether it did within `seconds`.
    bool WaitForCount(const std::string& text, int n, double seconds) const {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (Count(text) < n) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

TEST_F(WindowedPlay, ScriptedKeysAndFocusLossOnTheOffscreenDriver) {
    const std::string script = (dir / "play.json").string();
    std::ofstream(script) << R"({"events": [
        {"time": 0.2, "keyDown": "tab"}, {"time": 0.25, "keyUp": "tab"},
        {"time": 0.3, "keyDown": "tab"}, {"time": 0.35, "keyUp": "tab"},
        {"time": 0.4, "keyDown": "return"}, {"time": 0.45, "keyUp": "return"},
        {"time": 0.5, "keyDown": "escape"}, {"time": 0.55, "keyUp": "escape"},
        {"time": 1.0, "window": "focus lost"},
        {"time": 1.2, "keyDown": "return"}, {"time": 1.25, "keyUp": "return"},
        {"time": 2.0, "window": "focus gained"},
        {"time": 2.5, "window": "close"}
    ]})";
    pid_t game = Start(kOffscreenWindowEnv, {"--scene", "UiSandbox", "--input", script});
    ExpectCleanEnd(WaitChild(game, kRunLimitSeconds));
    const std::vector<std::string> log = LogLines();
    const int first = IndexOf(log, "button Pause"), second = IndexOf(log, "button Play");
    EXPECT_EQ(first, -1) << "the first Tab shows the focus on Pause; the second moves it to Play";
    EXPECT_GE(second, 0) << "Enter pressed the focused button";
    EXPECT_GT(IndexOf(log, "back pressed"), second) << "Escape is the back button";
    const int lost = IndexOf(log, "focus lost"), gained = IndexOf(log, "focus gained");
    ASSERT_GT(lost, second);
    const int again = IndexOf(log, "button Play", lost);
    EXPECT_GT(again, lost) << "frames go on without focus: the key reached the button";
    EXPECT_LT(again, gained) << "before focus came back";
}

TEST_F(WindowedPlay, SecondsCountTheWallClockWithAWindow) {
    // Not a speed check: a windowed run asked for 2 s must not end sooner, whatever its frame rate.
    const auto start = std::chrono::steady_clock::now();
    pid_t game = Start(kOffscreenWindowEnv, {"--scene", "UiSandbox", "--seconds", "2"});
    ExpectCleanEnd(WaitChild(game, kRunLimitSeconds));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
}

// Keys as a player's keyboard sends them (XTEST, to the window that has the keyboard), each only
// once the X server says the game's window has it, and each switch waited for in the game's log.
// Keys aimed at the window instead (XSendEvent) are never shown held by the server, so SDL lets go
// of a synthetic Alt whenever the window manager hands the focus back after a switch.
TEST_F(WindowedPlay, KeysFocusAndFullscreenOnAnXDesktop) {
    if (std::string missing = Desktop::Missing(); !missing.empty())
        GTEST_SKIP() << missing
                     << " is not installed (scripts/packages.txt lists it): no X desktop to test on";
    Desktop desktop;
    std::string why;
    ASSERT_TRUE(desktop.Start(why, 1600, 900)) << why;
    pid_t game =
        Start("DISPLAY=" + desktop.display(), {"--scene", "UiSandbox", "--window", "640x360", "--verbose"});
    ChildGuard guard(game);
    ASSERT_TRUE(desktop.WaitForWindow("Fuel Rush", 120)) << output();
    const std::string win = "xdotool search --name '^Fuel Rush$' ";
    ASSERT_EQ(desktop.Shell(win + "windowactivate --sync"), 0);
    const std::string id = desktop.Output(win);
    ASSERT_FALSE(id.empty());
    const std::string icon = "xprop -id " + id.substr(0, id.find('\n')) + " _NET_WM_ICON";
    EXPECT_TRUE(desktop.WaitForOutput(icon, "Icon (64 x 64)", 60))
        << "the window has the game's icon\n"
        << desktop.Output(icon).substr(0, 200) << output();
    auto press = [&](const std::string& keys) {
        ASSERT_TRUE(desktop.WaitForOutput("xdotool getwindowfocus", id, 60))
            << "the game's window " << id
            << " never had the keyboard: " << desktop.Output("xdotool getwindowfocus");
        desktop.Shell("xdotool key --clearmodifiers --delay 100 " + keys);
    };

    // A slow frame takes in every key since the last one, and one Tab a frame moves the focus: each
    // key waits for the game's answer to the one before (Escape answers and moves no focus).
    for (int tabs = 1; tabs <= 2; ++tabs) {
        press("Tab Escape");
        ASSERT_TRUE(WaitForCount("back pressed", tabs, 60)) << "Escape is the back button\n" << output();
    }
    press("Return");
    EXPECT_TRUE(WaitForOutput("button Play", 60)) << "Tab twice reaches Play, Enter presses it\n" << output();

    struct Row {
        const char* keys;
        const char* logged; ///< the game's line for the switch
        const char* geometry;
        const char* why;
    };
    const Row rows[] = {
        {"F11", "fullscreen on 1600x900", "Geometry: 1600x900", "F11: the window fills the screen"},
        {"F11", "fullscreen off 640x360", "Geometry: 640x360", "F11 again: the window it was"},
        {"alt+Return", "fullscreen on 1600x900", "Geometry: 1600x900", "Alt+Enter likewise"},
        {"alt+Return", "fullscreen off 640x360", "Geometry: 640x360", "and back"},
        {"alt+KP_Enter", "fullscreen on 1600x900", "Geometry: 1600x900", "the keypad's Enter too"},
        {"F11", "fullscreen off 640x360", "Geometry: 640x360", "either key ends it"},
    };
    int switches = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const int before = Count(row.logged);
        press(row.keys);
        EXPECT_TRUE(WaitForCount(row.logged, before + 1, 60)) << output();
        EXPECT_TRUE(desktop.WaitForOutput(win + "getwindowgeometry", row.geometry, 60))
            << desktop.Output(win + "getwindowgeometry");
        ++switches;
    }
    EXPECT_EQ(Count("fullscreen "), switches) << "one switch a press\n" << output();
    EXPECT_EQ(Count("button Play"), 1) << "Alt+Enter is the window's: it pressed no button\n" << output();

    const int lost = Count("focus lost");
    desktop.Shell(win + "windowminimize --sync");
    EXPECT_TRUE(WaitForCount("focus lost", lost + 1, 60)) << output();
    desktop.Shell("wmctrl -c 'Fuel Rush'");
    ExpectCleanEnd(WaitChild(game, kRunLimitSeconds));
}

TEST_F(WindowedPlay, NoSoundCardAndNoDesktopLoginEachSayOneLine) {
    std::error_code ec;
    if (std::filesystem::exists("/dev/snd", ec))
        GTEST_SKIP() << "this machine has sound devices: nothing to stay quiet about";
    const std::string quiet = "-u XDG_RUNTIME_DIR -u PULSE_SERVER -u ALSOFT_DRIVERS -u JACK_DEFAULT_SERVER ";
    struct Row {
        std::string env;
        std::vector<std::string> args;
        const char* said; ///< the one line expected, "" for none
        const char* why;
    };
    const Row rows[] = {
        {quiet + kOffscreenWindowEnv,
         {"--scene", "Scene1", "--seconds", "2"},
         "no sound device; running silent",
         "a race in a window, with nothing to play its sounds on"},
        {quiet + "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
         {"--scene", "UiSandbox", "--seconds", "1"},
         "",
         "no display and no login: no Wayland to look for"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ExpectCleanEnd(WaitChild(Start(row.env, row.args), kRunLimitSeconds));
        const std::string out = output();
        for (const char* noise : {"ALSA lib", "AL lib", "XDG_RUNTIME_DIR", "Wayland"})
            EXPECT_EQ(out.find(noise), std::string::npos) << noise << " in:\n" << out;
        if (*row.said) {
            const size_t at = out.find(row.said);
            EXPECT_NE(at, std::string::npos) << out;
            EXPECT_EQ(out.find(row.said, at + 1), std::string::npos) << "said once\n" << out;
        }
    }
}

TEST_F(WindowedPlay, FullscreenFillsTheScreenWithoutAWindowManager) {
    if (std::string missing = MissingTool({"Xvfb", "xdotool"}); !missing.empty())
        GTEST_SKIP() << missing
                     << " is not installed (scripts/packages.txt lists it): no X desktop to test on";
    Desktop desktop;
    std::string why;
    ASSERT_TRUE(desktop.Start(why, 1600, 900, false)) << why;
    const std::string script = (dir / "close.json").string();
    std::ofstream(script) << R"({"events": [{"time": 6, "window": "close"}]})";
    pid_t game = Start("DISPLAY=" + desktop.display(),
                       {"--scene", "UiSandbox", "--window", "640x360", "--fullscreen", "--input", script});
    ChildGuard guard(game);
    ASSERT_TRUE(desktop.WaitForWindow("Fuel Rush", 120)) << output();
    const std::string geometry = "xdotool search --name '^Fuel Rush$' getwindowgeometry";
    EXPECT_TRUE(desktop.WaitForOutput(geometry, "Geometry: 1600x900", 60)) << desktop.Output(geometry);
    EXPECT_NE(desktop.Output(geometry).find("Position: 0,0"), std::string::npos) << desktop.Output(geometry);
    ExpectCleanEnd(WaitChild(game, kRunLimitSeconds));
    EXPECT_TRUE(Logged("fullscreen on 1600x900")) << output();
}

} // namespace
