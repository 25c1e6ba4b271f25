#pragma once
// A menu scene from assets/scenes running in a fresh engine with a memory store and a scripted ad
// service; buttons are clicked by name as a player's pointer would.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ads/AdmobBanner.h"
#include "ads/Interstitial.h"
#include "platform/ads/BannerAds.h"
#include "platform/ads/ScriptedAds.h"
#include "platform/ads/VideoAds.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/render/Application.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/UiSystem.h"

namespace fr::test {

struct MenuRig {
    static constexpr double kDt = 1.0 / 60;

    ScopedPrefs prefs;
    std::shared_ptr<ScriptedAds> ads;
    std::unique_ptr<Engine> engine;

    explicit MenuRig(ScriptedAdMode mode = ScriptedAdMode::Ready) {
        // Each rig is a run of its own: its first holders are the ones kept.
        Interstitial::created = false;
        AdmobBanner::created = false;
        Application::ResetQuit();
        ads = ScriptedAds::Install(mode);
        engine = std::make_unique<Engine>();
    }
    ~MenuRig() {
        engine.reset();
        VideoAds::SetService(nullptr);
        BannerAds::SetService(nullptr);
        Application::ResetQuit();
    }
    MenuRig(const MenuRig&) = delete;
    MenuRig& operator=(const MenuRig&) = delete;

    Engine& e() { return *engine; }
    PrefStore& store() { return prefs.Store(); }

    /// Loads a scene now and runs its first frame (every component started).
    bool Load(const std::string& scene) {
        std::string err;
        const bool ok = engine->LoadSceneNow(scene, &err);
        EXPECT_TRUE(ok) << err;
        Frames(1);
        return ok;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine->Frame(kDt);
        }
    }
    /// Clicks the widget named `name` and runs the frame that delivers it; false if none is shown.
    bool Click(const std::string& name) {
        const bool found = engine->GetSystem<UiSystem>().ClickOn(name);
        Frames(1);
        return found;
    }
    /// Presses back (Escape, the controller's Back, the phone's back button) for one frame.
    void Back() {
        Application::PressBack();
        engine->Frame(kDt);
    }
    GameObject* Find(const std::string& path) { return engine->Find(path); }
    /// An object by name anywhere in the scene, shown or not.
    GameObject* Named(const std::string& name) {
        for (GameObject* o : engine->objects())
            if (o->name == name && !o->destroying()) return o;
        return nullptr;
    }
    bool Shown(const std::string& name) {
        GameObject* o = Named(name);
        return o && o->activeInHierarchy();
    }
    /// Runs frames until the scene is `scene` (or `frames` pass); true once it is.
    bool RunUntilScene(const std::string& scene, int frames = 30) {
        for (int i = 0; i < frames && engine->activeSceneName() != scene; ++i) Frames(1);
        return engine->activeSceneName() == scene;
    }
};

/// The click source of a menu controller: stopped before a press so the press alone can start it.
inline AudioSource* ClickSource(Engine& e) {
    GameObject* canvas = e.Find("Canvas");
    return canvas ? canvas->GetComponent<AudioSource>() : nullptr;
}

} // namespace fr::test
