#pragma once
// An engine for in-process tests: the saved progress in memory (empty until the test fills it) and
// the sound switched off, so nothing touches the player's files or a sound card.
#include <memory>

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/store/PrefStore.h"

namespace fr::test {

/// Audio sources play into nothing; the rest of the sound code runs as in the game.
inline void AddSilentAudio(Engine& e) {
    e.AddSystem(std::make_unique<AudioSystem>(e, AudioSettings{.backend = AudioBackend::Off}));
}

struct SilentEngine {
    ScopedPrefs prefs; ///< before the engine, so the engine only ever sees the memory store
    Engine e;

    SilentEngine() { AddSilentAudio(e); }
};

} // namespace fr::test
