#pragma once
// The game binary run in the background with a window, its saved progress and report in a folder
// of the test's own.
#include <gtest/gtest.h>

#include "DesktopSession.h"
#include "GameBinary.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fr::test {

/// Generous: the sanitizer build draws on a software renderer.
inline constexpr double kRunLimitSeconds = 300;

/// On SDL's offscreen driver, played as a window (the whole windowed path, nothing on a screen).
inline const char* kOffscreenWindowEnv =
    "-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen FUELRUSH_OFFSCREEN_WINDOW=1";

class WindowedGame : public testing::Test {
  protected:
    void SetUp() override {
#ifdef FR_ENGINE_ONLY
        GTEST_SKIP()
            << "the game's start scene needs the game's components, which an engine-only build lacks";
#endif
        dir = std::filesystem::temp_directory_path() /
              ("fr_window_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    /// Starts the game with `env` (arguments of env(1)) and a report; the store under this folder.
    pid_t Start(const std::string& env, std::vector<std::string> args) {
        std::filesystem::remove(report());
        args.insert(args.end(), {"--report", report().string()});
        const std::string cmd = "env " + env + " XDG_DATA_HOME='" + dir.string() + "' " + GameCommand(args);
        return SpawnShell(cmd, (dir / "out.txt").string());
    }
    std::filesystem::path report() const { return dir / "report.json"; }
    std::filesystem::path store() const { return dir / "fuelrush" / "progress.db"; }
    std::string output() const { return ReadText(dir / "out.txt"); }
    /// Waits until the game's output (run with --verbose for its log) holds `text`; whether it did.
    bool WaitForOutput(const std::string& text, double seconds = kRunLimitSeconds) const {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (output().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    /// The report's developer log as "tag value" lines; empty when no report was written.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        nlohmann::json r = nlohmann::json::parse(ReadText(report()), nullptr, false);
        if (r.is_discarded()) return lines;
        for (auto& l : r["log"])
            lines.push_back(l["tag"].get<std::string>() + " " + l["value"].get<std::string>());
        return lines;
    }
    bool Logged(const std::string& line) const {
        for (const std::string& l : LogLines())
            if (l == line) return true;
        return false;
    }
    /// Ended with status 0 and no sanitizer report.
    void ExpectCleanEnd(int status) const {
        const std::string out = output();
        EXPECT_EQ(status, 0) << out;
        for (const char* bad : {"Sanitizer", "runtime error", "Segmentation"})
            EXPECT_EQ(out.find(bad), std::string::npos) << bad << " in:\n" << out;
    }

    std::filesystem::path dir;
};

} // namespace fr::test
