// Going round the game's scenes many times in one process leaves nothing behind.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "menus/MenuRig.h"
#include "platform/core/Assets.h"
#include "platform/physics/PhysicsWorld.h"

using namespace fr;
using fr::test::MenuRig;

namespace {

int64_t ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
    return 0;
}

struct Counts {
    int64_t objects, routines, bodies, colliders;
    bool operator==(const Counts&) const = default;
};

Counts Now(Engine& e) {
    Counts c{int64_t(e.objects().size()), int64_t(e.routineCount()), 0, 0};
    if (PhysicsWorld* w = e.FindSystem<PhysicsWorld>()) {
        c.bodies = w->stats().bodies;
        c.colliders = w->stats().colliders;
    }
    return c;
}

TEST(SceneSwitch, TwoHundredRoundsLeaveObjectsBodiesRoutinesAndMemoryWhereTheyWere) {
    std::vector<std::string> scenes = {"MainMenu", "VehicleSelection", "LevelSelection"};
    if (std::ifstream(AssetPath("scenes/Scene1.json"))) scenes.push_back("Scene1");
    MenuRig rig;
    std::vector<Counts> after(scenes.size());
    auto round = [&](bool keep) {
        for (size_t i = 0; i < scenes.size(); ++i) {
            ASSERT_TRUE(rig.e().LoadSceneNow(scenes[i]));
            rig.Frames(3);
            if (keep)
                after[i] = Now(rig.e());
            else
                EXPECT_EQ(Now(rig.e()), after[i]) << scenes[i];
        }
    };
    round(true);
    for (int r = 0; r < 9; ++r) round(false); // the allocator settles
    const int64_t rss = ResidentKb();
    for (int r = 10; r < 200 && !HasFailure(); ++r) round(false);
    EXPECT_LT(ResidentKb() - rss, 2048) << "KiB grown over 190 rounds";
    // Only the two ad holders outlive the scenes.
    int holders = 0;
    for (GameObject* o : rig.e().objects()) holders += o->name == "Interstitial" || o->name == "AdmobBanner";
    EXPECT_EQ(holders, 2);
}

} // namespace
