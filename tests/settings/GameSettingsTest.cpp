/*
 * Saves game settings to a key-value store and loads them back, checking that each value survives,
 * that untouched defaults are not written, and that a bad stored value falls back to its default
 * with one logged warning. The first test goes through a file on disk and opens it twice, which
 * stands for a restart of the game. The other two work on a ScopedPrefs store made for the test or
 * for the table row. Where warnings are counted, the log is cleared just before the load, so lines
 * left by earlier steps do not enter the count.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/Log.h"
#include "platform/store/PrefStore.h"
#include "settings/GameSettings.h"

using namespace fr;

namespace {

// Counts by tag alone, whatever a line says: the comparison adds 1 for a match and 0 otherwise.
// The result is a number of warnings only while nothing else is logged under that tag.
int WarningsFrom(std::string_view tag) {
    int n = 0;
    for (const LogLine& l : log::Lines()) n += l.tag == tag;
    return n;
}

/// Every setting away from its default.
GameSettings Changed() {
    GameSettings s;
    s.steering = SteeringMode::Buttons;
    s.tiltSensitivity = 170;
    // Sine and cosine of 40 degrees, a phone held rolled to one side. Both have at most four
    // decimals, so the store's four-decimal text loses no more than float rounding.
    s.tiltCalibration = Vec3{0.6428f, 0.766f, 0};
    s.buttonSize = 130;
    s.buttonOpacity = 40;
    s.pedalsLeft = true;
    // A successful Bind is expected to give back something that tests false, so these lines also
    // fail if a chosen key clashes with another action. The three calls cover three different
    // slots: key, controller and alternate key.
    EXPECT_FALSE(s.actions.Bind(InputAction::Boost, BindSlot::Key, "b"));
    EXPECT_FALSE(s.actions.Bind(InputAction::Camera, BindSlot::Controller, "controller dpad down"));
    EXPECT_FALSE(s.actions.Bind(InputAction::Handbrake, BindSlot::AltKey, "[0]"));
    s.actions.SetDeadZone(0.3f);
    s.masterVolume = 70;
    s.musicVolume = 20;
    // Zero is a real value here and has to come back as one, not be taken for a missing key.
    s.effectsVolume = 0;
    s.quality = QualityPreset::High;
    s.renderScale = 80;
    s.fullscreen = true;
    s.frameRateCap = 0;
    s.showFps = true;
    return s;
}

TEST(GameSettings, EverySettingSurvivesARestart) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "fuelrush-settings-test";
    // The directory name is fixed, so whatever an earlier run left there is removed first; old
    // keys would otherwise show up in the check over all keys below.
    std::filesystem::remove_all(dir);
    const std::string path = (dir / "progress.db").string();
    const GameSettings saved = Changed();
    {
        // The inner block lets go of the first store before the path is opened again, so the
        // second one has to start from what reached the file.
        auto store = OpenPrefStore(path);
        store->SetInt("TotalCash", 500); // the game's own keys stay as they are
        EXPECT_TRUE(saved.Save(*store));
        EXPECT_TRUE(store->Unsaved().empty()) << "durable when Save returns";
    }
    // Drops anything logged while saving, so the zero expected below speaks for the reopening and
    // the load.
    log::Clear();
    auto store = OpenPrefStore(path);
    const GameSettings read = GameSettings::Load(*store);
    EXPECT_EQ(WarningsFrom("settings"), 0);
    EXPECT_EQ(read.steering, saved.steering);
    EXPECT_EQ(read.tiltSensitivity, saved.tiltSensitivity);
    // An assertion rather than an expectation, because the next lines dereference the optional.
    ASSERT_TRUE(read.tiltCalibration);
    EXPECT_NEAR(read.tiltCalibration->x, 0.6428f, 1e-4f);
    EXPECT_NEAR(read.tiltCalibration->y, 0.766f, 1e-4f);
    EXPECT_EQ(read.actions, saved.actions);
    // Comparing the whole struct catches a field that the checks above do not name. The
    // calibration went through decimal text and may differ in its last bits, so the saved one is
    // copied in before the exact comparison.
    GameSettings same = read;
    same.tiltCalibration = saved.tiltCalibration; // written with four decimals
    EXPECT_EQ(same, saved) << "every other field as saved";
    EXPECT_EQ(store->GetInt("TotalCash", 0), 500);
    // Searching backwards from position 0 can only match at the very start, so rfind here tests
    // for the prefix "Settings.".
    for (const auto& [key, value] : store->All())
        EXPECT_TRUE(key == "TotalCash" || key.rfind("Settings.", 0) == 0) << key << ": a key of our own";
    std::filesystem::remove_all(dir);
}

TEST(GameSettings, UntouchedSettingsStayOutOfTheStoreAndAWriteHappensOnlyOnChange) {
    ScopedPrefs prefs;
    GameSettings s;
    EXPECT_TRUE(s.Save(prefs.Store()));
    EXPECT_TRUE(prefs.Store().All().empty()) << "defaults are not written";
    s.musicVolume = 30;
    s.Save(prefs.Store());
    ASSERT_EQ(prefs.Store().All().size(), 1u);
    EXPECT_EQ(prefs.Store().GetInt(SettingsKeys::kMusicVolume, 0), 30);
    // The key already holds 30. If the save skipped it for being at its default, the next load
    // would bring 30 back.
    s.musicVolume = 100;
    s.Save(prefs.Store());
    EXPECT_EQ(prefs.Store().GetInt(SettingsKeys::kMusicVolume, 0), 100)
        << "back to the default is written too";
}

TEST(GameSettings, ABadStoredValueReadsItsDefaultWithOneLogLine) {
    using namespace SettingsKeys;
    using Put = std::function<void(PrefStore&)>;
    // The key is captured as a view and must outlive the row, which holds for the constants and
    // literals passed below. The text value is copied into a string of its own.
    auto putInt = [](std::string_view k, int v) { return Put([=](PrefStore& p) { p.SetInt(k, v); }); };
    auto putText = [](std::string_view k, const char* v) {
        return Put([k, v = std::string(v)](PrefStore& p) { p.SetString(k, v); });
    };
    using Check = std::function<bool(const GameSettings&)>;
    // The checks in the table capture this object by reference, so it has to be declared before
    // the rows and stay unchanged.
    const GameSettings d;
    struct Row {
        const char* why;
        Put put;
        Check isDefault;
    };
    // Each row plants one bad value. Some break the type, some the format, and some the range,
    // such as 101 for a volume that ends at 100. Binding rows are text in three parts divided by
    // bars, with the key first: "w||" gives Camera only the key W, which Accelerate already has by
    // default, so the row is refused as a conflict.
    const Row rows[] = {
        {"steering of an unknown kind", putText(kSteering, "Wheel"),
         [&](const GameSettings& s) { return s.steering == d.steering; }},
        {"steering stored as a number", putInt(kSteering, 1),
         [&](const GameSettings& s) { return s.steering == d.steering; }},
        {"sensitivity above 2x", putInt(kTiltSensitivity, 250),
         [&](const GameSettings& s) { return s.tiltSensitivity == d.tiltSensitivity; }},
        {"sensitivity stored as text", putText(kTiltSensitivity, "fast"),
         [&](const GameSettings& s) { return s.tiltSensitivity == d.tiltSensitivity; }},
        {"a calibration that is not three numbers", putText(kTiltCalibration, "0.6 0.7"),
         [&](const GameSettings& s) { return !s.tiltCalibration; }},
        {"a calibration with no gravity in it", putText(kTiltCalibration, "0 0 0"),
         [&](const GameSettings& s) { return !s.tiltCalibration; }},
        {"a calibration that is not finite", putText(kTiltCalibration, "nan 1 0"),
         [&](const GameSettings& s) { return !s.tiltCalibration; }},
        {"button size below the smallest", putInt(kButtonSize, 10),
         [&](const GameSettings& s) { return s.buttonSize == d.buttonSize; }},
        {"opacity of 0 would hide the pedals", putInt(kButtonOpacity, 0),
         [&](const GameSettings& s) { return s.buttonOpacity == d.buttonOpacity; }},
        {"pedals side not 0 or 1", putInt(kPedalsLeft, 7),
         [&](const GameSettings& s) { return s.pedalsLeft == d.pedalsLeft; }},
        {"a binding row naming no key", putText("Settings.Keys.Boost", "rocket||controller x"),
         [&](const GameSettings& s) { return s.actions == d.actions; }},
        {"a binding row on the back button", putText("Settings.Keys.Restart", "escape||"),
         [&](const GameSettings& s) { return s.actions == d.actions; }},
        {"two actions on one key", putText("Settings.Keys.Camera", "w||"),
         [&](const GameSettings& s) { return s.actions == d.actions; }},
        {"a dead zone of 90 %", putInt(kDeadZone, 90),
         [&](const GameSettings& s) { return s.actions.deadZone() == d.actions.deadZone(); }},
        {"a volume above 100", putInt(kMasterVolume, 101),
         [&](const GameSettings& s) { return s.masterVolume == d.masterVolume; }},
        {"a negative volume", putInt(kEffectsVolume, -5),
         [&](const GameSettings& s) { return s.effectsVolume == d.effectsVolume; }},
        {"an unknown quality", putText(kQuality, "Ultra"), [&](const GameSettings& s) { return !s.quality; }},
        {"quality names are exact", putText(kQuality, "high"),
         [&](const GameSettings& s) { return !s.quality; }},
        {"a render scale of 20 %", putInt(kRenderScale, 20),
         [&](const GameSettings& s) { return !s.renderScale; }},
        {"fullscreen not 0 or 1", putInt(kFullscreen, 2),
         [&](const GameSettings& s) { return !s.fullscreen; }},
        {"a frame-rate cap of 45", putInt(kFrameRateCap, 45),
         [&](const GameSettings& s) { return s.frameRateCap == d.frameRateCap; }},
        {"show FPS as text", putText(kShowFps, "yes"), [&](const GameSettings& s) { return !s.showFps; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // A fresh store for each row keeps the bad value of one row from adding a warning to the
        // next.
        ScopedPrefs prefs;
        row.put(prefs.Store());
        log::Clear();
        const GameSettings s = GameSettings::Load(prefs.Store());
        EXPECT_TRUE(row.isDefault(s));
        // Exactly one: none would mean the value was dropped silently, two that the same fault was
        // reported twice.
        EXPECT_EQ(WarningsFrom("settings"), 1);
        EXPECT_EQ(s, d) << "and nothing else differs";
    }
}

} // namespace
