// Every scene and template under assets/ loads, and a copy of each of their objects made the way
// Instantiate makes one carries every registered field of every component over unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SilentEngine.h"
#include "platform/audio/Audio.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/core/SceneLoader.h"
#include "platform/input/Input.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/UiSystem.h"

using namespace fr;
namespace fs = std::filesystem;

namespace {

// Gives names without folder or extension, the form in which templates and scenes are loaded.
// Subfolders are not entered. A directory is listed in no fixed order, so the sort keeps the run
// order the same on each machine.
std::vector<std::string> JsonFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(AssetPath(folder)))
        if (f.path().extension() == ".json") names.push_back(f.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Called before anything is loaded, so that components find these systems when they wake. The
// returned references are not needed here.
void AddSystems(Engine& e) {
    test::AddSilentAudio(e);
    e.GetSystem<InputSystem>();
    e.GetSystem<UiSystem>();
}

// Copies `original` the way Instantiate does and compares the copy before it wakes (a component
// that builds things when it wakes, such as a spawner or a terrain mesh, would differ after).
void ExpectCopyKeepsEveryField(Engine& e, GameObject& original, const std::string& where) {
    // Holds the built objects until Commit hands them to the engine; the root of the copy is the
    // first of them.
    std::vector<GameObject*> staged;
    std::string error;
    // A failed ASSERT returns from this function only; the caller goes on to its next object.
    ASSERT_TRUE(BuildObjects(e, SerializeTree(original), "copy", nullptr, staged, error, true))
        << where << ": " << error;
    ASSERT_FALSE(staged.empty());
    GameObject& copy = *staged.front();
    // Both sides are written out before Commit, while the copy still has exactly the values it was
    // built with.
    Json a = SerializeTree(original), b = SerializeTree(copy);
    // The copy is committed and destroyed before the comparisons, so an early return below leaves
    // no copy behind in the engine for the next root.
    e.Commit(staged);
    e.DestroyImmediate(&copy);
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(a["objects"].size(), b["objects"].size())
        << where << ": the copy has another number of objects";
    for (size_t i = 0; i < a["objects"].size(); ++i) {
        Json& oa = a["objects"][i];
        Json& ob = b["objects"][i];
        std::string at = where + " / " + oa["name"].get<std::string>();
        for (const char* key : {"name", "tag", "layer", "active", "position", "rotation", "scale"})
            EXPECT_EQ(oa[key], ob[key]) << at << ": object " << key;
        // An object written without components counts as having an empty list.
        Json ca = oa.value("components", Json::array()), cb = ob.value("components", Json::array());
        ASSERT_EQ(ca.size(), cb.size()) << at << ": the copy has another number of components";
        for (size_t k = 0; k < ca.size(); ++k) {
            std::string type = ca[k]["type"];
            const TypeInfo* info = TypeRegistry::Get().Find(type);
            ASSERT_TRUE(info) << type;
            // Goes by the registered fields, not by the keys that happen to be written, so a field
            // the writer leaves out is noticed.
            for (const FieldInfo& f : info->fields) {
                // Checked first because indexing a missing key yields null: a field missing from
                // both sides would otherwise compare as equal.
                ASSERT_TRUE(ca[k].contains(f.name))
                    << at << ": " << type << "." << f.name << " is not written";
                EXPECT_EQ(ca[k][f.name], cb[k][f.name]) << at << ": " << type << "." << f.name;
            }
        }
    }
}

// EXPECT and not ASSERT, so one run names every file that is missing.
TEST(AssetFiles, TheCheckedInScenesAndTemplatesAreThere) {
    struct Row {
        const char* file;
        const char* why;
    } rows[] = {
        {"scenes/ProvingGround.json", "the scene the game starts in"},
        {"scenes/PhysicsSandbox.json", "the physics sandbox"},
        {"templates/Hatchback.json", "garage vehicle 0"},
        {"templates/Coupe.json", "garage vehicle 1"},
        {"templates/Pickup.json", "garage vehicle 2"},
        {"templates/Offroader.json", "garage vehicle 3"},
        {"templates/Hover.json", "garage vehicle 4"},
        {"templates/Hatchback AI.json", "an AI car of the proving ground"},
        {"templates/Coupe AI.json", "an AI car of the proving ground"},
        {"templates/Pickup AI.json", "an AI car of the proving ground"},
        {"settings/physics.json", "layers and the physics step"},
        {"settings/build.json", "the scene list"},
    };
    for (const Row& r : rows) EXPECT_TRUE(fs::exists(AssetPath(r.file))) << r.file << ": " << r.why;
}

/// Runs `check` for every JSON file in `folder`, each on a fresh engine with the game's systems and
/// progress of its own.
template <typename Check>
void ForEachAssetFile(const std::string& folder, Check check) {
    const std::vector<std::string> names = JsonFilesIn(folder);
    // Without this an empty folder would pass, as the loop would have nothing to check.
    ASSERT_FALSE(names.empty()) << "nothing in " << AssetPath(folder);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Declared before the engine and so destroyed after it: the engine is torn down while the
        // memory store is still in place.
        ScopedPrefs prefs;
        Engine e;
        AddSystems(e);
        check(e, name);
    }
}

TEST(AssetFiles, EveryTemplateLoadsAndItsCopiesKeepEveryField) {
    ForEachAssetFile("templates", [](Engine& e, const std::string& name) {
        std::string error;
        auto t = LoadTemplate(name, &error);
        // Inside the lambda an ASSERT ends the check of this template only; the remaining files
        // still run.
        ASSERT_TRUE(t) << error;
        GameObject* built = e.Instantiate(*t, Vec3{0, 1, 0}, Quat::identity());
        ASSERT_TRUE(built) << "the template does not build";
        // The original here is a live, instantiated object, so what is copied is its state after
        // building and not the template's text.
        ExpectCopyKeepsEveryField(e, *built, name);
    });
}

TEST(AssetFiles, EverySceneLoadsAndCopiesOfItsObjectsKeepEveryField) {
    ForEachAssetFile("scenes", [](Engine& e, const std::string& name) {
        std::string error;
        ASSERT_TRUE(e.LoadSceneNow(name, &error)) << error;
        // The roots are collected first because each check adds a copy to the engine and removes
        // it again, which must not happen while its object list is being walked. Children need no
        // entry of their own: they are written out with their root.
        std::vector<GameObject*> roots;
        for (GameObject* o : e.objects())
            if (!o->transform().parent()) roots.push_back(o);
        ASSERT_FALSE(roots.empty());
        for (GameObject* root : roots) ExpectCopyKeepsEveryField(e, *root, name + ": " + root->name);
    });
}

} // namespace
