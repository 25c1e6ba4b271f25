#pragma once
// Small builders for interface tests: a canvas and widgets made in code.
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventTrigger.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"

namespace fr::test {

/// Records the button names its screen's buttons report.
class ClickRecorder : public Component, public IButtonHandler {
  public:
    std::vector<std::string> clicks;
    void OnButtonClick(const std::string& name) override { clicks.push_back(name); }
};

struct UiFixture {
    Engine engine;
    UiSystem& ui = engine.GetSystem<UiSystem>();
    GameObject* canvas = nullptr;
    ClickRecorder* recorder = nullptr;

    explicit UiFixture(Vec2 screen = {1280, 720}) {
        ui.SetScreenSize(screen);
        canvas = engine.CreateObject("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        recorder = canvas->AddComponent<ClickRecorder>();
    }

    /// An object with a rect under `parent` (the canvas when null).
    GameObject* Rect(const std::string& name, Vec2 aMin, Vec2 aMax, Vec2 pivot, Vec2 pos, Vec2 size,
                     GameObject* parent = nullptr) {
        GameObject* o = engine.CreateObject(name, &(parent ? parent : canvas)->transform());
        o->AddComponent<RectTransform>()->Set(aMin, aMax, pivot, pos, size);
        return o;
    }
    /// A centred-anchor button with an image at canvas position `pos` (from the centre).
    GameObject* MakeButton(const std::string& name, Vec2 pos, Vec2 size, GameObject* parent = nullptr) {
        GameObject* b = Rect(name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size, parent);
        b->AddComponent<Image>();
        b->AddComponent<Button>();
        return b;
    }
    /// A full-screen panel with an image that takes pointers.
    GameObject* MakePanel(const std::string& name, bool active) {
        GameObject* p = Rect(name, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        p->AddComponent<Image>()->color = {0, 0, 0, 0.5f};
        p->SetActive(active);
        return p;
    }
    void Frame() { engine.Frame(1.0 / 60.0); }
};

} // namespace fr::test
