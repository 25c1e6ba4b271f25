#pragma once
// A breakable visual part (window, lamp): a hard enough hit shatters it, which swaps its material
// for a broken one or hides it, with particles and a sound. Repair makes it whole again.
#include "platform/audio/Audio.h"
#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"

namespace fr {

class ShatterPart : public Component {
  public:
    Handle<MeshRenderer> rend;               ///< its renderer, found at start
    bool shattered = false;                  ///< state
    float breakForce = 5;                    ///< damage above which a nearby hit shatters it
    Handle<GameObject> seamKeeper;           ///< optional frame in which dents of later meshes are offset
    MaterialPtr initialMat;                  ///< the renderer's material at start
    MaterialPtr brokenMaterial;              ///< optional: worn once shattered (else the renderer hides)
    Handle<ParticleSystem> shatterParticles; ///< optional
    Handle<AudioSource> shatterSnd;          ///< optional

    void Start() override;
    void Shatter();
};

} // namespace fr
