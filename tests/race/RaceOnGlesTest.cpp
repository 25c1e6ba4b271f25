/*
 * Runs the game binary headless for five seconds of the race, then judges the run by its JSON
 * report and its screenshot: the logged context must be OpenGL ES 3, and the picture must hold
 * many colours.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "GameBinary.h"
#include "platform/core/Reflection.h"
#include "platform/render/Texture.h"

namespace fr {
namespace {

// What stands in for a phone on the desktop: the race drawn on an OpenGL ES 3 context (Mesa through
// SDL's offscreen driver), the renderer a phone's GPU runs.
TEST(RaceOnGles, TheRaceDrawsOnAnOpenGlEs3Context) {
    const std::string stem = std::string(FR_TEST_BIN_DIR) + "/race_gles_" + std::to_string(::getpid());
    const std::string shot = stem + ".png", report = stem + ".json";
    auto r = test::RunGame(
        {"--headless", "--scene", "Scene1", "--seconds", "5", "--screenshot", shot, "--report", report});
    ASSERT_EQ(r.status, 0);
    std::ifstream in(report);
    const Json doc = Json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object());
    std::string context;
    for (const Json& line : doc["log"])
        if (line.value("tag", "") == "context") context = line.value("value", "");
    // The log carries no context line when none could be made, so the test skips before it needs a
    // screenshot.
    if (context.empty()) GTEST_SKIP() << "no GL context on this machine (no offscreen driver)";
    EXPECT_EQ(context.rfind("OpenGL ES 3.", 0), 0u) << context;

    std::string error;
    auto picture = Texture::Load(shot, &error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->width(), 1280);
    std::set<uint32_t> colours;
    const auto& px = picture->pixels();
    // Samples one RGBA pixel in 97. As 97 does not divide the width of 1280, the samples shift
    // across the columns from row to row instead of rereading the same ones.
    for (size_t i = 0; i + 3 < px.size(); i += 4 * 97)
        colours.insert(uint32_t(px[i]) << 16 | uint32_t(px[i + 1]) << 8 | px[i + 2]);
    EXPECT_GT(colours.size(), 200u) << "a drawn race, not a cleared screen";
    std::filesystem::remove(shot);
    std::filesystem::remove(report);
}

} // namespace
} // namespace fr
