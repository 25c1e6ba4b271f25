#pragma once
// The player's layout of the race's touch controls: their size and opacity, the pedals mirrored
// for left-handed play, and the left/right steering buttons shown when steering by buttons.
// One sits on each control and remembers how the scene placed it, so every change starts from that.
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/ui/RectTransform.h"

namespace fr {

class Engine;
struct GameSettings;

class TouchLayout : public Component {
  public:
    // state: the control as the scene placed it
    Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    bool captured = false;

    /// Lays out every touch control of the scene (and makes the steering buttons once) for `s`;
    /// nothing in a scene without touch controls.
    static void ApplyAll(Engine& engine, const GameSettings& s);
    /// Every frame: the steering buttons shown while steering by buttons by touch, and the player's
    /// tilt steering off while they are.
    static void Follow(Engine& engine, const GameSettings& s);
    /// Places this control: its offset from the anchor scaled by `offset` and its size by `size`,
    /// mirrored left to right when `mirror`.
    void Place(float offset, float size, bool mirror);
};

} // namespace fr
