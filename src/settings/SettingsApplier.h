#pragma once
// Puts the player's settings into effect in its scene: the first one of a run reads them from the
// store and applies them; each one lays out the scene's touch controls and, in scenes without the
// menus' own frame-rate corner, draws a counter while "Show FPS" is on. Every scene carries one.
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Handle.h"

namespace fr {

class Text;

class SettingsApplier : public Component {
  public:
    Handle<Text> fpsText; ///< state: the counter, made at start on a canvas of its own

    // state: frames and real seconds counted since the counter last changed
    int frames = 0;
    float seconds = 0;
    // state: the touch controls were last laid out for this steering choice and input mode, and
    // are looked at again for vehicles spawned since after this many real seconds
    bool followedButtons = false;
    bool followedTouch = false;
    float followWait = 0;

    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    // The scene as it stood after the last lay-out: looked at again only once it changed since.
    bool followed_ = false;
    uint64_t followedShapes_ = 0, followedDestructions_ = 0;
};

} // namespace fr
