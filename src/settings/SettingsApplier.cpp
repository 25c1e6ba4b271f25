#include "settings/SettingsApplier.h"

#include <cmath>
#include <string>

#include "menus/PerformanceStats.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflection.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "settings/SettingsSystem.h"
#include "settings/TouchLayout.h"

namespace fr {

FR_COMPONENT(SettingsApplier, t) {
    t.Field("frames", &SettingsApplier::frames);
    t.Field("seconds", &SettingsApplier::seconds);
}

namespace {
constexpr float kFpsInterval = 0.5f; ///< seconds between counter updates: readable, not flickering
/// Seconds between looks over the scene for vehicles spawned since: a scan of every object each
/// frame cost a third of a race frame, and a car spawned in the countdown waits at most this long.
constexpr float kFollowInterval = 0.25f;
} // namespace

void SettingsApplier::Awake() { engine().GetSystem<SettingsSystem>(); }

void SettingsApplier::Start() {
    const GameSettings& s = engine().GetSystem<SettingsSystem>().settings();
    TouchLayout::ApplyAll(engine(), s);
    // The menus keep their own frame-rate corner; the counter is for the scenes without one.
    if (engine().FindObjectOfType<PerformanceStats>()) return;

    GameObject* root = engine().CreateObject("FPS Counter", &transform());
    root->AddComponent<RectTransform>()->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    Canvas* c = root->AddComponent<Canvas>();
    c->sortingOrder = 50; // over every panel
    GameObject* o = engine().CreateObject("FPS", &root->transform());
    o->AddComponent<RectTransform>()->Set({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -2}, {200, 30});
    Text* t = o->AddComponent<Text>();
    t->fontSize = 22;
    t->alignment = TextAnchor::MiddleCenter;
    t->color = {1, 1, 0.6f, 1};
    t->raycastTarget = false;
    t->SetEnabled(s.showFps);
    fpsText = t;
}

void SettingsApplier::Update() {
    const GameSettings& s = engine().GetSystem<SettingsSystem>().settings();
    const bool buttons = s.steering == SteeringMode::Buttons;
    const bool touch = engine().GetSystem<InputSystem>().touchMode();
    followWait -= engine().time.unscaledDeltaTime;
    if (buttons != followedButtons || touch != followedTouch || followWait <= 0) {
        // Nothing else sets what the lay-out sets: while no object, component or activation has
        // changed since it last ran for the same choices, it would set the same values again.
        Engine& e = engine();
        if (!followed_ || buttons != followedButtons || touch != followedTouch ||
            e.shapeChanges() != followedShapes_ || e.destructions() != followedDestructions_) {
            TouchLayout::Follow(e, s);
            followed_ = true;
            followedShapes_ = e.shapeChanges(); // after its own changes: a second run would repeat them
            followedDestructions_ = e.destructions();
        }
        followedButtons = buttons;
        followedTouch = touch;
        followWait = kFollowInterval;
    }
    Text* t = fpsText.get();
    if (!t) return;
    if (t->enabled() != s.showFps) t->SetEnabled(s.showFps);
    ++frames;
    seconds += engine().time.unscaledDeltaTime;
    if (seconds < kFpsInterval) return;
    t->text = std::to_string(int(std::lround(float(frames) / seconds))) + " FPS";
    frames = 0;
    seconds = 0;
}

} // namespace fr
