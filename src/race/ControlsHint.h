#pragma once
// The hint line over a drive: names the controls the player really has, in the way they play (the
// keys of their settings, the controller's inputs, or the touch controls), and hides itself after
// the first seconds of driving, for good: a player who has driven before never sees it again.
// Sits on an object with a Text, or above one.
#include <string>
#include <string_view>

#include "platform/core/Component.h"

namespace fr {

struct GameSettings;

class ControlsHint : public Component {
  public:
    /// How the player plays now, as far as the hint is concerned.
    enum class Way { Keys, Controller, Touch };

    // settings
    float seconds = 8; ///< s of driving (the game's time: not while paused) it shows for
    std::string seenKey = "ControlsHintSeen"; ///< store key set to 1 once it has been shown that long

    // state
    float shownFor = 0; ///< s it has been shown

    void Start() override;
    void Update() override;

    /// The line for a way of playing with these settings, e.g. "Drive Up/W   Brake Down/S ...".
    static std::string Line(const GameSettings& settings, Way way);

  private:
    static constexpr float kReadEvery = 0.5f; ///< s between readings of the settings

    void Hide();

    Way way_ = Way::Touch;
    float sinceRead_ = 0;
    std::string line_;
};

} // namespace fr
