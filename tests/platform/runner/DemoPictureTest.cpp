// The demo a machine without a display drives by itself leaves its picture where the player will
// look for it, says where, and fails when the picture could not be written.
#include <gtest/gtest.h>

#include "GameBinary.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class DemoPicture : public testing::Test {
  protected:
    void SetUp() override {
#ifdef FR_ENGINE_ONLY
        GTEST_SKIP() << "the demo lap needs the game's autopilot, which an engine-only build lacks";
#endif
        home = fs::temp_directory_path() / ("fr_demo_" + std::to_string(::getpid()) + "_" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(home); }

    /// The bare binary with nothing asked for, no display, this folder as the home.
    fr::test::GameResult RunDemo(const std::vector<std::string>& args = {}) const {
        const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_PICTURES_DIR -u XDG_CONFIG_HOME "
                                "SDL_VIDEODRIVER=offscreen HOME='" +
                                home.string() + "' XDG_DATA_HOME='" + (home / "data").string() + "'";
        return fr::test::RunGame(args, env, true);
    }
    fs::path home;
};

TEST_F(DemoPicture, GoesToThePicturesFolderElseTheDataFolderAndIsNamed) {
    struct Row {
        const char* makeFolder; ///< under the home folder, "" for none
        const char* userDirs;   ///< the desktop's folder names, "" for none
        const char* expected;   ///< where the picture lands, under the home folder
        const char* why;
    };
    const Row rows[] = {
        {"Pictures", "", "Pictures/fuelrush-demo.png", "the usual pictures folder"},
        {"Bilder", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", "Bilder/fuelrush-demo.png",
         "as the desktop names it"},
        {"", "", "data/fuelrush/fuelrush-demo.png", "no pictures folder: beside the saved progress"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        fs::remove_all(home);
        fs::create_directories(home);
        if (*row.makeFolder) fs::create_directories(home / row.makeFolder);
        if (*row.userDirs) {
            fs::create_directories(home / ".config");
            std::ofstream(home / ".config" / "user-dirs.dirs") << "# made by the test\n"
                                                               << row.userDirs << "\n";
        }
        const fr::test::GameResult r = RunDemo();
        EXPECT_EQ(r.status, 0) << r.out;
        const fs::path shot = home / row.expected;
        EXPECT_TRUE(fs::exists(shot)) << r.out;
        EXPECT_NE(r.out.find("screenshot: " + shot.string() + "\n"), std::string::npos)
            << "the full path is told\n"
            << r.out;
    }
}

TEST_F(DemoPicture, APictureThatCannotBeWrittenFailsTheRun) {
    std::ofstream(home / "file") << "not a folder";
    const std::string shot = (home / "file" / "demo.png").string();
    const fr::test::GameResult r = RunDemo({"--screenshot", shot});
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.out.find("screenshot not written"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("screenshot: "), std::string::npos) << r.out;
}

} // namespace
