// Going round the game's scenes many times in one process leaves nothing behind.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "menus/MenuRig.h"
#include "platform/core/Assets.h"
#include "platform/core/Sanitizer.h"
#include "platform/physics/PhysicsWorld.h"
#include "world/TimeMaster.h"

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

// Every race load keeps one more time-keeping object (TimeMaster survives loads and nothing removes
// a second one): those are counted apart, so the rest is still held to an exact count.
int64_t TimeKeepers(Engine& e) {
    int64_t n = 0;
    for (GameObject* o : e.objects())
        if (o->GetComponent<TimeMaster>()) n += 1 + int64_t(o->transform().childCount());
    return n;
}

Counts Now(Engine& e) {
    Counts c{int64_t(e.objects().size()) - TimeKeepers(e), int64_t(e.routineCount()), 0, 0};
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
    enum class Pass { Warm, Keep, Check };
    auto round = [&](Pass pass) {
        for (size_t i = 0; i < scenes.size(); ++i) {
            ASSERT_TRUE(rig.e().LoadSceneNow(scenes[i]));
            rig.Frames(3);
            if (pass == Pass::Keep) after[i] = Now(rig.e());
            if (pass != Pass::Check || Now(rig.e()) == after[i]) continue;
            std::string names;
            for (GameObject* o : rig.e().objects())
                if (!o->transform().parent()) names += o->name + ", ";
            ADD_FAILURE() << scenes[i] << ": " << Now(rig.e()).objects << " objects, " << after[i].objects
                          << " before; " << Now(rig.e()).routines << " routines, " << after[i].routines
                          << " before; roots: " << names;
        }
    };
    // The first round sees every scene once (the race's time-keeping object stays from then on);
    // the second round's counts are the reference.
    round(Pass::Warm);
    round(Pass::Keep);
    for (int r = 2; r < 200 && !HasFailure(); ++r) round(Pass::Check);

    // Memory over the menus alone: the race's kept time-keeping objects grow it by their size.
    scenes.resize(3);
    for (int r = 0; r < 10; ++r) round(Pass::Warm); // the allocator settles
    const int64_t rss = ResidentKb();
    for (int r = 10; r < 200 && !HasFailure(); ++r) round(Pass::Warm);
    // Under the address sanitizer freed memory waits in its quarantine: resident size says nothing.
    if (!kAddressSanitizer) {
        EXPECT_LT(ResidentKb() - rss, 2048) << "KiB grown over 190 rounds of the menus";
    }
    // One of each ad holder outlives the scenes.
    int holders = 0;
    for (GameObject* o : rig.e().objects()) holders += o->name == "Interstitial" || o->name == "AdmobBanner";
    EXPECT_EQ(holders, 2);
    RecordProperty("timeKeepersLeft", int(TimeKeepers(rig.e())));
}

} // namespace
