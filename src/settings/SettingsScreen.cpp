/*
 * Builds the settings panel in code, hidden, and runs it by name: a button's object name is what
 * SettingsButtonEvents compares, and a value's name is what Refresh looks up to fill its text. A
 * press edits a copy of the current settings and hands it whole to SettingsSystem; Refresh then
 * reads the settings back, so the labels show what is in force. Binding a key is a state of its
 * own: StartBinding raises the prompt, Update calls Capture each frame until a press is taken or
 * given up, and EndBinding lowers it.
 */
#include "settings/SettingsScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/input/Input.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "settings/SettingsSystem.h"

namespace fr {

// The widgets and handles are not registered here; Build makes them anew.
FR_COMPONENT(SettingsScreen, t) {
    t.Field("btnClickSnd", &SettingsScreen::btnClickSnd);
    t.Field("section", &SettingsScreen::section);
    t.Field("status", &SettingsScreen::status);
}

namespace {

// Each name is the tab's label, its object name and the text SettingsButtonEvents searches for,
// and its position is the section number. The order has to match kControls, kKeys, kSound and
// kDisplay.
constexpr std::array<const char*, SettingsScreen::kSectionCount> kSectionNames = {
    "Controls", "Keys and controller", "Sound", "Display"};
// Indexed by BindSlot and part of the binding buttons' names. A slot added without a name here
// would leave a null pointer to be appended to a string; cols and widths in Build need an entry
// for it too.
constexpr std::array<const char*, size_t(BindSlot::Count)> kSlotNames = {"Key", "AltKey", "Controller"};

// The look: panels over a dimmed scene, one accent colour for what is chosen.
constexpr Color kDim{0, 0, 0, 0.65f};
constexpr Color kBacking{0.08f, 0.09f, 0.13f, 1};
constexpr Color kButton{0.25f, 0.28f, 0.36f, 1};
constexpr Color kChosen{0.13f, 0.52f, 0.82f, 1};
constexpr Color kBackButton{0.15f, 0.65f, 0.3f, 1};
// Colours the prompt's hint after a clash and the status line whenever its text begins with
// "Refused".
constexpr Color kRefused{1, 0.6f, 0.25f, 1};

// On a canvas 720 units high the box leaves 20 free above and below.
constexpr float kBoxW = 1120, kBoxH = 680;
// The tabs start at -84 and are 62 high, so they end at -146; the sections begin 18 below that.
constexpr float kSectionTop = -164;
constexpr float kRowStep = 66, kRowH = 56;
constexpr float kKeyRowStep = 44, kKeyRowH = 40;

std::string Percent(int v) { return std::to_string(v) + " %"; }
// One decimal is enough for steps of 10 percent: 130 shows as "1.3x".
std::string Times(int percent) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1fx", double(percent) / 100.0);
    return buf;
}
std::string OnOff(bool on) { return on ? "On" : "Off"; }

// Lands on the limit instead of stopping short of it: 195 plus 10 with a limit of 200 gives 200. A
// value off the grid stays off it until it meets a limit.
int Step(int v, int by, int lo, int hi) { return std::clamp(v + by, lo, hi); }

// Without a render system this is a default RenderQuality, so callers need no null check.
RenderQuality ShownQuality(Engine& e) {
    RenderSystem* r = e.FindSystem<RenderSystem>();
    return r ? r->quality() : RenderQuality{};
}

} // namespace

// ---- building -------------------------------------------------------------------------------------

GameObject* SettingsScreen::MakeButton(GameObject& parent, const std::string& name, const std::string& label,
                                       float x, float y, float w, float h, float fontSize, bool navigable) {
    // Anchored to the parent's top left corner, so x runs right and rows further down have a more
    // negative y.
    GameObject* b = engine().CreateObject(name, &parent.transform());
    b->AddComponent<RectTransform>()->Set({0, 1}, {0, 1}, {0, 1}, {x, y}, {w, h});
    b->AddComponent<Image>()->color = kButton;
    Button* btn = b->AddComponent<Button>();
    btn->navigable = navigable;
    // Presses come back to this object, where SettingsButtonEvents tells the buttons apart by name
    // alone. Two buttons with one name would do the same thing.
    btn->handler = &gameObject();
    Text* t = MakeText(*b, label, 0, 0, w, h, fontSize, int(TextAnchor::MiddleCenter));
    // MakeText calls its object "Text"; a button's caption is renamed to tell it from
    // free-standing text.
    t->gameObject().name = "Label";
    return b;
}

Text* SettingsScreen::MakeText(GameObject& parent, const std::string& text, float x, float y, float w,
                               float h, float fontSize, int align, float grey) {
    GameObject* o = engine().CreateObject("Text", &parent.transform());
    o->AddComponent<RectTransform>()->Set({0, 1}, {0, 1}, {0, 1}, {x, y}, {w, h});
    Text* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->alignment = TextAnchor(align);
    t->color = {grey, grey, grey, 1};
    t->wrap = false;
    // Text lies over its button and must not take the press meant for it.
    t->raycastTarget = false;
    return t;
}

// Makes the buttons name- and name+ around a value text. The name has to be spelled the same in
// the stepper calls of SettingsButtonEvents and in Refresh. Row 3, for example, starts at y =
// -198.
void SettingsScreen::StepperRow(GameObject& s, int row, const std::string& label, const std::string& name) {
    const float y = -float(row) * kRowStep;
    MakeText(s, label, 0, y, 440, kRowH, 30, int(TextAnchor::MiddleLeft));
    MakeButton(s, name + "-", "-", 460, y, 80, kRowH, 36);
    Text* v = MakeText(s, "", 550, y, 200, kRowH, 30, int(TextAnchor::MiddleCenter));
    MakeButton(s, name + "+", "+", 760, y, 80, kRowH, 36);
    values_.push_back({name, v});
}

// The button's own caption is the value, so Refresh writes straight onto it. The button spans 460
// to 840, the same width as a stepper's two buttons and value together.
void SettingsScreen::ChoiceRow(GameObject& s, int row, const std::string& label, const std::string& name) {
    const float y = -float(row) * kRowStep;
    MakeText(s, label, 0, y, 440, kRowH, 30, int(TextAnchor::MiddleLeft));
    GameObject* b = MakeButton(s, name, "", 460, y, 380, kRowH, 30);
    values_.push_back({name, b->GetComponentInChildren<Text>()});
}

// To be run once per object: it appends to tabs_, sections_ and values_ without clearing them.
// Components already on the root are kept as they are.
void SettingsScreen::Build() {
    Engine& e = engine();
    GameObject& root = gameObject();
    if (!root.GetComponent<RectTransform>())
        root.AddComponent<RectTransform>()->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    if (!root.GetComponent<Canvas>()) {
        Canvas* c = root.AddComponent<Canvas>();
        c->sortingOrder = 20;      // over the menus and the race's panels
        c->matchWidthOrHeight = 1; // always 720 units high: the rows fit on a wide phone too
    }
    if (!root.GetComponent<AudioSource>()) {
        AudioSource* a = root.AddComponent<AudioSource>();
        a->playOnAwake = false;
        a->outputAudioMixerGroup = AudioMixer::Get("UI"); // heard while the race stands still
    }

    GameObject* p = e.CreateObject("Settings Panel", &root.transform());
    p->AddComponent<RectTransform>()->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    p->AddComponent<Image>()->color = kDim;
    panel = p;
    GameObject* backing = e.CreateObject("Settings Backing", &p->transform());
    backing->AddComponent<RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                                                {kBoxW + 48, 720});
    backing->AddComponent<Image>()->color = kBacking;
    GameObject* box = e.CreateObject("Settings Box", &p->transform());
    box->AddComponent<RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {kBoxW, kBoxH});

    MakeText(*box, "Settings", 0, -6, 500, 64, 48, int(TextAnchor::MiddleLeft));
    GameObject* back = MakeButton(*box, "Back", "Back", kBoxW - 200, -6, 200, 64, 32);
    back->GetComponent<Image>()->color = kBackButton;
    for (int i = 0; i < kSectionCount; ++i) {
        // Four tabs of 272 and three gaps of 10.67 come to 1120, the width of the box.
        GameObject* tab = MakeButton(*box, kSectionNames[size_t(i)], kSectionNames[size_t(i)],
                                     float(i) * (272 + 10.67f), -84, 272, 62, 26);
        tabs_.push_back(tab);
    }
    for (int i = 0; i < kSectionCount; ++i) {
        // The suffix keeps the section's object name apart from its tab's. tabs_ and sections_ are
        // filled in the same order, and ShowSection uses one index for both.
        GameObject* s = e.CreateObject(std::string(kSectionNames[size_t(i)]) + " Section", &box->transform());
        s->AddComponent<RectTransform>()->Set({0, 1}, {0, 1}, {0, 1}, {0, kSectionTop}, {kBoxW, 470});
        sections_.push_back(s);
    }

    GameObject& controls = *sections_[kControls].get();
    ChoiceRow(controls, 0, "Steering", "Steering");
    StepperRow(controls, 1, "Tilt sensitivity", "Sensitivity");
    MakeText(controls, "Straight ahead", 0, -2 * kRowStep, 440, kRowH, 30, int(TextAnchor::MiddleLeft));
    MakeButton(controls, "Calibrate", "Calibrate", 460, -2 * kRowStep, 230, kRowH, 30);
    MakeButton(controls, "Upright", "Upright", 700, -2 * kRowStep, 140, kRowH, 30);
    // Has no button of its own name: "Calibrate" and "Upright" change the setting, and Refresh
    // fills this text under "Calibration".
    values_.push_back({"Calibration", MakeText(controls, "", 860, -2 * kRowStep, 260, kRowH, 22,
                                               int(TextAnchor::MiddleLeft), 0.75f)});
    StepperRow(controls, 3, "Touch button size", "Button size");
    StepperRow(controls, 4, "Touch button opacity", "Button opacity");
    ChoiceRow(controls, 5, "Pedals on the left", "Pedals on the left");

    GameObject& keys = *sections_[kKeys].get();
    // Columns are 10 apart and the last ends at the box's edge: 750 + 370 = 1120.
    const float cols[] = {270, 510, 750};
    const float widths[] = {230, 230, 370};
    MakeText(keys, "Action", 0, 0, 250, 36, 24, int(TextAnchor::MiddleLeft), 0.7f);
    MakeText(keys, "Key", cols[0], 0, widths[0], 36, 24, int(TextAnchor::MiddleCenter), 0.7f);
    MakeText(keys, "Second key", cols[1], 0, widths[1], 36, 24, int(TextAnchor::MiddleCenter), 0.7f);
    MakeText(keys, "Controller", cols[2], 0, widths[2], 36, 24, int(TextAnchor::MiddleCenter), 0.7f);
    for (size_t i = 0; i < kInputActionCount; ++i) {
        const InputAction a = InputAction(i);
        const float y = -40 - float(i) * kKeyRowStep;
        MakeText(keys, std::string(ActionLabel(a)), 0, y, 260, kKeyRowH, 26, int(TextAnchor::MiddleLeft));
        for (size_t j = 0; j < size_t(BindSlot::Count); ++j) {
            // SettingsButtonEvents and Refresh put this same string together again to find the
            // action and slot, so a change of wording has to be made in all three places.
            const std::string name = "Bind " + std::string(ActionKeyName(a)) + " " + kSlotNames[j];
            GameObject* b = MakeButton(keys, name, "", cols[j], y, widths[j], kKeyRowH, 24);
            values_.push_back({name, b->GetComponentInChildren<Text>()});
        }
    }
    // The dead zone takes the row after the last action and ends 80 + 44 per action below the
    // section's top: 432 for eight actions, 476 for nine. The status line starts at 476, so a
    // tenth would run into it.
    const float last = -40 - float(kInputActionCount) * kKeyRowStep;
    MakeText(keys, "Controller dead zone", 0, last, 260, kKeyRowH, 24, int(TextAnchor::MiddleLeft));
    MakeButton(keys, "Dead zone-", "-", cols[0], last, 60, kKeyRowH, 30);
    values_.push_back({"Dead zone", MakeText(keys, "", cols[0] + 60, last, 110, kKeyRowH, 26,
                                             int(TextAnchor::MiddleCenter))});
    // The two buttons and the value share the first column's width: 60 + 110 + 60 = 230.
    MakeButton(keys, "Dead zone+", "+", cols[0] + 170, last, 60, kKeyRowH, 30);
    MakeButton(keys, "Reset to defaults", "Reset to defaults", cols[2], last, widths[2], kKeyRowH, 26);

    GameObject& sound = *sections_[kSound].get();
    StepperRow(sound, 0, "Master volume", "Master volume");
    StepperRow(sound, 1, "Music volume", "Music volume");
    StepperRow(sound, 2, "Effects volume", "Effects volume");

    GameObject& display = *sections_[kDisplay].get();
    ChoiceRow(display, 0, "Quality", "Quality");
    StepperRow(display, 1, "Render scale", "Render scale");
    ChoiceRow(display, 2, "Fullscreen", "Fullscreen");
    ChoiceRow(display, 3, "Frame rate cap", "Frame rate cap");
    ChoiceRow(display, 4, "Show FPS", "Show FPS");

    // A child of the box, not of a section, so a message stays visible whichever tab is shown.
    statusText_ = MakeText(*box, "", 0, -kBoxH + 40, kBoxW, 38, 24, int(TextAnchor::MiddleLeft), 0.85f);

    // The press-to-bind prompt covers the screen, so nothing else can be pressed meanwhile.
    GameObject* pr = e.CreateObject("Bind Prompt", &root.transform());
    // Hangs from the root, not the panel, so hiding the panel does not hide it; "Back" has to call
    // EndBinding as well.
    pr->AddComponent<RectTransform>()->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    pr->AddComponent<Image>()->color = {0, 0, 0, 0.7f};
    GameObject* pbox = e.CreateObject("Bind Prompt Box", &pr->transform());
    pbox->AddComponent<RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {820, 300});
    pbox->AddComponent<Image>()->color = {0.12f, 0.14f, 0.2f, 1};
    promptText_ = MakeText(*pbox, "", 30, -30, 760, 60, 36, int(TextAnchor::MiddleCenter));
    promptHint_ = MakeText(*pbox, "", 30, -100, 760, 80, 26, int(TextAnchor::MiddleCenter), 0.8f);
    // MakeText turns wrapping off, and the hints are too long for one line.
    if (Text* hint = promptHint_.get()) hint->wrap = true;
    // Not on the keys' path: every key pressed now is the one being bound.
    MakeButton(*pbox, "Cancel", "Cancel", 300, -210, 220, 64, 30, false);
    pr->SetActive(false);
    prompt = pr;

    p->SetActive(false);
}

void SettingsScreen::Awake() { Build(); }

// ---- the handler ----------------------------------------------------------------------------------

bool SettingsScreen::isOpen() const {
    // False as well while the handle is empty, before Build or once the panel is gone.
    const GameObject* p = panel.get();
    return p && p->activeSelf();
}

void SettingsScreen::ShowSection(int s) {
    // section is a registered field and can arrive with any number; the clamp keeps one tab chosen
    // whatever it holds.
    section = std::clamp(s, 0, kSectionCount - 1);
    for (int i = 0; i < int(sections_.size()); ++i) {
        if (GameObject* o = sections_[size_t(i)].get()) o->SetActive(i == section);
        if (GameObject* t = tabs_[size_t(i)].get())
            if (Image* img = t->GetComponent<Image>()) img->color = i == section ? kChosen : kButton;
    }
}

void SettingsScreen::Change(const GameSettings& s) { engine().GetSystem<SettingsSystem>().Change(s); }

void SettingsScreen::SettingsButtonEvents(const std::string& btnName) {
    SettingsSystem& system = engine().GetSystem<SettingsSystem>();
    // A copy, so nothing takes effect until Change is called with it at the end.
    GameSettings s = system.settings();
    const std::string n = btnName;
    // Edits v in place and returns true only for its own two buttons. In the chain below the first
    // match ends the search, and that branch's body is empty because the value has already been
    // changed.
    auto stepper = [&](const char* name, int& v, int by, int lo, int hi) {
        if (n == std::string(name) + "-" || n == std::string(name) + "+") {
            v = Step(v, n.back() == '+' ? by : -by, lo, hi);
            return true;
        }
        return false;
    };
    // Assumed true; a branch that leaves the settings alone has to clear it, or Change would be
    // called for nothing.
    bool changed = true;
    if (n == "Settings") {
        // Build makes no button called "Settings", so this press comes from outside the panel. The
        // section last shown opens again.
        if (GameObject* p = panel.get()) p->SetActive(true);
        status.clear();
        ShowSection(section);
        changed = false;
    } else if (n == "Back") {
        // Also drops a binding still being waited for, whose prompt would otherwise stay up over
        // the closed panel.
        EndBinding();
        if (GameObject* p = panel.get()) p->SetActive(false);
        changed = false;
    } else if (n == "Cancel") {
        EndBinding();
        changed = false;
    } else if (auto it = std::find(kSectionNames.begin(), kSectionNames.end(), n);
               it != kSectionNames.end()) {
        // The distance from the start of the list is the section number: "Sound" is third and
        // gives 2.
        ShowSection(int(it - kSectionNames.begin()));
        status.clear();
        changed = false;
    } else if (n == "Steering") {
        s.steering = s.steering == SteeringMode::Tilt ? SteeringMode::Buttons : SteeringMode::Tilt;
    } else if (stepper("Sensitivity", s.tiltSensitivity, 10, GameSettings::kMinSensitivity,
                       GameSettings::kMaxSensitivity) ||
               stepper("Button size", s.buttonSize, 10, GameSettings::kMinButtonSize,
                       GameSettings::kMaxButtonSize) ||
               stepper("Button opacity", s.buttonOpacity, 10, GameSettings::kMinOpacity,
                       GameSettings::kMaxOpacity) ||
               stepper("Master volume", s.masterVolume, 10, 0, 100) ||
               stepper("Music volume", s.musicVolume, 10, 0, 100) ||
               stepper("Effects volume", s.effectsVolume, 10, 0, 100)) {
    } else if (n == "Calibrate") {
        // The same floor of 0.3 g that ParseVec3 applies on loading. A reading of 0.05 g has no
        // usable direction, so the old calibration stays and only the message changes.
        const Vec3 g = engine().GetSystem<InputSystem>().rawAcceleration();
        if (g.isFinite() && g.magnitude() >= 0.3f) {
            s.tiltCalibration = g;
            status = "Straight ahead is now the way the device is held.";
        } else {
            status = "No tilt to read: hold the device still and press \"Calibrate\" again.";
            changed = false;
        }
    } else if (n == "Upright") {
        s.tiltCalibration.reset();
        status = "Straight ahead is the device held upright.";
    } else if (n == "Pedals on the left") {
        s.pedalsLeft = !s.pedalsLeft;
    } else if (n.rfind("Bind ", 0) == 0) {
        // The name is compared with every action and slot put together as Build did; one that fits
        // none starts nothing.
        for (size_t i = 0; i < kInputActionCount; ++i)
            for (size_t j = 0; j < size_t(BindSlot::Count); ++j)
                if (n == "Bind " + std::string(ActionKeyName(InputAction(i))) + " " + kSlotNames[j])
                    StartBinding(InputAction(i), BindSlot(j));
        // Only the prompt has opened; Capture changes the settings once a press is accepted.
        changed = false;
    } else if (n == "Dead zone-" || n == "Dead zone+") {
        const float d = s.actions.deadZone() + (n.back() == '+' ? 0.05f : -0.05f);
        // Snaps to multiples of 0.05, so rounding errors do not add up over many presses. From a
        // stored 0.12, plus gives 0.17, times 20 is 3.4, rounded 3, which is 0.15.
        s.actions.SetDeadZone(std::round(d * 20) / 20);
    } else if (n == "Reset to defaults") {
        s.actions.Reset();
        status = "Every key, button and the dead zone are as they were at first.";
    } else if (n == "Quality") {
        // With no choice made yet, the cycle goes on from the preset the renderer is using; after
        // the third it wraps to the first.
        const QualityPreset now = s.quality.value_or(ShownQuality(engine()).preset);
        s.quality = QualityPreset((int(now) + 1) % 3);
        s.renderScale.reset(); // the new preset's own scale
    } else if (n == "Render scale-" || n == "Render scale+") {
        // Unset, it steps from the scale in use: 0.75 is taken as 75, and plus makes it 85.
        const int now = s.renderScale.value_or(int(std::lround(ShownQuality(engine()).renderScale * 100)));
        s.renderScale = Step(now, n.back() == '+' ? 10 : -10, GameSettings::kMinRenderScale,
                             GameSettings::kMaxRenderScale);
    } else if (n == "Fullscreen") {
        RenderSystem* r = engine().FindSystem<RenderSystem>();
        // The window's real state comes first, because the setting may be unset or out of step
        // with it; the press then always flips what the player sees.
        const bool now = r && r->window() ? r->window()->fullscreen() : s.fullscreen.value_or(false);
        s.fullscreen = !now;
    } else if (n == "Frame rate cap") {
        // Goes 30, 60, no cap (0), then 30 again.
        s.frameRateCap = s.frameRateCap == 30 ? 60 : (s.frameRateCap == 60 ? 0 : 30);
    } else if (n == "Show FPS") {
        s.showFps = !s.showFps;
    } else {
        changed = false;
    }
    // Before Refresh, which reads the settings back from the system and would otherwise show the
    // old ones.
    if (changed) Change(s);
    if (AudioSource* a = GetComponent<AudioSource>(); a && btnClickSnd) a->PlayOneShot(btnClickSnd);
    Refresh();
}

// ---- binding ----------------------------------------------------------------------------------------

void SettingsScreen::StartBinding(InputAction a, BindSlot slot) {
    bindAction = a;
    bindSlot = slot;
    // Capture ignores this frame, so the press that chose the button is not itself taken as the
    // new binding.
    bindFrame = engine().time.frameCount;
    const bool pad = slot == BindSlot::Controller;
    promptText = pad ? "Press a controller button for " + std::string(ActionLabel(a))
                     : "Press a key for " + std::string(ActionLabel(a));
    if (Text* t = promptText_.get()) t->text = promptText;
    if (Text* h = promptHint_.get())
        h->text = pad ? "A button, a trigger or a stick pushed one way. Back keeps it as it is."
                      : "Escape keeps it as it is.";
    if (GameObject* p = prompt.get()) p->SetActive(true);
}

// The one way out for success, Cancel, Back and a reserved key. It touches no settings, and
// calling it with no binding under way does no harm.
void SettingsScreen::EndBinding() {
    bindAction.reset();
    if (GameObject* p = prompt.get()) p->SetActive(false);
}

void SettingsScreen::Capture() {
    InputSystem& input = engine().GetSystem<InputSystem>();
    // Nothing is read until a frame after the one in which the prompt opened.
    if (!bindAction || engine().time.frameCount <= bindFrame) return;
    const InputAction a = *bindAction;
    const bool pad = bindSlot == BindSlot::Controller;
    const std::string got = input.PressedBinding(pad);
    if (got.empty()) {
        // The other device's back (a controller's Back while a key is awaited) also gives up.
        if (input.backPressed()) EndBinding();
        // The prompt stays up and the next frame looks again.
        return;
    }
    // Tested before Bind, so a key that has to lead out of the prompt cannot be given to an
    // action.
    if (ReservedBinding(got)) { // Escape, Back: the way out
        EndBinding();
        status = std::string(ActionLabel(a)) + " kept as it was.";
        return;
    }
    // Bind is tried on a copy; on a clash the copy is dropped and the running settings stay
    // untouched.
    GameSettings s = engine().GetSystem<SettingsSystem>().settings();
    const std::optional<InputAction> clash = s.actions.Bind(a, bindSlot, got);
    if (clash && *clash != a) {
        // Shown and refused: the prompt stays for another choice.
        if (Text* h = promptHint_.get())
            h->text = "\"" + BindingLabel(got) + "\" is already " + std::string(ActionLabel(*clash)) +
                      "'s. Press another, or " + (pad ? "Back" : "Escape") + " to keep it as it is.";
        if (Text* h = promptHint_.get()) h->color = kRefused;
        status = "Refused: \"" + BindingLabel(got) + "\" is already used by " +
                 std::string(ActionLabel(*clash)) + ".";
        // bindAction stays set, so Update calls Capture again next frame and another press can be
        // tried.
        return;
    }
    if (clash) { // this action's other key
        if (Text* h = promptHint_.get()) {
            h->text = "\"" + BindingLabel(got) + "\" is already this action's other key. Press another.";
            h->color = kRefused;
        }
        status = "Refused: \"" + BindingLabel(got) + "\" is already " + std::string(ActionLabel(a)) + "'s.";
        return;
    }
    Change(s);
    status = std::string(ActionLabel(a)) + ": " + BindingLabel(got) + ".";
    if (Text* h = promptHint_.get()) h->color = {0.8f, 0.8f, 0.8f, 1};
    EndBinding();
    // Update returns right after Capture without refreshing, so the new key's label and the status
    // are brought up to date here.
    Refresh();
}

// ---- every frame ------------------------------------------------------------------------------------

void SettingsScreen::Refresh() {
    // Runs after each press and on every frame the screen is open without a prompt, so a change
    // made elsewhere, such as to the window, shows up as well.
    SettingsSystem& system = engine().GetSystem<SettingsSystem>();
    const GameSettings& s = system.settings();
    // Supplies the quality and render scale to show while the player has chosen none.
    const RenderQuality q = ShownQuality(engine());
    RenderSystem* render = engine().FindSystem<RenderSystem>();
    for (Value& v : values_) {
        Text* t = v.text.get();
        if (!t) continue;
        const std::string& n = v.name;
        // A name that matches no branch leaves this empty and blanks its label, which is how a
        // misspelt row name shows.
        std::string text;
        if (n == "Steering")
            text = s.steering == SteeringMode::Tilt ? "Tilt" : "Buttons";
        else if (n == "Sensitivity")
            text = Times(s.tiltSensitivity);
        else if (n == "Calibration")
            text = s.tiltCalibration ? "as held when calibrated" : "upright";
        else if (n == "Button size")
            text = Percent(s.buttonSize);
        else if (n == "Button opacity")
            text = Percent(s.buttonOpacity);
        else if (n == "Pedals on the left")
            text = OnOff(s.pedalsLeft);
        else if (n == "Dead zone")
            text = Percent(int(std::lround(s.actions.deadZone() * 100)));
        else if (n == "Master volume")
            text = Percent(s.masterVolume);
        else if (n == "Music volume")
            text = Percent(s.musicVolume);
        else if (n == "Effects volume")
            text = Percent(s.effectsVolume);
        else if (n == "Quality")
            text = std::string(QualityPresetName(s.quality.value_or(q.preset)));
        else if (n == "Render scale")
            text = Percent(s.renderScale.value_or(int(std::lround(q.renderScale * 100))));
        else if (n == "Fullscreen")
            text = OnOff(render && render->window() ? render->window()->fullscreen()
                                                    : s.fullscreen.value_or(false));
        else if (n == "Frame rate cap")
            text = s.frameRateCap == 0 ? "Unlimited" : std::to_string(s.frameRateCap);
        else if (n == "Show FPS")
            text = OnOff(s.showFps);
        else if (n.rfind("Bind ", 0) == 0)
            for (size_t i = 0; i < kInputActionCount; ++i)
                for (size_t j = 0; j < size_t(BindSlot::Count); ++j)
                    if (n == "Bind " + std::string(ActionKeyName(InputAction(i))) + " " + kSlotNames[j])
                        text = BindingLabel(s.actions.Get(InputAction(i), BindSlot(j)));
        if (t->text != text) t->text = text;
    }
    if (Text* st = statusText_.get()) {
        st->text = status;
        // The colour hangs on the message's first word, so a refusal in Capture has to begin with
        // "Refused" to stand out.
        st->color = status.rfind("Refused", 0) == 0 ? kRefused : Color{0.85f, 0.85f, 0.85f, 1};
    }
}

void SettingsScreen::Update() {
    // A closed screen leaves the back button for others to read.
    if (!isOpen()) return;
    InputSystem& input = engine().GetSystem<InputSystem>();
    if (bindAction) {
        // Has to come before ConsumeBack, since Capture itself looks at backPressed to give up.
        Capture();
        input.ConsumeBack(); // the screens below must not see the key being bound
        return;
    }
    // The back button closes this screen and nothing under it.
    if (input.backPressed()) {
        input.ConsumeBack();
        // Takes the same path as the on-screen button, click sound included.
        SettingsButtonEvents("Back");
        return;
    }
    Refresh();
}

} // namespace fr
