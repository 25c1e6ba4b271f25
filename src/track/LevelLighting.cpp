/*
 * Applies the look of the stored level to the scene. Awake and Start both read the level and call
 * Apply, which clamps it through LevelFor, switches the level-bound objects and then sets the sun,
 * ambient light, fog and camera colours. Running it twice gives the same result, as it sets values
 * and adds nothing up.
 */
#include "track/LevelLighting.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"

namespace fr {

void LevelLook::Fields(StructFields<LevelLook>& f) {
    f.Field("sunAngles", &LevelLook::sunAngles);
    f.Field("sunColor", &LevelLook::sunColor);
    f.Field("sunIntensity", &LevelLook::sunIntensity);
    f.Field("ambient", &LevelLook::ambient);
    f.Field("sky", &LevelLook::sky);
    f.Field("fogStart", &LevelLook::fogStart);
    f.Field("fogEnd", &LevelLook::fogEnd);
    f.Field("only", &LevelLook::only);
}

FR_COMPONENT(LevelLighting, t) {
    t.Field("levels", &LevelLighting::levels);
    t.Field("sun", &LevelLighting::sun);
    t.Field("render", &LevelLighting::render);
    t.Field("level", &LevelLighting::level);
}

// With 3 looks a stored 0 becomes 1 and a stored 7 becomes 3. Without looks the result is 0,
// tested first because std::clamp needs its lower bound not to exceed the upper.
int LevelLighting::LevelFor(int stored, int count) { return count <= 0 ? 0 : std::clamp(stored, 1, count); }

// Objects of other levels go before anything starts; the cameras get their sky once they exist.
void LevelLighting::Awake() { Apply(Prefs().GetInt(kLevel, 1)); }

void LevelLighting::Start() { Apply(Prefs().GetInt(kLevel, 1)); }

void LevelLighting::Apply(int stored) {
    level = LevelFor(stored, int(levels.size()));
    if (level == 0) return;
    const LevelLook& look = levels[size_t(level - 1)];
    // Hiding comes before showing, so an object listed for several levels ends up active on each
    // of them.
    for (size_t k = 0; k < levels.size(); ++k)
        for (auto& h : levels[k].only)
            if (GameObject* o = h.get(); o && k != size_t(level - 1)) o->SetActive(false);
    for (auto& h : look.only)
        if (GameObject* o = h.get()) o->SetActive(true);
    if (Light* l = sun.get()) {
        l->transform().SetEulerAngles(look.sunAngles);
        l->color = look.sunColor;
        l->intensity = look.sunIntensity;
    }
    if (RenderSettings* r = render.get()) {
        r->ambientLight = look.ambient;
        r->fog = true;
        // Fog and camera background share one colour, so distant things fade into the sky.
        r->fogColor = look.sky;
        r->fogStartDistance = look.fogStart;
        r->fogEndDistance = look.fogEnd;
    }
    for (Camera* c : engine().FindObjectsOfType<Camera>()) c->backgroundColor = look.sky;
}

} // namespace fr
