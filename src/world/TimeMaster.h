#pragma once
// Ties the physics step length to the time scale (slow motion makes steps shorter, not rarer),
// publishes the step factor that per-step timers use, and drives the master mixer's pitch.
#include <memory>

#include "platform/audio/Audio.h"
#include "platform/core/Component.h"

namespace fr {

class TimeMaster : public Component {
  public:
    // settings
    std::shared_ptr<AudioMixer> masterMixer; ///< optional; its "MasterPitch" follows the time scale
    bool destroyOnLoad = false;              ///< false keeps this object alive across scene loads

    // state
    float initialFixedTime = 0; ///< s, physics step length when the component was created

    // shared values
    static inline float fixedTimeFactor = 0;        ///< 0.01 / initialFixedTime
    static inline float inverseFixedTimeFactor = 0; ///< initialFixedTime / 0.01: the step factor F

    void Awake() override;
    void Update() override;
    void FixedUpdate() override;

  private:
    bool keptAlive_ = false; ///< this one's object survives scene loads
};

} // namespace fr
