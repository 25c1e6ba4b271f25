#pragma once
// The race controller. Sits on the race scene's object tagged "Canvas", next to the touch controls:
// it spawns the chosen vehicle, sets the level's laps and fuel, runs the fuel clock, the heads-up
// display and the end-of-race rules, answers every race button by name, refills boost from the
// stored charges, runs the start countdown and rights a vehicle left on its side, and sends the
// chase vehicle. Other race components find it on the "Canvas" object and use its fields directly;
// the vehicles and the track see only its `RaceLink` part.
//
// Pause: the race is paused by a time scale of 0. A panel opens at once and the race freezes 1 s of
// game time later; every frame in which no race panel is visible sets the time scale back to 1.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/core/Assets.h"
#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Material.h"
#include "platform/render/Texture.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiEvents.h"
#include "vehicle/RaceLink.h"

namespace fr {

class AdsController;
class CameraControl;
class VehicleParent;
class Motor;
class Transmission;
class GearboxTransmission;
class ContinuousTransmission;
class StuntDetect;
class PropertyToggleSetter;
class MobileInput;

class VehicleMenu : public RaceLink, public IButtonHandler {
  public:
    // ---- settings: references
    Handle<AdsController> ads;               ///< the scene's ad dispatcher (interstitials only)
    MaterialPtr roadMat;                     ///< the road's material; its texture changes per level
    std::vector<TexturePtr> roadTextures;    ///< road texture of levels 1, 2, 3
    Handle<Slider> feulSlider;               ///< fuel gauge, 0..totalTime
    Handle<Slider> loadingSlider;            ///< progress bar of the loading overlay
    Handle<GameObject> Menu;                 ///< a menu object of the race scene, hidden at start
    Handle<GameObject> hud;                  ///< heads-up display root, shown at start
    Handle<CameraControl> cam;               ///< the chase camera
    Vec3 spawnPoint;                         ///< m, world position the player's vehicle is placed at
    Vec3 spawnRot{0, 0, 1};                  ///< world direction the spawned vehicle faces
    std::vector<TemplateRef> vehicles;       ///< vehicle template per garage vehicle, by "VehicleIndex"
    std::vector<TemplateRef> chaseVehicle;   ///< chase template per garage vehicle, by "VehicleIndex"
    TemplateRef chaseVehicleDamage;          ///< the damage chase template (spawned only on request)
    Handle<Text> speedText;                  ///< "NN MPH"
    Handle<Text> gearText;                   ///< "Gear: N" or "Ratio: 0.00"
    Handle<Text> propertySetterText;         ///< steering mode
    Handle<Text> scoreText;                  ///< "Score: n"
    Handle<Text> timeText;                   ///< fuel seconds left
    Handle<Text> lapsText;                   ///< "lap/laps"
    Handle<Text> expText;                    ///< stored experience
    Handle<Text> cashText;                   ///< stored cash
    Handle<Text> counterText;                ///< revive countdown digit
    Handle<Text> rePairText;                 ///< stored repair kits
    Handle<Text> boostText;                  ///< stored boost charges
    Handle<Text> gemText;                    ///< stored gems
    Handle<Text> gameStartText;              ///< start countdown; must not start as "Start"
    Handle<Text> gameOverText;               ///< "Fuel Ended!" or "Crashed!"
    Handle<Slider> rpmMeter;                 ///< engine speed, 0..1
    Handle<GameObject> pLoading;             ///< the loading overlay
    std::vector<Handle<GameObject>> panels;  ///< 0 pause, 1 game over, 2 level complete, 3 shop, 4 revive
    std::shared_ptr<AudioClip> gameStartSnd; ///< race start
    std::shared_ptr<AudioClip> gameOverSnd;
    std::shared_ptr<AudioClip> levelCompleteSnd;
    std::shared_ptr<AudioClip> noBoostSnd;  ///< boost pressed with no charges
    std::shared_ptr<AudioClip> noRepairSnd; ///< "Repair" with no kits
    int totalCash = 0;                      ///< cash bonus banked when a level is completed
    int r5RequiredCash = 0;                 ///< price of 5 repair kits
    int r10RequiredCash = 0;                ///< price of 10 repair kits
    int b5RequiredCash = 0;                 ///< price of 5 boost charges
    int b10RequiredCash = 0;                ///< price of 10 boost charges
    int r15_b15RequiredCash = 0;            ///< price of 15 boost charges and 15 repair kits
    std::string gameId;                     ///< setting: the game's id on the video-ad service

    // ---- race state
    int totalLaps = 0;                           ///< laps in this race
    float stuntEndTime = -1;                     ///< s the last stunt text stays on screen
    float chaseCarSpawnTime = 0;                 ///< s of chase-spawn cool-down left
    int chaseCarNum = 0;                         ///< chase vehicles sent this race
    Handle<GameObject> newVehicle;               ///< the spawned player vehicle
    Handle<VehicleParent> vp;                    ///< its hub
    Handle<Motor> engine;                        ///< its first engine (hides Component::engine())
    Handle<Transmission> trans;                  ///< its first transmission
    Handle<GearboxTransmission> gearbox;         ///< trans, when it is a gearbox
    Handle<ContinuousTransmission> varTrans;     ///< trans, when it is continuously variable
    Handle<StuntDetect> stunter;                 ///< its stunt detector
    Handle<PropertyToggleSetter> propertySetter; ///< its steering-preset switcher
    Handle<MobileInput> mInput;                  ///< the touch controls on this object
    std::vector<Handle<RigidBody>> rigidBodies; ///< every body present at the start (frozen in the countdown)
    bool autoShift = false;                     ///< race option: automatic shifting (off)
    bool assist = true;                         ///< race option: driving assists (on)
    bool stuntMode = true;                      ///< race option: stunts shown (on)

    // ---- once-per-race guards (0 = not yet)
    int i = 0;  ///< level-complete progression applied
    int i2 = 0; ///< revive countdown started
    int z = 0;  ///< fuel-out game over raised
    int gs = 0; ///< start countdown started
    int s = 0;  ///< game-over sound and video ad
    int l = 0;  ///< level-complete sound and video ad
    int a = 0;  ///< shop interstitial
    int b = 0;  ///< a boost charge taken from the store, not yet delivered
    int d = 0;  ///< no-boost sound played since the last charge was taken

    // ---- operations
    /// Hides every panel and sets the time scale to 1.
    void PlayGame();
    /// Spawns template `vehicle` at `pos` facing `rot` and wires it to the camera and the display.
    void SpawnVehicle(int vehicle, Vec3 pos, Vec3 rot);
    /// Laps, fuel time, fuel gauge and road texture for the stored level.
    void SetLevelValues();
    /// Shows the stunt text again (scheduled 6 s after a frame that found it hidden).
    void makeActive();
    void GameOverFunction();
    void LevelCompleteFunction();
    /// Every race button calls this with its own name; unknown names do nothing.
    void ButtonEvents(const std::string& btnName);
    /// Refills the engine's boost from the stored charges; opens the shop when there are none.
    void BoostControll();
    void ShiftGear(int gear) override;
    void ChangeGear() override;
    void SpawnChaseVehicle();
    void SpawnChaseVehicleDamage();

    // ---- timed routines
    Routine SetCounterText();  ///< revive countdown 5..0, one second apart
    Routine Menues(int index); ///< shows panel `index` with its once-per-race effects
    Routine wait(float t);     ///< time scale 0 after `t` s of game time
    Routine ShowAdWhenReady(); ///< one video ad as soon as one is ready
    Routine CallBoostPanel();  ///< the shop for a boost press with no charges
    Routine LoadLevel(std::string levelName);
    Routine SetStartCounterText(); ///< "3", "2", "1", "Start", then every body released
    Routine RespawnVehicle();      ///< rights a vehicle still tilted after 5 s

    // ---- display formats and level table (the HUD shows these; tests read them directly)
    /// Rounded half away from zero to a whole number ("0").
    static std::string FormatWhole(float v);
    /// Two decimals, half away from zero ("0.00").
    static std::string FormatTwoDecimals(float v);
    /// "Gear: R" for gear 0, "Gear: N" for 1, else the forward gear's number.
    static std::string GearLabel(int currentGear);
    /// Metres per second shown as whole miles per hour: "NN MPH".
    static std::string SpeedLabel(float velMag);
    static std::string SteeringLabel(int preset);
    struct LevelValues {
        bool set = false;     ///< laps and fuel set; otherwise the scene's values stand
        int laps = 0;         ///< laps of the race
        float seconds = 0;    ///< s of fuel, a full tank
        int roadTexture = -1; ///< entry of roadTextures, -1 to leave the road alone
    };
    /// Laps, fuel and road of `level` (1..3) after `counter` completions short of experience.
    static LevelValues LevelTable(int level, int counter);

    /// Whether panel `index` is shown.
    bool PanelVisible(int index) const;

    /// A rotation counts as tilted past these quaternion components.
    static bool Tilted(const Quat& q);
    /// The upright rotation for a tilted `q`: (0, y, 0, z) normalised; heading kept when that is zero.
    static Quat Righted(const Quat& q);

    void OnButtonClick(const std::string& buttonName) override { ButtonEvents(buttonName); }
    void Start() override;
    void Update() override;
    void FixedUpdate() override;

  private:
    /// `vehicle` when the list has it; else 0, said once in the log.
    static int TemplateIndex(int vehicle, size_t count, const char* what);
    GameObject* SpawnChaser(const TemplateRef& tmpl, Vec3 pos);
    /// Escape, the controller's Back and the phone's back button pause and resume; losing focus (or
    /// being minimised or sent away) pauses. A pause asked for so is kept until the race stands frozen
    /// behind the pause panel: the start second, which shuts every panel, only puts it off.
    void DesktopPause();
    /// The countdown shows "Start": every frame of it shuts the panels.
    bool InStartSecond() const;
    void Repair();
    bool AnyPanelVisible(int last) const;
    void ShowPanel(int index, bool on);

    std::string failReason_;    ///< why the race is being lost, for the props
    bool fuelOutOffer_ = false; ///< the fuel ran out while gems were held: the revive offer is running
    int pausedWritten_ = -1;    ///< the pause flag last written for the props
    bool pauseOwed_ = false;    ///< the player asked to pause, or left: not yet frozen behind the panel
};

} // namespace fr
