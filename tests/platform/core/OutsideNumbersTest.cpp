// Numbers from scene and template files: what reaches a component or a transform is finite, and a
// number out of the field's range is refused with where it was.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/core/SceneLoader.h"

using namespace fr;

namespace {

// Has one field for each kind of value that can carry a number from a file. grip starts at 1, so
// an object whose file leaves it out still holds a finite value.
class Limits : public Component {
  public:
    float grip = 1;
    int laps = 0;
    Vec3 offset;
    Quat turn;
    AnimationCurve curve;
};

} // namespace

// The names given here are the JSON keys, and they also form the end of the path in an error: a
// bad grip is reported at a path ending in /grip.
FR_COMPONENT(Limits, t) {
    t.Field("grip", &Limits::grip);
    t.Field("laps", &Limits::laps);
    t.Field("offset", &Limits::offset);
    t.Field("turn", &Limits::turn);
    t.Field("curve", &Limits::curve);
}

namespace {

/// Builds one object from `object` (the JSON of one entry of "objects"); null with `error` on refusal.
GameObject* Build(Engine& e, const std::string& object, std::string& error) {
    Json doc;
    // The wrapper puts the object at /objects/0, so reported paths are longer than the pieces the
    // tests look for. Text that does not parse and a document that is refused both come back as
    // null with the error filled in.
    if (!ParseJsonText(R"({"format": 1, "objects": [)" + object + "]}", "limits.json", doc, error))
        return nullptr;
    std::vector<GameObject*> staged;
    if (!BuildObjects(e, doc, "limits.json", nullptr, staged, error)) return nullptr;
    // Objects from BuildObjects are only staged; Commit brings them into the engine. A refused
    // document returns before this step.
    e.Commit(staged);
    return staged.front();
}

TEST(OutsideNumbers, OutOfRangeNumbersAreRefusedWithTheirPath) {
    struct Row {
        const char* object;
        const char* path;
        const char* reason;
    };
    // 1e39 is an ordinary double, but a float ends near 3.4e38, so the check has to be made on the
    // way into the field. 4294967296 is 2^32 and would turn into 0 if it were cut to 32 bits; 2.5
    // must not quietly become 2.
    const Row rows[] = {
        {R"({"name": "A", "components": [{"type": "Limits", "grip": 1e39}]})", "/grip",
         "a double that is infinite as a float"},
        {R"({"name": "A", "components": [{"type": "Limits", "grip": -1e39}]})", "/grip",
         "the same, negative"},
        {R"({"name": "A", "components": [{"type": "Limits", "offset": [0, 1e39, 0]}]})", "/offset/1",
         "one component of a vector"},
        {R"({"name": "A", "components": [{"type": "Limits", "turn": [0, 0, 1e39, 1]}]})", "/turn",
         "one component of a rotation"},
        {R"({"name": "A", "position": [1e39, 0, 0]})", "/position", "an object's position"},
        {R"({"name": "A", "scale": [1, 1, -1e39]})", "/scale", "an object's scale"},
        {R"({"name": "A", "components": [{"type": "Limits", "laps": 1e30}]})", "/laps",
         "an integer field given a float far beyond 32 bits"},
        {R"({"name": "A", "components": [{"type": "Limits", "laps": 4294967296}]})", "/laps",
         "an integer one past 32 bits"},
        {R"({"name": "A", "components": [{"type": "Limits", "laps": 2.5}]})", "/laps",
         "an integer field given a fraction"},
    };
    for (const Row& r : rows) {
        // A new engine for each row, so that the empty object list below speaks for this row
        // alone.
        Engine e;
        std::string error;
        EXPECT_EQ(Build(e, r.object, error), nullptr) << r.reason;
        EXPECT_NE(error.find(r.path), std::string::npos) << r.reason << ": " << error;
        EXPECT_NE(error.find("limits.json"), std::string::npos) << r.reason << ": " << error;
        EXPECT_TRUE(e.objects().empty()) << r.reason;
    }
}

TEST(OutsideNumbers, LargestAcceptedNumbersStayFinite) {
    Engine e;
    std::string error;
    // These values lie just inside the limits: 3.4e38 is a little under the largest float and
    // -2147483648 is the lowest int. The square of 3e38 does not fit a float, so the length of
    // such a rotation overflows unless normalizing takes care of it. 1e-45 is near the smallest
    // float above zero.
    GameObject* g =
        Build(e,
              R"({"name": "A", "position": [3.4e38, -3.4e38, 0], "rotation": [3e38, 3e38, 3e38, 3e38],
                  "components": [{"type": "Limits", "grip": 3.4e38, "laps": -2147483648,
                                  "offset": [1e-45, 0, -3.4e38], "turn": [3e38, 0, 0, 3e38]}]})",
              error);
    ASSERT_NE(g, nullptr) << error;
    const Limits* l = g->GetComponent<Limits>();
    EXPECT_TRUE(std::isfinite(l->grip));
    EXPECT_EQ(l->laps, -2147483648);
    EXPECT_TRUE(l->offset.isFinite());
    EXPECT_TRUE(l->turn.isFinite());
    EXPECT_TRUE(g->transform().position().isFinite());
    EXPECT_TRUE(g->transform().rotation().isFinite()) << "huge components still give a usable rotation";
    EXPECT_TRUE(g->transform().TransformPoint({1, 2, 3}).isFinite());
}

TEST(OutsideNumbers, NonFiniteFloatsAreNeverWrittenAsNumbers) {
    // JSON has no NaN or infinity: a copy made through the codecs must not turn them into garbage text.
    Engine e;
    std::string error;
    GameObject* g = Build(e, R"({"name": "A", "components": [{"type": "Limits"}]})", error);
    ASSERT_NE(g, nullptr) << error;
    // The value is set in memory because JSON text has no way to spell it.
    g->GetComponent<Limits>()->grip = std::numeric_limits<float>::quiet_NaN();
    const Json doc = SerializeTree(*g);
    const std::string text = doc.dump();
    // The search covers the whole text, so an object name or key that contains "nan" or "inf"
    // would fail the test as well.
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    std::vector<GameObject*> staged;
    // Reading the copy back either refuses the missing number or keeps the default; never NaN.
    if (BuildObjects(e, doc, "copy", nullptr, staged, error)) {
        // The copy joins the engine that holds the original; staged.front() is the copy's root, so
        // the check below does not read the original by mistake.
        e.Commit(staged);
        EXPECT_TRUE(std::isfinite(staged.front()->GetComponent<Limits>()->grip));
    } else {
        EXPECT_NE(error.find("grip"), std::string::npos) << error;
    }
}

} // namespace
