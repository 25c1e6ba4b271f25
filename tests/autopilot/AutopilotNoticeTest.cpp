// While the autopilot drives the player's car the screen says so, and the line goes with it.
#include <gtest/gtest.h>

#include "GameBinary.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Each row plays one second in the real binary, which writes the watched text field to a report;
// the rows differ only in the autopilot switch. Without the autopilot the report must hold null
// for the field, not an empty text.
TEST(AutopilotNotice, ShowsWhileTheAutopilotDrivesOnly) {
    const std::string watch = "Autopilot Notice/Band/Text:Text.text";
    const std::string report =
        (std::filesystem::temp_directory_path() / ("fr_notice_" + std::to_string(::getpid()) + ".json"))
            .string();
    struct Row {
        bool autopilot;
        nlohmann::json expected;
        const char* why;
    };
    const Row rows[] = {
        {true, "Autopilot driving", "the autopilot took the wheel"},
        {false, nullptr, "the player drives: no notice"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::vector<std::string> args = {"--headless", "--scene", "ProvingGround", "--seconds", "1",
                                         "--watch",    watch,     "--report",      report};
        if (row.autopilot) args.push_back("--autopilot");
        // Standard error is kept so that the game's own messages appear when a check below fails.
        const fr::test::GameResult r = fr::test::RunGame(args, "", true);
        EXPECT_EQ(r.status, 0) << r.out;
        std::ifstream in(report);
        std::stringstream text;
        text << in.rdbuf();
        // The false turns off exceptions: a missing or broken report becomes a discarded value,
        // which the next line reports together with the game's output.
        const nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << r.out;
        EXPECT_EQ(j["watch"][watch], row.expected) << r.out;
    }
    std::filesystem::remove(report);
}

} // namespace
