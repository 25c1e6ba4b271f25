#pragma once
// The controller of the two menu screens: the main menu ("MainMenu": "Play", "Share", "More",
// "Exit" with its "Yes"/"No" confirmation, the sound control) and the level selector
// ("LevelSelection": levels "1" to "3" under their locks, "Back", the loading panel). Buttons
// below it call it with their own names; which handler they reach follows the loaded scene.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/core/Component.h"
#include "platform/render/Camera.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UiEvents.h"

namespace fr {

class LevelSelection : public Component, public IButtonHandler {
  public:
    // settings
    std::vector<Handle<GameObject>> locks; ///< lock objects of the levels, level 1 first
    Handle<GameObject> pLoading;           ///< loading panel, shown while a scene loads
    Handle<GameObject> pExit;              ///< exit confirmation panel
    Handle<Slider> loadingSlider;          ///< load progress on the loading panel
    std::string shareLink;                 ///< not used ("Share" only clicks)
    std::string moreLink;                  ///< opened by "More" when it is an http or https link
    Handle<Scrollbar> scrollBar;           ///< the level panel's scrollbar, nudged by OnPointerDrag
    Handle<AudioSource> audioSource;       ///< plays the button click
    std::shared_ptr<AudioClip> btnClickSnd;
    Handle<GameObject> soundOn;  ///< shown while sound is on; pressing it turns sound off
    Handle<GameObject> soundOff; ///< shown while sound is off; pressing it turns sound on
    Handle<Camera> camera;       ///< not used

    // state
    int UnlockLevelNum = 0; ///< "UnlockLevel" as the level selector found it

    static constexpr float kLoadingWait = 3; ///< game seconds the loading routine waits

    void MainMenuButtonEvents(const std::string& btnName);
    void ButtonEvents(const std::string& btnName);
    void OnSoundOn();
    void OnSoundOff();
    void OnPointerDrag();
    Routine LoadLevel(std::string levelName);

    void OnButtonClick(const std::string& buttonName) override;
    void Start() override;
    void Update() override;

  private:
    void PlayClick();
    bool mainMenu_ = false; ///< the loaded scene is "MainMenu"
};

} // namespace fr
