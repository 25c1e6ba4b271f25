/*
 * Lets a visual part break once: Start remembers the renderer and the material it wears, and
 * Shatter later swaps that material or hides the renderer and sets off the optional particles and
 * sound.
 */
#include "physics/ShatterPart.h"

#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(ShatterPart, t) {
    t.Field("rend", &ShatterPart::rend);
    t.Field("shattered", &ShatterPart::shattered);
    t.Field("breakForce", &ShatterPart::breakForce);
    t.Field("seamKeeper", &ShatterPart::seamKeeper);
    t.Field("initialMat", &ShatterPart::initialMat);
    t.Field("brokenMaterial", &ShatterPart::brokenMaterial);
    t.Field("shatterParticles", &ShatterPart::shatterParticles);
    t.Field("shatterSnd", &ShatterPart::shatterSnd);
}

void ShatterPart::Start() {
    rend = GetComponent<MeshRenderer>();
    if (MeshRenderer* r = rend.get()) initialMat = r->sharedMaterial;
}

void ShatterPart::Shatter() {
    // Further hits do nothing while the flag is set, so the particles and sound do not start
    // again.
    if (shattered) return;
    shattered = true;
    if (ParticleSystem* p = shatterParticles.get()) p->Play();
    if (MeshRenderer* r = rend.get()) {
        if (brokenMaterial)
            r->SetSharedMaterial(brokenMaterial);
        else
            r->SetEnabled(false);
    }
    if (AudioSource* s = shatterSnd.get()) s->Play();
}

} // namespace fr
