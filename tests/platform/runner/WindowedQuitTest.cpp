// The game with a real window, quit every way a player can: it must end with status 0, no sanitizer
// report, and its saved progress closed cleanly (no journal left beside the store).
#include <gtest/gtest.h>

#include "DesktopSession.h"
#include "GameBinary.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using namespace fr::test;

namespace {

/// Generous: the sanitizer build draws on a software renderer.
constexpr double kRunLimitSeconds = 300;

class WindowedQuit : public testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("fr_quit_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    /// The game run in the background with `env` (arguments of env(1)); the store under this test's folder.
    pid_t Start(const std::string& env, std::vector<std::string> args) {
        args.insert(args.end(), {"--set", "TotalCash=7", "--report", report().string()});
        std::string cmd = "env " + env + " XDG_DATA_HOME='" + dir.string() + "' '" + GameBinary() + "'";
        for (auto& a : args) cmd += " '" + a + "'";
        return SpawnShell(cmd, (dir / "out.txt").string());
    }
    fs::path report() const { return dir / "report.json"; }
    fs::path store() const { return dir / "fuelrush" / "progress.db"; }
    std::string output() const { return ReadText(dir / "out.txt"); }
    fs::path dir;

    /// What every way out must leave behind.
    void ExpectCleanExit(int status, const std::string& windowDriver, bool quitAsked) {
        const std::string out = output();
        EXPECT_EQ(status, 0) << out;
        for (const char* bad : {"Sanitizer", "runtime error", "Segmentation"})
            EXPECT_EQ(out.find(bad), std::string::npos) << bad << " in:\n" << out;
        nlohmann::json r = nlohmann::json::parse(ReadText(report()), nullptr, false);
        ASSERT_FALSE(r.is_discarded()) << "no report written:\n" << out;
        bool window = false, quit = false;
        for (auto& l : r["log"]) {
            std::string tag = l["tag"], value = l["value"];
            window |=
                tag == "render" && value.starts_with("window ") && value.ends_with(" on " + windowDriver);
            quit |= tag == "quit" && value == "requested";
        }
        EXPECT_TRUE(window) << "the run had a window on " << windowDriver;
        EXPECT_EQ(quit, quitAsked);
        ASSERT_TRUE(fs::exists(store()));
        for (const char* side : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(fs::exists(store().string() + side)) << side << " left beside the store";
        // What was written is there when the store is opened again.
        GameResult again = RunGame({"--headless", "--store", store().string(), "--frames", "1", "--watch",
                                    "store:TotalCash", "--report", "-"});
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
    const Row rows[] = {
        {{"--seconds", "1"}, false, "the run's time is up"},
        {{"--input", script}, true, "the window's close event"},
    };
    const std::string env =
        "-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen FUELRUSH_OFFSCREEN_WINDOW=1";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        fs::remove_all(dir / "fuelrush");
        pid_t game = Start(env, row.args);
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
        fs::remove_all(dir / "fuelrush");
        pid_t game = Start("DISPLAY=" + desktop.display(), row.args);
        if (!row.action.empty()) {
            EXPECT_TRUE(desktop.WaitForWindow("Fuel Rush", 120)) << output();
            EXPECT_EQ(desktop.Shell(row.action), 0) << row.action;
        }
        ExpectCleanExit(WaitChild(game, kRunLimitSeconds), "x11", row.quitAsked);
    }
}

} // namespace
