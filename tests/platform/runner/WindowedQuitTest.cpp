// The game with a real window, quit every way a player can: it must end with status 0, no sanitizer
// report, and its saved progress closed cleanly (no journal left beside the store).
#include "WindowedGame.h"

#include <fstream>

namespace fs = std::filesystem;
using namespace fr::test;

namespace {

class WindowedQuit : public WindowedGame {
  protected:
    // Starts a run whose progress holds TotalCash=7, the value ExpectCleanExit later reads back
    // from the store file.
    pid_t StartWithCash(const std::string& env, std::vector<std::string> args) {
        // The rows of one test share `dir`. A store left by the row before would already hold 7
        // and hide a run that saved nothing.
        fs::remove_all(dir / "fuelrush");
        args.insert(args.end(), {"--set", "TotalCash=7"});
        return Start(env, args);
    }

    /// What every way out must leave behind.
    void ExpectCleanExit(int status, const std::string& windowDriver, bool quitAsked) {
        // The game must have ended before this is called: the output, the report and the store are
        // all read from its folder.
        ExpectCleanEnd(status);
        bool window = false;
        for (const std::string& l : LogLines())
            window |= l.starts_with("render window ") && l.ends_with(" on " + windowDriver);
        EXPECT_TRUE(window) << "the run had a window on " << windowDriver << "\n" << output();
        EXPECT_EQ(Logged("quit requested"), quitAsked);
        // Fatal, since the steps below need the file; it ends this helper only, and the caller's
        // loop goes on to its next row.
        ASSERT_TRUE(fs::exists(store()));
        // Looked for before the store is opened again below, because that second run could make or
        // remove such files itself.
        for (const char* side : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(fs::exists(store().string() + side)) << side << " left beside the store";
        // What was written is there when the store is opened again.
        GameResult again = RunGame({"--headless", "--store", store().string(), "--frames", "1", "--watch",
                                    "store:TotalCash", "--report", "-"});
        // A failed run may have printed no JSON, and parsing that would throw.
        ASSERT_EQ(again.status, 0);
        EXPECT_EQ(nlohmann::json::parse(again.out)["watch"]["store:TotalCash"], 7);
    }
};

TEST_F(WindowedQuit, OnTheOffscreenDriver) {
    const std::string script = (dir / "close.json").string();
    std::ofstream(script) << R"({"events": [{"time": 0.5, "window": "close"}]})";
    struct Row {
        std::vector<std::string> args;
        bool quitAsked;
        const char* why;
    };
    // Only the second row sends a close event, so only there may the log hold "quit requested"; a
    // run that ends on its time must not claim one.
    const Row rows[] = {
        {{"--seconds", "1"}, false, "the run's time is up"},
        {{"--input", script}, true, "the window's close event"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        pid_t game = StartWithCash(kOffscreenWindowEnv, row.args);
        ExpectCleanExit(WaitChild(game, kRunLimitSeconds), "offscreen", row.quitAsked);
    }
}

TEST_F(WindowedQuit, OnAnXDesktopWithAWindowManager) {
    if (std::string missing = Desktop::Missing(); !missing.empty())
        GTEST_SKIP() << missing
                     << " is not installed (scripts/packages.txt lists it): no X desktop to test on";
    Desktop desktop;
    std::string why;
    ASSERT_TRUE(desktop.Start(why)) << why;
    struct Row {
        std::vector<std::string> args;
        std::string action; ///< what the player does once the window shows; "" waits for the end
        bool quitAsked;
        const char* why;
    };
    // The rows without arguments set no time limit, so the action alone ends the game.
    const Row rows[] = {
        {{"--seconds", "2"}, "", false, "the run's time is up"},
        {{}, "wmctrl -c 'Fuel Rush'", true, "the window manager's close"},
        {{},
         "xdotool search --name '^Fuel Rush$' windowactivate --sync key --clearmodifiers alt+F4",
         true,
         "Alt+F4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        pid_t game = StartWithCash("DISPLAY=" + desktop.display(), row.args);
        if (!row.action.empty()) {
            // Not fatal, so the child is still waited for below even when no window showed.
            EXPECT_TRUE(desktop.WaitForWindow("Fuel Rush", 120)) << output();
            EXPECT_EQ(desktop.Shell(row.action), 0) << row.action;
        }
        ExpectCleanExit(WaitChild(game, kRunLimitSeconds), "x11", row.quitAsked);
    }
}

} // namespace
