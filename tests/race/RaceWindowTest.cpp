// The race in a real window (SDL's offscreen driver, a desktop without a touch screen): the touch
// pedals are out of sight until a touch, a key hides them again, and leaving the window pauses.
#include <fstream>

#include "platform/runner/WindowedGame.h"

using namespace fr::test;

namespace {

class RaceWindow : public WindowedGame {};

TEST_F(RaceWindow, PedalsFollowTheLastInputAndLeavingPauses) {
    const std::string pedals = "Canvas/HUD/Touch Controls/Pedals:GameObject.active";
    const std::string panel = "Canvas/Pause Panel:GameObject.active";
    const std::string script = (dir / "race.json").string();
    std::ofstream(script) << R"({"events": [
        {"time": 2, "press": "Canvas/HUD/Status Back", "finger": 1},
        {"time": 2.1, "release": "Canvas/HUD/Status Back", "finger": 1},
        {"time": 6, "keyDown": "w"}, {"time": 6.1, "keyUp": "w"},
        {"time": 7, "window": "focus lost"},
        {"time": 10, "window": "close"}]})";
    pid_t game =
        Start(kOffscreenWindowEnv, {"--scene", "Scene1", "--window", "640x360", "--set", "Level=1", "--input",
                                    script, "--trace", "0.25", "--watch", pedals, "--watch", panel});
    ExpectCleanEnd(WaitChild(game, kRunLimitSeconds));
    const nlohmann::json r = nlohmann::json::parse(ReadText(report()), nullptr, false);
    ASSERT_FALSE(r.is_discarded()) << output();
    // Frames are long on a software renderer: each window leaves a second for the change to land.
    int before = 0, touched = 0;
    for (const auto& t : r["trace"]) {
        const double time = t["time"].get<double>();
        if (time > 0 && time < 2) { // the sample at 0 is the scene as loaded, before its first frame
            EXPECT_EQ(t["values"][pedals], false) << time << ": a desktop starts without them";
            ++before;
        } else if (time >= 3 && time < 6) {
            EXPECT_EQ(t["values"][pedals], true) << time << ": the first touch shows them";
            ++touched;
        }
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(touched, 0);
    EXPECT_EQ(r["watch"][pedals], false) << "a key hid them again";
    EXPECT_EQ(r["watch"][panel], true) << "leaving the window paused the race";
}

} // namespace
