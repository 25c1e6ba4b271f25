#pragma once
// The settings screen, opened by a "Settings" button on the main menu and on the race's pause panel
// (their `handler` is this screen's object). Four sections: Controls, Keys and controller, Sound,
// Display. Every control is a button, so the keys and a controller work it like any other menu;
// every change is written to the store and takes effect in the same frame.
//
// Its buttons call SettingsButtonEvents with their names: "Settings" opens, "Back" closes, the four
// section names switch sections, "<Setting>-" and "<Setting>+" step a value, a choice's name
// cycles it, "Bind <Action> Key|AltKey|Controller" waits for the input to bind.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/input/ActionMap.h"
#include "platform/ui/UiEvents.h"

namespace fr {

class AudioClip;
class GameObject;
class Text;
struct GameSettings;

class SettingsScreen : public Component, public IButtonHandler {
  public:
    enum Section { kControls, kKeys, kSound, kDisplay, kSectionCount };

    // settings
    std::shared_ptr<AudioClip> btnClickSnd; ///< played on every button

    // state
    Handle<GameObject> panel;              ///< the screen, shown while open
    Handle<GameObject> prompt;             ///< the press-to-bind prompt over it
    int section = kControls;               ///< the section shown
    std::string status;                    ///< the line under the sections: what the last action did
    std::string promptText;                ///< what the prompt asks for
    std::optional<InputAction> bindAction; ///< waiting for an input to bind to this action
    BindSlot bindSlot = BindSlot::Key;
    int64_t bindFrame = -1; ///< the frame the wait began: its own press does not count

    void SettingsButtonEvents(const std::string& btnName);
    void OnButtonClick(const std::string& buttonName) override { SettingsButtonEvents(buttonName); }
    bool isOpen() const;

    void Awake() override;
    void Update() override;

  private:
    struct Value {
        std::string name; ///< the setting's button name, or the row's
        Handle<Text> text;
    };
    void Build();
    GameObject* MakeButton(GameObject& parent, const std::string& name, const std::string& label, float x,
                           float y, float w, float h, float fontSize, bool navigable = true);
    Text* MakeText(GameObject& parent, const std::string& text, float x, float y, float w, float h,
                   float fontSize, int align, float grey = 1);
    void StepperRow(GameObject& s, int row, const std::string& label, const std::string& name);
    void ChoiceRow(GameObject& s, int row, const std::string& label, const std::string& name);
    void ShowSection(int s);
    void Refresh();
    void Change(const GameSettings& s);
    void StartBinding(InputAction a, BindSlot slot);
    void EndBinding();
    void Capture();

    std::vector<Handle<GameObject>> sections_;
    std::vector<Handle<GameObject>> tabs_;
    std::vector<Value> values_;
    Handle<Text> statusText_, promptText_, promptHint_;
};

} // namespace fr
