/*
 * Checks the layer names, collision matrix, gravity and step that the physics code reads from one
 * shared settings object. Because that object outlives a test, the fixture resets it before and
 * after each one, and tests may change it freely in between. Bad input is written to a file and
 * loaded, and the values in use must come through the refusal unchanged. The last test runs an
 * engine to see that a change of gravity reaches a body that already exists.
 */
#include <fstream>
#include <unistd.h>

#include "PhysicsTestUtil.h"

namespace fr::test {
namespace {

class PhysicsSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { PhysicsSettings::Get().Reset(); }
    void TearDown() override { PhysicsSettings::Get().Reset(); }
    static std::string Write(const std::string& name, const std::string& text) {
        // The process id keeps test processes that run at the same time from overwriting each
        // other's files.
        std::string path = std::string(FR_TEST_BIN_DIR) + "/" + std::to_string(::getpid()) + "_" + name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is handed to Load.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(PhysicsSettingsTest, ProjectLayersAreNamed) {
    struct Row {
        const char* name;
        int index;
    };
    const Row rows[] = {
        {"Default", 0}, {"TransparentFX", 1},      {"Ignore Raycast", 2},   {"Water", 4},
        {"UI", 5},      {"Ignore Wheel Cast", 12}, {"Detachable Part", 13}, {"Vehicle", 8},
        {"Road", 9},    {"Terrain", 10},           {"Pickup", 11},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Physics::NameToLayer(r.name), r.index);
        EXPECT_EQ(Physics::LayerToName(r.index), r.name);
    }
    EXPECT_EQ(Physics::NameToLayer("No Such Layer"), -1);
    EXPECT_EQ(Physics::NameToLayer(""), -1) << "unnamed layers are not found by the empty name";
    // An index beyond the layers gives an empty name, while an unknown name gives -1.
    EXPECT_EQ(Physics::LayerToName(40), "");
    EXPECT_EQ(Engine().time.fixedDeltaTime, 0.02f) << "the frame loop steps by the file's fixedTimestep";
    EXPECT_EQ(Physics::gravity(), Vec3(0, -9.81f, 0));
}

TEST_F(PhysicsSettingsTest, CollisionMatrixIsSymmetricAndEditable) {
    int pickup = Physics::NameToLayer("Pickup"), road = Physics::NameToLayer("Road");
    int vehicle = Physics::NameToLayer("Vehicle");
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(road, pickup));
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(pickup, road));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(vehicle, road));
    // Set in one order and read in the other, which fails if only one half of the matrix is
    // written. The third argument, false, makes the pair collide again.
    Physics::IgnoreLayerCollision(road, vehicle);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(vehicle, road));
    Physics::IgnoreLayerCollision(vehicle, road, false);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(road, vehicle));
    Physics::IgnoreLayerCollision(-1, 50); // out of range: nothing happens
    // A pair out of range reads as not ignored.
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(-1, 50));
}

TEST_F(PhysicsSettingsTest, BadFilesAreRefusedWithWhereAndWhat) {
    struct Row {
        const char* reason;
        const char* text;
        const char* where; // expected in the error
    };
    // The place is a line and column when the text does not parse, otherwise a path to the value
    // with list entries counted from zero: the 7 in ["Default", 7] is /layers/1.
    const Row rows[] = {
        {"not JSON", "{layers", "line 1, column 2"},
        {"layers not a list", R"({"layers": 3})", "/layers"},
        {"a layer name not a string", R"({"layers": ["Default", 7]})", "/layers/1"},
        {"an ignored pair naming an unknown layer", R"({"ignoreCollisions": [["Default", "Nope"]]})",
         "/ignoreCollisions/0"},
        {"gravity of two numbers", R"({"gravity": [0, -9.81]})", "/gravity"},
        {"a zero step", R"({"fixedTimestep": 0})", "/fixedTimestep"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        std::string path = Write("physics_bad.json", r.text);
        std::string error;
        EXPECT_FALSE(PhysicsSettings::Get().Load(path, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(r.where), std::string::npos) << error;
        // Some rows fail only after a valid first entry, so a load that applied values as it read
        // them would show here.
        EXPECT_EQ(Physics::NameToLayer("Road"), 9) << "the values in use are kept";
        EXPECT_EQ(Physics::gravity(), Vec3(0, -9.81f, 0));
    }
    std::string error;
    EXPECT_FALSE(PhysicsSettings::Get().Load(std::string(FR_TEST_BIN_DIR) + "/no_such_file.json", &error));
}

TEST_F(PhysicsSettingsTest, GravityChangeReachesRunningBodies) {
    Engine e;
    e.time.fixedDeltaTime = 0.02f;
    GameObject* box = e.CreateObject("Box");
    box->AddComponent<BoxCollider>();
    auto* rb = box->AddComponent<RigidBody>();
    // This frame runs under the old gravity, so that the change meets a body already in motion.
    e.Frame(0.02);
    Physics::SetGravity({0, 0, 5});
    // Clears the fall gained in the first frame. One step of the new gravity then gives z = 5 *
    // 0.02 = 0.1 and leaves y at 0.
    rb->SetVelocity({});
    e.Frame(0.02);
    EXPECT_NEAR(rb->velocity().z, 0.1f, 1e-5f);
    EXPECT_NEAR(rb->velocity().y, 0, 1e-6f);
}

} // namespace
} // namespace fr::test
