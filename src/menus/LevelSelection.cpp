/*
 * Routes button names and the back button to one of two handlers, chosen by mainMenu_, which Start
 * derives from the active scene's name. Handlers that change scene start the LoadLevel routine,
 * which shows the loading panel and begins the load. Sound travels through the stored setting: the
 * sound buttons only write it, and Update applies it to the scene's audio sources every frame.
 */
#include "menus/LevelSelection.h"

#include "menus/MenuSound.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/render/Application.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Button.h"
#include "progress/PrefKeys.h"
#include "progress/ProgressRules.h"

namespace fr {

FR_COMPONENT(LevelSelection, t) {
    t.Field("locks", &LevelSelection::locks);
    t.Field("UnlockLevelNum", &LevelSelection::UnlockLevelNum);
    t.Field("pLoading", &LevelSelection::pLoading);
    t.Field("pExit", &LevelSelection::pExit);
    t.Field("loadingSlider", &LevelSelection::loadingSlider);
    t.Field("shareLink", &LevelSelection::shareLink);
    t.Field("moreLink", &LevelSelection::moreLink);
    t.Field("scrollBar", &LevelSelection::scrollBar);
    t.Field("audioSource", &LevelSelection::audioSource);
    t.Field("btnClickSnd", &LevelSelection::btnClickSnd);
    t.Field("soundOn", &LevelSelection::soundOn);
    t.Field("soundOff", &LevelSelection::soundOff);
    t.Field("camera", &LevelSelection::camera);
}

namespace {
void Show(Handle<GameObject>& h, bool on) {
    if (GameObject* o = h.get()) o->SetActive(on);
}
} // namespace

void LevelSelection::Start() {
    // Entered from a finished race the time scale is still 0: the panel would never glide and the
    // loading wait would never end.
    engine().time.timeScale = 1;
    const std::string& scene = engine().activeSceneName();
    mainMenu_ = scene == "MainMenu";

    // The sound controls are buttons of their own: pressing the "on" sign turns sound off.
    for (auto [h, fn] :
         {std::pair{soundOn, &LevelSelection::OnSoundOff}, std::pair{soundOff, &LevelSelection::OnSoundOn}})
        if (GameObject* o = h.get())
            if (Button* b = o->GetComponent<Button>()) {
                // The callback keeps a handle, not a raw this, so a click arriving after this
                // component is gone does nothing.
                Handle<LevelSelection> self(this);
                b->onClick = [self, fn](const std::string&) {
                    if (LevelSelection* s = self.get()) {
                        (s->*fn)();
                        // OnSoundOn and OnSoundOff play no click themselves, unlike the two
                        // named-button handlers, which end with one.
                        s->PlayClick();
                    }
                };
            }

    if (mainMenu_) {
        // With nothing stored the setting reads 0, so sound starts off and the "off" sign is
        // shown.
        const bool on = Prefs().GetInt(kSound, 0) != 0;
        Show(soundOn, on);
        Show(soundOff, !on);
        ApplySoundSetting(engine());
    }
    if (scene == "LevelSelection") {
        UnlockLevelNum = Prefs().GetInt(kUnlockLevel, 0);
        // The loop below has no bounds check of its own: it relies on LocksToHide returning no
        // more than the lock count passed in.
        const int hide = LocksToHide(UnlockLevelNum, int(locks.size()));
        for (int i = 0; i < hide; ++i) Show(locks[size_t(i)], false);
    }
}

void LevelSelection::Update() {
    ApplySoundSetting(engine());
    if (!Application::backButtonPressed()) return;
    // Back: "No" while the exit question is up, else ask it; on the level selector, "Back".
    if (mainMenu_) {
        GameObject* exit = pExit.get();
        // Pressing back repeatedly toggles the question: the first press opens it, the next one
        // answers "No". Without an exit panel this is always "Exit".
        MainMenuButtonEvents(exit && exit->activeSelf() ? "No" : "Exit");
    } else {
        ButtonEvents("Back");
    }
}

void LevelSelection::OnButtonClick(const std::string& buttonName) {
    if (mainMenu_)
        MainMenuButtonEvents(buttonName);
    else
        ButtonEvents(buttonName);
}

void LevelSelection::MainMenuButtonEvents(const std::string& btnName) {
    if (btnName == "Play") {
        StartRoutine(LoadLevel("VehicleSelection"));
    } else if (btnName == "Share") {
        // nothing beyond the click
    } else if (btnName == "More") {
        // Only a link that passes the check reaches OpenURL; any other text, an empty one
        // included, is just logged.
        if (Application::IsWebLink(moreLink))
            Application::OpenURL(moreLink);
        else
            LogWarning("moreLink", "not an http or https link: " + moreLink);
    } else if (btnName == "Exit") {
        Show(pExit, true);
    } else if (btnName == "Yes") {
        Show(pExit, false);
        Application::Quit();
    } else if (btnName == "No") {
        Show(pExit, false);
    }
    // Reached for every name, so "Share" and unknown names click too.
    PlayClick();
}

void LevelSelection::ButtonEvents(const std::string& btnName) {
    // 0 stands for "not a level", which lets "Back" and unknown names fall through to the tests
    // below.
    const int level = btnName == "1" ? 1 : btnName == "2" ? 2 : btnName == "3" ? 3 : 0;
    if (level > 0) {
        // Stored before the load starts, so the chosen level is already in place when the race
        // scene comes up.
        Prefs().SetInt(kLevel, level);
        Show(pLoading, true);
        StartRoutine(LoadLevel("Scene1"));
    } else if (btnName == "Back") {
        StartRoutine(LoadLevel("VehicleSelection"));
    }
    PlayClick();
}

void LevelSelection::OnSoundOn() {
    Show(soundOn, true);
    Show(soundOff, false);
    // Update picks this value up on its next run, so no audio source is touched here.
    Prefs().SetInt(kSound, 1);
}

void LevelSelection::OnSoundOff() {
    Show(soundOn, false);
    Show(soundOff, true);
    Prefs().SetInt(kSound, 0);
}

void LevelSelection::OnPointerDrag() {
    // Each call moves the bar by a fixed 0.2, from 0.3 to 0.5 for example, whatever the length or
    // direction of the drag.
    if (Scrollbar* s = scrollBar.get()) s->SetValue(s->value() + 0.2f);
}

// The name is taken by value because a coroutine keeps its own copy of such a parameter; a
// reference could dangle once the caller's string is gone.
Routine LevelSelection::LoadLevel(std::string levelName) {
    Show(pLoading, true);
    std::shared_ptr<AsyncOperation> op = engine().LoadSceneAsync(levelName);
    if (Slider* s = loadingSlider.get()) s->SetValue(op->progress);
    co_await WaitSeconds{kLoadingWait};
    if (!op->isDone) co_await WaitFrame{};
}

void LevelSelection::PlayClick() {
    if (AudioSource* a = audioSource.get()) a->PlayOneShot(btnClickSnd);
}

} // namespace fr
