#pragma once
// The running game's settings: read from the store when the first scene that wants them starts
// (and again when the store is replaced), put into effect then, and changed by the settings screen.
//
//   SettingsSystem& ss = engine.GetSystem<SettingsSystem>();
//   GameSettings s = ss.settings();
//   s.musicVolume = 40;
//   ss.Change(s);   // written to the store and in effect within this frame
#include "platform/core/Engine.h"
#include "platform/store/PrefStore.h"
#include "settings/GameSettings.h"

namespace fr {

class SettingsSystem : public EngineSystem {
  public:
    explicit SettingsSystem(Engine& engine);

    /// The settings in effect (reloaded and applied when the store has been replaced).
    const GameSettings& settings();
    /// Writes what changed and applies it at once.
    void Change(const GameSettings& s);
    /// Puts `s` into effect; `before`, when given, limits the quality and fullscreen to what changed.
    static void Apply(const GameSettings& s, Engine& engine, const GameSettings* before);

  private:
    void Reload();
    Engine& engine_;
    const PrefStore* store_ = nullptr;
    GameSettings settings_;
};

} // namespace fr
