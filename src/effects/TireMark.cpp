/*
 * Counts fadeTime down to zero, then lowers alpha and the strip's vertex colours together by the
 * frame time, and once alpha runs out returns the object to the pool.
 */
#include "effects/TireMark.h"

#include "effects/TireMarkPool.h"
#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/render/MeshCodec.h"

namespace fr {

FR_COMPONENT(TireMark, t) {
    t.Field("fadeTime", &TireMark::fadeTime);
    t.Field("fading", &TireMark::fading);
    t.Field("alpha", &TireMark::alpha);
    t.Field("mesh", &TireMark::mesh);
    t.Field("colors", &TireMark::colors);
}

void TireMark::ResetMark() {
    fadeTime = -1;
    fading = false;
    alpha = 1;
}

void TireMark::Update() {
    const float dt = engine().time.deltaTime;
    if (!fading) {
        if (fadeTime > 0) fadeTime = std::max(0.0f, fadeTime - dt);
        if (fadeTime == 0) fading = true;
        return;
    }
    if (alpha > 0) {
        alpha -= dt;
        // A vertex laid at alpha 0.4 is gone after 0.4 s, while alpha counts out the full second.
        for (Color& c : colors) c.a -= dt;
        if (Mesh* m = mesh.get()) m->EditColors() = colors; // same size: the storage is reused
    } else {
        engine().GetSystem<TireMarkPool>().Release(&gameObject());
    }
}

} // namespace fr
