#include "settings/SettingsSystem.h"

#include "platform/audio/Audio.h"
#include "platform/input/Input.h"
#include "platform/render/Application.h"
#include "platform/render/RenderSystem.h"
#include "settings/TouchLayout.h"

namespace fr {

SettingsSystem::SettingsSystem(Engine& engine) : engine_(engine) { Reload(); }

void SettingsSystem::Reload() {
    store_ = &Prefs();
    settings_ = GameSettings::Load(Prefs());
    Apply(settings_, engine_, nullptr);
}

const GameSettings& SettingsSystem::settings() {
    if (store_ != &Prefs()) Reload();
    return settings_;
}

void SettingsSystem::Change(const GameSettings& s) {
    const GameSettings before = settings();
    settings_ = s;
    s.Save(Prefs());
    Apply(s, engine_, &before);
}

void SettingsSystem::Apply(const GameSettings& s, Engine& engine, const GameSettings* before) {
    InputSystem& input = engine.GetSystem<InputSystem>();
    s.actions.Apply(input);
    input.SetTiltSensitivity(float(s.tiltSensitivity) / 100.0f);
    input.SetTiltCalibration(s.tiltCalibration);

    AudioMixer::Master()->SetFloat("MasterVolume", float(s.masterVolume) / 100.0f);
    AudioMixer::Music()->SetFloat("MusicVolume", float(s.musicVolume) / 100.0f);
    AudioMixer::Effects()->SetFloat("EffectsVolume", float(s.effectsVolume) / 100.0f);

    Application::targetFrameRate = s.frameRateCap;
    TouchLayout::ApplyAll(engine, s);

    // Quality and fullscreen stay the renderer's own until the player picks them, and after that
    // only what the player changed is put back: F11 pressed between two changes is not undone.
    RenderSystem* render = engine.FindSystem<RenderSystem>();
    if (!render) return;
    const bool qualityChanged =
        !before || before->quality != s.quality || before->renderScale != s.renderScale;
    if ((s.quality || s.renderScale) && qualityChanged) {
        if (s.quality) {
            RenderQuality q = RenderQuality::For(*s.quality);
            if (s.renderScale) q.renderScale = float(*s.renderScale) / 100.0f;
            render->SetQuality(q);
        } else {
            // A scale alone leaves the preset to the renderer's first-start pick.
            render->SetRenderScale(float(*s.renderScale) / 100.0f);
        }
    }
    const bool fullscreenChanged = !before || before->fullscreen != s.fullscreen;
    if (Window* w = render->window();
        w && s.fullscreen && fullscreenChanged && w->fullscreen() != *s.fullscreen)
        w->SetFullscreen(*s.fullscreen);
}

} // namespace fr
