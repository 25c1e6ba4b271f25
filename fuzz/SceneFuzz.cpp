// Scene and template documents: any bytes are refused cleanly or loaded; nothing leaks or crashes.
#include <cstdint>
#include <string>

#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/core/SceneLoader.h"

using namespace fr;

namespace {

// An element for the wheels list, so that documents also reach structs nested inside an array;
// Fields binds its keys.
struct Wheel {
    float radius = 0.3f;
    Vec3 offset;
    static void Fields(StructFields<Wheel>& f) {
        f.Field("radius", &Wheel::radius);
        f.Field("offset", &Wheel::offset);
    }
};

// A component with a wide mix of field types for documents to fill: scalars, math types, a curve,
// a mask, a list of structs, a fixed array, and handles to objects and to its own type. A new
// member also needs a key in the table below.
class Everything : public Component {
  public:
    bool b = false;
    int i = 0;
    float f = 0;
    std::string s;
    Vec2 v2;
    Vec3 v3;
    Vec4 v4;
    Quat q;
    Color c;
    AnimationCurve curve;
    LayerMask mask;
    std::vector<Wheel> wheels;
    std::array<float, 3> three{};
    Handle<GameObject> target;
    Handle<Everything> peer;
    std::vector<Handle<GameObject>> targets;
};

} // namespace

FR_COMPONENT(Everything, t) {
    t.Field("b", &Everything::b);
    t.Field("i", &Everything::i);
    t.Field("f", &Everything::f);
    t.Field("s", &Everything::s);
    t.Field("v2", &Everything::v2);
    t.Field("v3", &Everything::v3);
    t.Field("v4", &Everything::v4);
    t.Field("q", &Everything::q);
    t.Field("c", &Everything::c);
    t.Field("curve", &Everything::curve);
    t.Field("mask", &Everything::mask);
    t.Field("wheels", &Everything::wheels);
    t.Field("three", &Everything::three);
    t.Field("target", &Everything::target);
    t.Field("peer", &Everything::peer);
    t.Field("targets", &Everything::targets);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // With exceptions turned off, malformed text comes back as a discarded value, so bad JSON ends
    // the run early instead of throwing.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) return 0;
    {
        Engine e;
        std::vector<GameObject*> staged;
        std::string err;
        // A false return is an accepted result: nothing is committed or stepped, and the engine is
        // simply torn down.
        if (BuildObjects(e, doc, "fuzz.json", nullptr, staged, err)) {
            e.Commit(staged);
            if (!staged.empty()) e.Instantiate(*staged.front()); // copies go through the same codecs
            e.Frame(0.02);
        }
    }
    // This comes after the engine's scope has closed, so messages logged during teardown are
    // dropped too and none pile up between inputs.
    log::Clear();
    return 0;
}
