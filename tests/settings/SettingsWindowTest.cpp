// The display settings with a real window: "Fullscreen" on the settings screen fills the screen at
// once, is kept, and the next start opens fullscreen without being asked on the command line.
#include <fstream>

#include "DesktopSession.h"
#include "platform/runner/WindowedGame.h"

using namespace fr::test;

namespace {

class SettingsWindow : public WindowedGame {
  protected:
    // Reads the stored settings from the report of the run. Parsing has exceptions switched off,
    // so text that is not JSON gives a discarded value, which becomes null here.
    nlohmann::json Store() const {
        nlohmann::json r = nlohmann::json::parse(ReadText(report()), nullptr, false);
        return r.is_discarded() ? nlohmann::json() : r["store"];
    }
};

TEST_F(SettingsWindow, FullscreenIsSwitchedOnTheScreenAndKeptForTheNextStart) {
    if (std::string missing = MissingTool({"Xvfb", "xdotool"}); !missing.empty())
        GTEST_SKIP() << missing
                     << " is not installed (scripts/packages.txt lists it): no X desktop to test on";
    Desktop desktop;
    std::string why;
    // The desktop is 1600x900 and both runs ask for a 640x360 window, so a window of 1600x900 can
    // only be a fullscreen one.
    ASSERT_TRUE(desktop.Start(why, 1600, 900, false)) << why;
    const std::string geometry = "xdotool search --name '^Fuel Rush$' getwindowgeometry";

    const std::string script = (dir / "settings.json").string();
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before the game starts. The window closes at 6, well after the click at 2, which leaves time
    // to see the new size.
    std::ofstream(script) << R"({"events": [
        {"time": 1.0, "click": "Settings"}, {"time": 1.5, "click": "Display"},
        {"time": 2.0, "click": "Fullscreen"}, {"time": 6, "window": "close"}]})";
    {
        pid_t game = Start("DISPLAY=" + desktop.display(),
                           {"--scene", "MainMenu", "--window", "640x360", "--input", script});
        ChildGuard guard(game);
        ASSERT_TRUE(desktop.WaitForWindow("Fuel Rush", 120)) << output();
        EXPECT_TRUE(desktop.WaitForOutput(geometry, "Geometry: 1600x900", 60)) << desktop.Output(geometry);
        ExpectCleanEnd(WaitChild(game, kRunLimitSeconds));
    }
    EXPECT_TRUE(Logged("fullscreen on 1600x900")) << output();
    // The fallback of -1 keeps a missing key apart from a stored 0.
    EXPECT_EQ(Store().value("Settings.Fullscreen", -1), 1) << Store().dump();

    const std::string close = (dir / "close.json").string();
    // This script only closes the window, and the command line has no fullscreen option either, so
    // the second start has nothing but the kept setting to go by.
    std::ofstream(close) << R"({"events": [{"time": 4, "window": "close"}]})";
    pid_t game = Start("DISPLAY=" + desktop.display(),
                       {"--scene", "MainMenu", "--window", "640x360", "--input", close});
    ChildGuard guard(game);
    ASSERT_TRUE(desktop.WaitForWindow("Fuel Rush", 120)) << output();
    EXPECT_TRUE(desktop.WaitForOutput(geometry, "Geometry: 1600x900", 60)) << desktop.Output(geometry);
    ExpectCleanEnd(WaitChild(game, kRunLimitSeconds));
    EXPECT_TRUE(Logged("fullscreen on 1600x900")) << "the stored setting, at start: " << output();
}

} // namespace
