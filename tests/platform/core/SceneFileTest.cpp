/*
 * Tests how scene and template files become objects, with real files in a temporary asset folder
 * that the fixture makes for each test. A scene is read, its templates are expanded over their
 * bases, references are resolved by id, and the result joins the engine only if all of it is good.
 * The tests check loaded values field by field, and check for refused files that the message names
 * the file and the place while the running scene stays as it was. Others cover switching scenes
 * over frames, copying live objects, and limits on size and depth.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pthread.h>

#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/core/SceneLoader.h"

using namespace fr;
namespace fs = std::filesystem;

namespace {

// Files spell these values with the lower-case names from EnumNames below, such as "rear".
enum class Drive { Front, Rear, All };

// An element of the gears list. Fields names its keys for the loader, and a file may leave one
// out, as {"ratio": 3.5} does.
struct GearSetting {
    float ratio = 1;
    int index = 0;
    static void Fields(StructFields<GearSetting>& f) {
        f.Field("ratio", &GearSetting::ratio);
        f.Field("index", &GearSetting::index);
    }
};

// Counts Awake calls over all Settings components, so a test can tell whether anything from a
// refused file ran. It is shared by the whole process, so SetUp sets it to zero.
int gAwakes = 0;

// Has a field for each kind of value the tests load: plain numbers and text, maths types, an enum,
// a list of structs, handles to an object and to a component, a layer mask and a template.
class Settings : public Component {
  public:
    float mass = 1;
    int count = 0;
    bool on = false;
    std::string label;
    Vec3 offset;
    Quat turn;
    Color tint;
    AnimationCurve curve;
    Drive drive = Drive::Front;
    std::vector<GearSetting> gears;
    Handle<GameObject> target;
    Handle<Settings> peer;
    LayerMask mask;
    TemplateRef spawn;
    void Awake() override { ++gAwakes; }
};

} // namespace

// Ties each Drive value to its spelling in files. As a specialization it has to be declared before
// the field registration below makes use of it.
template <>
struct fr::EnumNames<Drive> {
    static constexpr std::array<std::pair<Drive, const char*>, 3> names{
        {{Drive::Front, "front"}, {Drive::Rear, "rear"}, {Drive::All, "all"}}};
};

// These strings are what files must write. A key that is not listed here is refused and not
// skipped: the tests below write "mas" for "mass" and expect an error.
FR_COMPONENT(Settings, t) {
    t.Field("mass", &Settings::mass);
    t.Field("count", &Settings::count);
    t.Field("on", &Settings::on);
    t.Field("label", &Settings::label);
    t.Field("offset", &Settings::offset);
    t.Field("turn", &Settings::turn);
    t.Field("tint", &Settings::tint);
    t.Field("curve", &Settings::curve);
    t.Field("drive", &Settings::drive);
    t.Field("gears", &Settings::gears);
    t.Field("target", &Settings::target);
    t.Field("peer", &Settings::peer);
    t.Field("mask", &Settings::mask);
    t.Field("spawn", &Settings::spawn);
}

namespace {

// Gives each test an asset folder of its own with scenes, templates and settings, and points
// FUELRUSH_ASSETS at it. Engines are made inside the tests, after SetUp, so they read these
// settings and not the project's.
class SceneFiles : public testing::Test {
  protected:
    void SetUp() override {
        // The process id separates parallel runs and the test name separates the tests of one run.
        // Settings are read once a folder, so a folder of its own also gets each test its own
        // settings.
        dir = fs::temp_directory_path() / ("fr_scene_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "templates");
        fs::create_directories(dir / "settings");
        // Slot 8 and the order of the scene list below matter: tests expect "Ignore Wheel Cast" to
        // be layer 8, LevelSelection to have build index 2 and Scene1 index 3.
        Write("settings/physics.json",
              R"({"layers": ["Default", "", "", "", "", "", "", "", "Ignore Wheel Cast"]})");
        Write("settings/build.json",
              R"({"scenes": ["MainMenu", "VehicleSelection", "LevelSelection", "Scene1"]})");
        setenv("FUELRUSH_ASSETS", dir.c_str(), 1);
        gAwakes = 0;
    }
    void TearDown() override {
        unsetenv("FUELRUSH_ASSETS");
        fs::remove_all(dir);
    }
    // Writes below the test's folder, replacing a file of the same name, and returns the full
    // path. The subfolder has to exist already, since an ofstream does not create one. The stream
    // closes within the statement, so the file can be loaded straight away.
    std::string Write(const std::string& rel, const std::string& text) {
        std::ofstream(dir / rel) << text;
        return (dir / rel).string();
    }
    fs::path dir;
};

TEST_F(SceneFiles, FieldsOfEveryKindAndReferencesLoad) {
    // Must be on disk before the scene loads: "spawn" looks its template up during the load, and a
    // missing one makes the whole scene fail.
    Write("templates/Coin.json",
          R"({"format": 1, "objects": [{"id": "c", "name": "Coin", "tag": "CashPickUp"}]})");
    // The car refers to "nose", which is listed after it, so references can only be resolved once
    // every object of the file exists. "nose" serves two fields: as the object itself for target,
    // and as its Settings component for peer.
    std::string path = Write("scenes/Scene1.json", R"({"format": 1, "objects": [
      {"id": "car", "name": "Car", "tag": "Player", "layer": "Ignore Wheel Cast", "position": [1, 2, 3],
       "rotation": [0, 90, 0], "components": [
        {"type": "Settings", "mass": 1200, "count": 3, "on": true, "label": "hatch", "offset": [0, 1, 0],
         "turn": [0, 0, 90], "tint": "#ff0000", "curve": {"linear": [0, 0, 1, 2]}, "drive": "rear",
         "gears": [{"ratio": 3.5}, {"ratio": 2, "index": 1}], "target": {"ref": "nose"},
         "peer": {"ref": "nose"}, "mask": ["Default", "Ignore Wheel Cast"], "spawn": "Coin"}]},
      {"id": "nose", "name": "Nose", "parent": "car", "position": [0, 0, 2],
       "components": [{"type": "Settings", "enabled": false}]}
    ]})");
    Engine e;
    std::string err;
    ASSERT_TRUE(e.LoadSceneNow(path, &err)) << err;
    EXPECT_EQ(e.activeSceneName(), "Scene1");
    // The index is the place of Scene1 in settings/build.json, counted from 0, even though the
    // scene was loaded by its path.
    EXPECT_EQ(e.activeSceneBuildIndex(), 3);
    GameObject* car = e.Find("Car");
    ASSERT_TRUE(car);
    auto* s = car->GetComponent<Settings>();
    ASSERT_TRUE(s);
    EXPECT_EQ(car->layer, 8);
    EXPECT_EQ(s->mass, 1200);
    EXPECT_EQ(s->count, 3);
    EXPECT_TRUE(s->on);
    EXPECT_EQ(s->label, "hatch");
    EXPECT_EQ(s->tint, (Color{1, 0, 0, 1}));
    // The line runs from (0, 0) to (1, 2), so halfway it is at 1.
    EXPECT_FLOAT_EQ(s->curve.Evaluate(0.5f), 1);
    EXPECT_EQ(s->drive, Drive::Rear);
    ASSERT_EQ(s->gears.size(), 2u);
    EXPECT_EQ(s->gears[1].index, 1);
    // The mask sets one bit for each named layer: 1 for layer 0 and 256 for layer 8.
    EXPECT_EQ(s->mask.value, (1u << 0) | (1u << 8));
    GameObject* nose = e.Find("Car/Nose");
    EXPECT_EQ(s->target.get(), nose);
    EXPECT_EQ(s->peer.get(), nose->GetComponent<Settings>());
    EXPECT_FALSE(nose->GetComponent<Settings>()->enabled());
    // The car stands at x = 1 and its yaw of 90 turns forward to +x, so a nose 2 ahead of it lies
    // at x = 3.
    EXPECT_NEAR(nose->transform().position().x, 3, 1e-5) << "child placed in its parent's frame";
    ASSERT_TRUE(s->spawn);
    GameObject* coin = e.Instantiate(*s->spawn.data, {0, 0, 10}, Quat::identity());
    ASSERT_TRUE(coin);
    EXPECT_EQ(coin->tag, "CashPickUp");
    // The two are the car's and the nose's Settings; the coin has no such component.
    EXPECT_EQ(gAwakes, 2) << "a disabled component on an active object still awakes";
}

// Each row breaks one thing in a file that is otherwise good, at a different stage: syntax, format
// version, component types, field names and values, then parents, references, layers and
// templates. Whatever the stage, the load has to fail as a whole.
TEST_F(SceneFiles, BadFilesAreRefusedWithWhereAndWhatAndNothingStays) {
    struct Row {
        const char* text;
        const char* expect; ///< a piece of the message
        const char* why;
    } rows[] = {
        {R"({"format": 1, "objects": [ {"name": "A",, } ]})", "line 1", "syntax error names the line"},
        {"{\"format\": 1,\n \"objects\": [\n {\"name\": \"A\"\n ]}", "line 4",
         "line counted across newlines"},
        {R"({"format": 2, "objects": []})", "/format", "unknown format version"},
        {R"({"format": 1, "objects": [{"name": "A", "position": [1e999, 0, 0]}]})", "overflow",
         "a number too large for a double is refused, not thrown"},
        {R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         "unknown component type 'Nope'", "unknown type"},
        {R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Settings", "mas": 1}]}]})",
         "/objects/0/components/0/mas", "unknown field, with its path"},
        {R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Settings", "mass": "heavy"}]}]})",
         "expected a number, got a string", "wrong value type says what was expected"},
        {R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Settings", "gears": [{"ratio": true}]}]}]})",
         "/gears/0/ratio", "path inside a list of structs"},
        {R"({"format": 1, "objects": [{"name": "A", "parent": "ghost"}]})", "no object with id 'ghost'",
         "bad parent"},
        {R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Settings", "target": {"ref": "x"}}]}]})",
         "no object with id", "dangling reference"},
        {R"({"format": 1, "objects": [{"name": "A", "layer": "Nowhere"}]})", "unknown layer 'Nowhere'",
         "bad layer"},
        {R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Settings", "spawn": "Missing"}]}]})",
         "no such template", "missing template"},
    };
    for (auto& r : rows) {
        Engine e;
        // A good scene runs first, so the checks below can show that the refused load neither
        // replaced it nor added to it.
        std::string good = Write("scenes/Good.json", R"({"format": 1, "objects": [{"name": "Keep"}]})");
        ASSERT_TRUE(e.LoadSceneNow(good));
        std::string path = Write("scenes/Bad.json", r.text);
        std::string err;
        // Set to zero after the good load, so the count belongs to the bad file alone.
        gAwakes = 0;
        EXPECT_FALSE(e.LoadSceneNow(path, &err)) << r.why;
        EXPECT_NE(err.find(r.expect), std::string::npos) << r.why << ": " << err;
        EXPECT_NE(err.find("Bad.json"), std::string::npos) << "names the file: " << err;
        EXPECT_EQ(gAwakes, 0) << r.why << ": nothing of the bad file ran";
        EXPECT_TRUE(e.Find("Keep")) << r.why << ": the running scene stays";
        // The one object is Keep; anything staged from the bad file has to be gone.
        EXPECT_EQ(e.objects().size(), 1u) << r.why << ": nothing half-loaded stays";
    }
}

// Two files share the scene name Scene1, one in the game's scenes folder and one elsewhere. Which
// of them the name means depends on where the running scene came from.
TEST_F(SceneFiles, ARestartReloadsTheFileTheSceneCameFrom) {
    Write("scenes/Scene1.json", R"({"format": 1, "objects": [{"name": "TheGamesOwn"}]})");
    Write("scenes/MainMenu.json", R"({"format": 1, "objects": [{"name": "Menu"}]})");
    fs::create_directories(dir / "elsewhere");
    const std::string mine =
        Write("elsewhere/Scene1.json", R"({"format": 1, "objects": [{"name": "Mine"}]})");
    Engine e;
    ASSERT_TRUE(e.LoadSceneNow(mine));
    // A load takes two frames, one to read and one to switch. The limit of three ends the loop
    // even if the load never finishes, and the lambda then returns false.
    auto reload = [&](const std::string& name) {
        auto op = e.LoadSceneAsync(name);
        for (int i = 0; i < 3 && !op->isDone; ++i) e.Frame(0.02);
        return op->isDone && !op->failed;
    };
    ASSERT_TRUE(reload(e.activeSceneName()));
    EXPECT_TRUE(e.Find("Mine")) << "a restart reads the same file again";
    EXPECT_FALSE(e.Find("TheGamesOwn"));
    ASSERT_TRUE(e.LoadSceneNow("Scene1"));
    EXPECT_TRUE(e.Find("Mine")) << "so does loading the running scene at once";
    // Switching to another scene drops the link to the file elsewhere, which is why Scene1 means
    // the game's own file again below.
    ASSERT_TRUE(reload("MainMenu"));
    EXPECT_TRUE(e.Find("Menu")) << "another scene comes from the game's own";
    ASSERT_TRUE(reload("Scene1"));
    EXPECT_TRUE(e.Find("TheGamesOwn")) << "and so does the first scene, once it is not running";
}

// Added from code and never named in a file, so it needs no FR_COMPONENT entry.
class Keeper : public Component {};

TEST_F(SceneFiles, AsyncLoadReportsProgressSwitchesBetweenFramesAndKeepsSurvivors) {
    Write("scenes/MainMenu.json", R"({"format": 1, "objects": [{"name": "Menu"}]})");
    Write("scenes/LevelSelection.json", R"({"format": 1, "objects": [{"name": "Levels"}]})");
    Engine e;
    ASSERT_TRUE(e.LoadSceneNow("MainMenu"));
    GameObject* keeper = e.CreateObject("Keeper");
    keeper->AddComponent<Keeper>();
    e.DontDestroyOnLoad(keeper);
    // A handle turns false once its object is destroyed, so it can still be asked after the
    // switch, when a plain pointer would dangle.
    Handle<GameObject> menu(e.Find("Menu"));
    // The load takes two frames: the first reads the file and leaves progress at 0.5, the second
    // swaps the scenes. Until that swap the old scene's objects stay alive.
    auto op = e.LoadSceneAsync("LevelSelection");
    EXPECT_FALSE(op->isDone);
    EXPECT_TRUE(menu) << "nothing changes before the frame ends";
    e.Frame(0.02);
    EXPECT_FALSE(op->isDone);
    EXPECT_EQ(op->progress, 0.5f) << "read, not yet switched";
    EXPECT_TRUE(menu);
    e.Frame(0.02);
    EXPECT_TRUE(op->isDone);
    EXPECT_FALSE(op->failed);
    EXPECT_EQ(op->progress, 1.0f);
    EXPECT_FALSE(menu);
    EXPECT_TRUE(e.Find("Levels"));
    EXPECT_TRUE(e.Find("Keeper")) << "a survivor stays";
    EXPECT_EQ(e.activeSceneName(), "LevelSelection");
    EXPECT_EQ(e.activeSceneBuildIndex(), 2);

    // A missing file also needs its frames to fail, unlike the malformed name further down, which
    // is refused within the call.
    auto bad = e.LoadSceneAsync("NoSuchScene");
    e.Frame(0.02);
    e.Frame(0.02);
    EXPECT_TRUE(bad->isDone);
    EXPECT_TRUE(bad->failed);
    EXPECT_TRUE(e.Find("Levels")) << "a failed load keeps the scene";
    auto escape = e.LoadSceneAsync("../../etc/passwd");
    EXPECT_TRUE(escape->failed) << "scene names are plain names";
}

// A base car: a Settings on the root, a nose with a tip under it, and a bare tail.
constexpr const char* kBaseCar = R"({"format": 1, "objects": [
  {"id": "car", "name": "Car", "tag": "Player", "components": [
    {"type": "Settings", "mass": 1200, "label": "base", "count": 3, "target": {"ref": "nose"}}]},
  {"id": "nose", "name": "Nose", "parent": "car", "components": [{"type": "Settings", "mass": 5}]},
  {"id": "tip", "name": "Tip", "parent": "nose"},
  {"id": "tail", "name": "Tail", "parent": "car"}
]})";

// Finds the Settings of the root, for an empty child, or of a descendant given by a path such as
// "Tail/Flag". Null covers a missing root, child or component alike, so a row can use it to check
// that something is gone.
Settings* SettingsAt(GameObject* root, const char* child) {
    if (!root) return nullptr;
    if (!*child) return root->GetComponent<Settings>();
    Transform* t = root->transform().Find(child);
    return t ? t->gameObject().GetComponent<Settings>() : nullptr;
}

// Each variant names Car as its base and lists only changes, matched by object id and, within an
// object, by component type. What an entry does not mention comes from the base. The second half
// stacks three templates and overrides one copy inside a scene.
TEST_F(SceneFiles, TemplatesRestOnABaseAndWriteOnlyWhatDiffers) {
    Write("templates/Car.json", kBaseCar);
    struct Row {
        const char* objects; ///< the variant's entries
        std::function<bool(GameObject*)> holds;
        const char* why;
    } rows[] = {
        {R"([{"id": "car", "components": [{"type": "Settings", "mass": 900}]}])",
         [](GameObject* c) { return SettingsAt(c, "")->mass == 900 && SettingsAt(c, "")->label == "base"; },
         "one field changes, the others stay"},
        {R"([{"id": "car", "components": [{"type": "Settings", "label": null}]}])",
         [](GameObject* c) { return SettingsAt(c, "")->label.empty() && SettingsAt(c, "")->count == 3; },
         "null puts a field back to its default"},
        {R"([{"id": "car", "name": "Car AI", "tag": "AI"}])",
         [](GameObject* c) { return c->name == "Car AI" && c->tag == "AI" && SettingsAt(c, "Nose"); },
         "object keys change, components stay"},
        {R"([{"id": "nose", "components": [{"type": "Settings", "remove": true}]}])",
         [](GameObject* c) { return !SettingsAt(c, "Nose") && c->transform().Find("Nose"); },
         "a component goes, its object stays"},
        {R"([{"id": "tail", "components": [{"type": "Settings", "count": 7}]}])",
         [](GameObject* c) { return SettingsAt(c, "Tail") && SettingsAt(c, "Tail")->count == 7; },
         "a component the base object lacks is added"},
        {R"([{"id": "car", "components": [{"type": "Settings", "target": null}]}, {"id": "nose", "remove": true}])",
         [](GameObject* c) {
             // Tip goes because it sits under Nose, while Tail is a sibling and stays. The variant
             // also clears the car's target, which referred to "nose" and would otherwise be left
             // naming an id that no longer exists.
             return !c->transform().Find("Nose") && !c->transform().Find("Nose/Tip") &&
                    c->transform().Find("Tail");
         },
         "an object goes with its children"},
        {R"([{"id": "flag", "name": "Flag", "parent": "tail", "components": [{"type": "Settings"}]}])",
         [](GameObject* c) { return SettingsAt(c, "Tail/Flag") != nullptr; }, "a new object joins the tree"},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // A new name for each row, so no variant can be mistaken for the file or the loaded
        // template of the row before.
        std::string name = "Variant" + std::to_string(n++);
        Write("templates/" + name + ".json",
              std::string(R"({"format": 1, "base": "Car", "objects": )") + r.objects + "}");
        Engine e;
        std::string err;
        auto t = LoadTemplate(name, &err);
        ASSERT_TRUE(t) << err;
        GameObject* car = e.Instantiate(*t, {0, 0, 0}, Quat::identity());
        // Stops the test here on a null copy, since the checks in the rows follow the pointer
        // without looking.
        ASSERT_TRUE(car);
        EXPECT_TRUE(r.holds(car));
    }

    // a base of a base, and a scene entry that changes its copy only
    Write("templates/Car AI.json",
          R"({"format": 1, "base": "Car", "objects": [{"id": "car", "tag": "AI"}]})");
    // Three files deep: the mass of 800 comes from this one, the tag "AI" from Car AI, and the
    // rest from Car.
    Write("templates/Car Chase.json", R"({"format": 1, "base": "Car AI", "objects": [
      {"id": "car", "components": [{"type": "Settings", "mass": 800}]}]})");
    // The "name" beside "template" renames the root of the copy, so the three cars can be found
    // apart. "override" uses the same entries as a variant, but applies to this one copy.
    std::string path = Write("scenes/Chase.json", R"({"format": 1, "objects": [
      {"id": "a", "name": "Chaser", "template": "Car Chase"},
      {"id": "b", "name": "Plain", "template": "Car", "override": [
        {"id": "car", "components": [{"type": "Settings", "count": 9}]}, {"id": "tail", "remove": true}]},
      {"id": "c", "name": "Untouched", "template": "Car"}]})");
    Engine e;
    std::string err;
    ASSERT_TRUE(e.LoadSceneNow(path, &err)) << err;
    GameObject* chaser = e.Find("Chaser");
    ASSERT_TRUE(chaser);
    EXPECT_EQ(chaser->tag, "AI") << "the middle base's change is kept";
    EXPECT_EQ(SettingsAt(chaser, "")->mass, 800);
    EXPECT_EQ(SettingsAt(e.Find("Plain"), "")->count, 9) << "a scene entry overrides its copy";
    EXPECT_FALSE(e.Find("Plain/Tail"));
    // This copy is listed after the overridden one, so a count of 9 here would mean that the
    // override had been written into the shared template.
    EXPECT_EQ(SettingsAt(e.Find("Untouched"), "")->count, 3) << "other copies of the template are untouched";
    EXPECT_TRUE(e.Find("Untouched/Tail"));
}

TEST_F(SceneFiles, OverridesThatDoNotFitTheBaseAreRefusedWithWhere) {
    Write("templates/Car.json", kBaseCar);
    // The two loops name each other as base, so following them has to stop with an error and not
    // run on for ever.
    Write("templates/Loop A.json", R"({"format": 1, "base": "Loop B", "objects": []})");
    Write("templates/Loop B.json", R"({"format": 1, "base": "Loop A", "objects": []})");
    // The component type is a number. The variant resting on this file has to match its own entry
    // against that component, and must report the place in the usual wording.
    Write("templates/Odd.json", R"({"format": 1, "objects": [{"id": "a", "components": [{"type": 5}]}]})");
    struct Row {
        const char* text;
        const char* expect;
        const char* why;
    } rows[] = {
        {R"({"format": 1, "base": "Car", "objects": [{"id": "ghost", "remove": true}]})",
         "/objects/0: the base has no object with id 'ghost'", "removing what the base lacks"},
        {R"({"format": 1, "base": "Car", "objects": [{"id": "tail", "components": [{"type": "Settings", "remove": true}]}]})",
         "/objects/0/components/0: the base's object 'tail' has no Settings",
         "removing a component it lacks"},
        {R"({"format": 1, "base": "Car", "objects": [{"id": "nose", "remove": "yes"}]})", "/objects/0/remove",
         "remove is true or absent"},
        {R"({"format": 1, "base": "Nowhere", "objects": []})", "no such template", "a missing base"},
        {R"({"format": 1, "base": "Loop A", "objects": []})", "rests on itself", "bases that make a loop"},
        {R"({"format": 1, "base": "Car", "objects": [{"id": "car", "components": [{"type": "Settings", "mas": 1}]}]})",
         "unknown field 'mas'", "a changed field is still checked"},
        {R"({"format": 1, "base": "Odd", "objects": [{"id": "a", "components": [{"type": "Settings"}]}]})",
         "at /objects/0/components/0: expected a component",
         "a base's component type of the wrong type (the JSON library's bare message before)"},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // The digit matters to the check on the file name: "Bad0.json" does not occur in
        // "Bad.json", so an error that names only the scene cannot pass.
        std::string name = "Bad" + std::to_string(n++);
        Write("templates/" + name + ".json", r.text);
        // The template is reached through a scene entry, so the test also covers an error passing
        // from the template up to LoadSceneNow.
        std::string path =
            Write("scenes/Bad.json",
                  std::string(R"({"format": 1, "objects": [{"name": "X", "template": ")") + name + "\"}]}");
        Engine e;
        std::string err;
        EXPECT_FALSE(e.LoadSceneNow(path, &err));
        EXPECT_NE(err.find(r.expect), std::string::npos) << err;
        EXPECT_NE(err.find(name + ".json"), std::string::npos) << "names the template file: " << err;
        EXPECT_TRUE(e.objects().empty()) << "nothing half-loaded stays";
    }
    // An "override" on an entry without a template is refused even when its list is empty.
    std::string path =
        Write("scenes/Plain.json", R"({"format": 1, "objects": [{"name": "X", "override": []}]})");
    Engine e;
    std::string err;
    EXPECT_FALSE(e.LoadSceneNow(path, &err));
    EXPECT_NE(err.find("only an entry with a \"template\""), std::string::npos) << err;
}

// Instantiate on a live object copies its whole tree. A handle to something inside that tree has
// to move to the matching part of the copy, while a handle to anything outside keeps its object.
// The car's two handles test the first case, as an object and as a component, and the nose's
// target tests the second.
TEST_F(SceneFiles, CopiesPointIntoTheCopy) {
    Engine e;
    GameObject* car = e.CreateObject("Car");
    GameObject* nose = e.CreateObject("Nose", &car->transform());
    GameObject* outside = e.CreateObject("Outside");
    auto* s = car->AddComponent<Settings>();
    s->target = Handle<GameObject>(nose);
    s->peer = Handle<Settings>(nose->AddComponent<Settings>());
    s->gears = {{2.5f, 1}};
    s->mass = INFINITY; // a setting without a limit, as a joint's break force
    nose->GetComponent<Settings>()->target = Handle<GameObject>(outside);
    GameObject* copy = e.Instantiate(*car, {5, 0, 0}, Quat::identity());
    ASSERT_TRUE(copy);
    auto* cs = copy->GetComponent<Settings>();
    // Nose is the car's only child, so child 0 of the copy is the copied nose.
    GameObject* copyNose = &copy->transform().GetChild(0)->gameObject();
    EXPECT_EQ(cs->target.get(), copyNose) << "an inner reference points into the copy";
    EXPECT_EQ(cs->peer.get(), copyNose->GetComponent<Settings>());
    EXPECT_EQ(copyNose->GetComponent<Settings>()->target.get(), outside) << "an outer reference is kept";
    EXPECT_EQ(cs->gears[0].ratio, 2.5f);
    EXPECT_EQ(cs->mass, INFINITY) << "JSON has no infinity, yet the copy keeps it";
    EXPECT_NEAR(copy->transform().position().x, 5, 1e-6);
}

} // namespace

namespace {

// A reference in the form {"live": id} names an object of the running engine by its id.
// BuildObjects must not follow one found in a document, whether the id is far too large or belongs
// to an object that really exists; both end in the same error as an unknown id.
TEST_F(SceneFiles, AFileReachesOnlyItsOwnObjects) {
    Engine e;
    GameObject* running = e.CreateObject("Running");
    running->AddComponent<Settings>();
    // Taken from the running object, so the last row holds an id that would lead somewhere if it
    // were looked up.
    const std::string liveId = std::to_string(running->instanceId());
    struct Row {
        std::string ref;
        const char* why;
    } rows[] = {
        {R"({"live": 1000000})", "a slot past the end of the table (read out of bounds before)"},
        {R"({"live": 18446744073709551615})", "the largest id there is"},
        {R"({"live": )" + liveId + "}", "a running object's own id: a file cannot reach outside itself"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // One field holds a handle to an object and the other a handle to a component, so both
        // ways of reading a reference are tried.
        for (const char* field : {"target", "peer"}) {
            Json doc = Json::parse(R"({"format": 1, "objects": [{"id": "a", "name": "A", "components": [)"
                                   R"({"type": "Settings", ")" +
                                   std::string(field) + R"(": )" + r.ref + "}]}]}");
            std::vector<GameObject*> staged;
            std::string err;
            EXPECT_FALSE(BuildObjects(e, doc, "hostile.json", nullptr, staged, err)) << field;
            EXPECT_NE(err.find("hostile.json"), std::string::npos) << err;
            EXPECT_NE(err.find("no object with id"), std::string::npos) << err;
            // A refused document must hand back no objects, or the caller would have to clean them
            // up.
            EXPECT_TRUE(staged.empty());
        }
    }
    // The one object left is Running, after three ids tried in two fields.
    EXPECT_EQ(e.objects().size(), 1u) << "nothing of the refused files stays";
    // 1 << 30 is a slot number of about a billion, far past anything this test has created; the
    // lookup has to answer null and not index with it.
    EXPECT_EQ(Registry::Get(1u << 30, 1), nullptr) << "a handle from outside is checked against the table";
}

} // namespace

namespace {

TEST_F(SceneFiles, ATemplateThatExpandsPastTheLimitIsRefusedByName) {
    // Each level holds ten of the one below: level 7 would be ten million objects.
    std::string objects;
    // The comma goes before each entry but the first, as JSON allows none after the last.
    for (int i = 0; i < 10; ++i) objects += std::string(i ? "," : "") + R"({"name": "Leaf"})";
    Write("templates/Level0.json", R"({"format": 1, "objects": [)" + objects + "]}");
    // Each file stays tiny, with ten entries that name the level below, so neither the size of a
    // file nor its own list shows how much it expands to. The limit has to be applied while the
    // templates are being expanded.
    for (int level = 1; level <= 7; ++level) {
        std::string entries;
        for (int i = 0; i < 10; ++i)
            entries +=
                std::string(i ? "," : "") + R"({"template": "Level)" + std::to_string(level - 1) + R"("})";
        Write("templates/Level" + std::to_string(level) + ".json",
              R"({"format": 1, "objects": [)" + entries + "]}");
    }
    Engine e;
    std::string good = Write("scenes/Good.json", R"({"format": 1, "objects": [{"name": "Keep"}]})");
    ASSERT_TRUE(e.LoadSceneNow(good));
    // One short entry in the scene is enough to set off the whole expansion.
    std::string path = Write("scenes/Bomb.json", R"({"format": 1, "objects": [{"template": "Level7"}]})");
    std::string err;
    EXPECT_FALSE(e.LoadSceneNow(path, &err));
    EXPECT_NE(err.find("Level7.json"), std::string::npos) << "names the template: " << err;
    EXPECT_NE(err.find("expands past"), std::string::npos) << err;
    EXPECT_EQ(e.objects().size(), 1u) << "nothing of it stays";
    // Uses the lower levels of the same files in the same engine, so it also shows that the
    // refusal leaves loading in working order.
    std::string fine = Write("scenes/Fine.json", R"({"format": 1, "objects": [{"template": "Level3"}]})");
    EXPECT_TRUE(e.LoadSceneNow(fine, &err)) << "a thousand objects are fine: " << err;
}

} // namespace

namespace {

// Runs `fn` on a thread with a small stack: what walks a chain one call a level runs out of it.
void OnSmallStack(const std::function<void()>& fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // One mebibyte. Shared among 50,000 levels that is about 21 bytes each, less than a function
    // call needs, so code that calls itself once a level cannot get through.
    pthread_attr_setstacksize(&attr, size_t(1) << 20);
    pthread_t thread;
    // pthread_create takes a plain function pointer, so this lambda captures nothing and gets the
    // function to run through its void pointer.
    auto body = [](void* f) -> void* {
        (*static_cast<const std::function<void()>*>(f))();
        return nullptr;
    };
    // The const_cast is there because the parameter is a plain void pointer; body casts it back to
    // const before the call.
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)), 0);
    // Waiting here keeps fn, and everything it captured by reference, alive until the thread is
    // done with it.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Covers the four operations that walk a parent chain: building it, reading a world position,
// marking children dirty after a move, and destroying the tree. Each of them has to use a loop or
// a list of its own in place of recursion.
TEST(DeepChains, LoadMoveAndTearDownWithoutACallALevel) {
    // Each object the child of the one before, listed deepest first so every link finds its parent
    // not yet placed; 50,000 levels of calls would need megabytes of stack.
    constexpr int kDepth = 50'000;
    Json objects = Json::array();
    auto id = [](int i) {
        std::string s(1, 'o'); // (GCC 12 warns falsely on "o" + to_string)
        s += std::to_string(i);
        return s;
    };
    // Counting down lists o49999, the deepest, first and the root o0 last. The root is the one
    // entry without a parent.
    for (int i = kDepth - 1; i >= 0; --i) {
        Json o{{"id", id(i)}, {"name", "Link"}, {"position", {0, 1, 0}}};
        if (i > 0) o["parent"] = id(i - 1);
        objects.push_back(std::move(o));
    }
    // Built out here on the normal stack, so that only the engine's own work has to fit on the
    // small one.
    const Json doc{{"format", 1}, {"objects", objects}};
    OnSmallStack([&] {
        Engine e;
        std::vector<GameObject*> staged;
        std::string error;
        ASSERT_TRUE(BuildObjects(e, doc, "chain.json", nullptr, staged, error)) << error;
        e.Commit(staged);
        GameObject* root = staged.front();
        ASSERT_EQ(root->transform().parent(), nullptr) << "the file's root leads the list";
        // The root has been moved to the front and the others keep the file's order, so the
        // deepest link, first in the file, comes second here.
        GameObject* deepest = staged[1];
        // Every link, the root included, sits 1 above its parent's origin, so the 50,000 of them
        // add up to a height of 50,000.
        EXPECT_FLOAT_EQ(deepest->transform().position().y, float(kDepth));
        // The root goes to -49,999, and the 49,999 links below it add 1 each, which brings the
        // deepest one to 0. A position cached before the move would still read 50,000.
        root->transform().SetPosition({0, 1 - float(kDepth), 0}); // marks the whole chain dirty
        EXPECT_FLOAT_EQ(deepest->transform().position().y, 0);
        // Takes effect within the call, so the teardown of the whole chain also happens on the
        // small stack and the object list can be checked right after it.
        e.DestroyImmediate(root);
        EXPECT_TRUE(e.objects().empty());
    });
}

} // namespace
