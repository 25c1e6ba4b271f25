#include "settings/TouchLayout.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflection.h"
#include "platform/input/Input.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "settings/GameSettings.h"
#include "settings/SteerButton.h"
#include "vehicle/MobileInput.h"
#include "vehicle/MobileInputGet.h"

namespace fr {

FR_COMPONENT(TouchLayout, t) { t.Field("captured", &TouchLayout::captured); }

namespace {

constexpr const char* kSteerNames[2] = {"Steer Left", "Steer Right"};

/// The two steering buttons, made beside the handbrake the first time buttons are wanted.
void MakeSteerButtons(Engine& e, Transform& hud) {
    for (int i = 0; i < 2; ++i) {
        GameObject* o = e.CreateObject(kSteerNames[i], &hud);
        // Above the left-hand pedals, where the thumb rests; mirrored with them.
        o->AddComponent<RectTransform>()->Set({0, 0}, {0, 0}, {0, 0}, {24.0f + 170.0f * float(i), 290},
                                              {150, 120});
        o->AddComponent<Image>()->color = {0.95f, 0.95f, 0.95f, 0.45f};
        o->AddComponent<SteerButton>()->direction = i == 0 ? -1.0f : 1.0f;
        o->AddComponent<TouchLayout>();
        GameObject* label = e.CreateObject("Label", &o->transform());
        label->AddComponent<RectTransform>()->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        Text* t = label->AddComponent<Text>();
        t->text = i == 0 ? "LEFT" : "RIGHT";
        t->fontSize = 30;
        t->alignment = TextAnchor::MiddleCenter;
        t->color = Color::white();
        t->raycastTarget = false;
    }
}

} // namespace

void TouchLayout::Place(float offset, float size, bool mirror) {
    RectTransform* rt = GetComponent<RectTransform>();
    if (!rt) return;
    if (!captured) {
        anchorMin = rt->anchorMin;
        anchorMax = rt->anchorMax;
        pivot = rt->pivot;
        anchoredPosition = rt->anchoredPosition;
        sizeDelta = rt->sizeDelta;
        captured = true;
    }
    auto flip = [&](Vec2 v) { return mirror ? Vec2{1 - v.x, v.y} : v; };
    // Grown about the corner it is anchored to, and pushed out by as much so neighbours keep clear.
    Vec2 pos = anchoredPosition * offset;
    if (mirror) pos.x = -pos.x;
    rt->Set(flip(anchorMin), flip(anchorMax), flip(pivot), pos, sizeDelta * size);
}

void TouchLayout::ApplyAll(Engine& e, const GameSettings& s) {
    MobileInput* input = e.FindObjectOfType<MobileInput>();
    if (!input) return;
    const float size = float(s.buttonSize) / 100.0f;
    const float opacity = float(s.buttonOpacity) / 100.0f;
    // Hidden ones too: on a desktop played with keys the pedals are out of sight, and they must
    // come back laid out as the player set them.
    std::vector<MobileInputControl*> controls;
    input->gameObject().GetComponentsInChildren(controls, true);
    Transform* group = nullptr; // what holds the pedals: the steering buttons go in there too
    for (MobileInputControl* c : controls) {
        group = c->transform().parent();
        c->opacity = opacity;
        TouchLayout* t = c->GetComponent<TouchLayout>();
        if (!t) t = c->gameObject().AddComponent<TouchLayout>();
        t->Place(size, size, s.pedalsLeft);
    }
    if (!group) return;
    // "Repair" and "Buy" sit above the pedals and go where they go: beside them, or beside the
    // group the pedals are kept in.
    for (Transform* level = group; level; level = level->parent()) {
        for (Transform* child : level->children()) {
            GameObject& o = child->gameObject();
            if (o.name != "Repair" && o.name != "Buy" && o.name != kSteerNames[0] && o.name != kSteerNames[1])
                continue;
            TouchLayout* t = o.GetComponent<TouchLayout>();
            if (!t) t = o.AddComponent<TouchLayout>();
            // "Repair" and "Buy" keep their size but move up as the pedals under them grow.
            t->Place(size, o.name == "Repair" || o.name == "Buy" ? 1.0f : size, s.pedalsLeft);
            if (Image* img = o.GetComponent<Image>(); img && o.GetComponent<SteerButton>())
                img->color.a = 0.45f * opacity;
        }
        if (level == &input->transform()) break;
    }
    // Mirrored, the steering pair must still read left, right.
    RectTransform* pair[2] = {nullptr, nullptr};
    for (Transform* child : group->children())
        if (SteerButton* b = child->gameObject().GetComponent<SteerButton>())
            pair[b->direction < 0 ? 0 : 1] = b->GetComponent<RectTransform>();
    if (s.pedalsLeft && pair[0] && pair[1])
        std::swap(pair[0]->anchoredPosition.x, pair[1]->anchoredPosition.x);
    bool haveSteer = false;
    for (Transform* child : group->children())
        haveSteer |= child->gameObject().GetComponent<SteerButton>() != nullptr;
    if (s.steering == SteeringMode::Buttons && !haveSteer) {
        MakeSteerButtons(e, *group);
        ApplyAll(e, s); // place the new ones
        return;
    }
    Follow(e, s);
}

void TouchLayout::Follow(Engine& e, const GameSettings& s) {
    MobileInput* input = e.FindObjectOfType<MobileInput>();
    if (!input) return;
    const bool buttons = s.steering == SteeringMode::Buttons;
    const bool touch = e.GetSystem<InputSystem>().touchMode();
    // Looked over four times a second in a race: the lists are borrowed and keep their room (a call
    // from a callback on the way gets new ones).
    static thread_local std::vector<SteerButton*> spareSteer;
    static thread_local std::vector<MobileInputGet*> spareTilt;
    std::vector<SteerButton*> steer;
    std::vector<MobileInputGet*> tilt;
    steer.swap(spareSteer);
    tilt.swap(spareTilt);
    steer.clear();
    tilt.clear();
    // hidden ones too, or they could never be shown again
    input->gameObject().GetComponentsInChildren(steer, true);
    for (SteerButton* b : steer) b->gameObject().SetActive(buttons && touch);
    // The player's vehicle comes after the scene starts: its tilt steering is set every frame.
    for (GameObject* o : e.objects())
        if (!o->destroying() && o->activeInHierarchy()) o->GetComponents(tilt);
    for (MobileInputGet* g : tilt) g->useAccelerometer = !buttons;
    if (steer.capacity() > spareSteer.capacity()) spareSteer.swap(steer);
    if (tilt.capacity() > spareTilt.capacity()) spareTilt.swap(tilt);
}

} // namespace fr
