/*
 * Holds the playback state of sources and the motion of listeners without calling OpenAL. Play,
 * Pause and Stop change fields; AudioSystem reads them in EndFrame, matches its voices to them and
 * moves the positions on. A new serial_ tells it that the main sound was restarted or stopped,
 * while one-shots are a separate list with ids of their own.
 */
#include "platform/audio/Audio.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(AudioSource, t) {
    t.Field("clip", &AudioSource::clip);
    t.Field("volume", &AudioSource::volume);
    t.Field("pitch", &AudioSource::pitch);
    t.Field("loop", &AudioSource::loop);
    t.Field("mute", &AudioSource::mute);
    t.Field("playOnAwake", &AudioSource::playOnAwake);
    t.Field("spatialBlend", &AudioSource::spatialBlend);
    t.Field("minDistance", &AudioSource::minDistance);
    t.Field("maxDistance", &AudioSource::maxDistance);
    t.Field("outputAudioMixerGroup", &AudioSource::outputAudioMixerGroup);
    t.Field("bus", &AudioSource::bus);
}

FR_COMPONENT(AudioListener, t) { t.Field("velocityUpdateMode", &AudioListener::velocityUpdateMode); }

// ---- AudioSource --------------------------------------------------------------------------------

void AudioSource::OnEnable() {
    if (!registered_) engine().GetSystem<AudioSystem>().Register(*this);
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Play() { PlayDelayed(0); }

void AudioSource::PlayDelayed(float seconds) {
    if (!isActiveAndEnabled()) return; // a disabled source cannot play
    if (!std::isfinite(seconds)) {
        LogWarning("audio", name() + ": play delay refused: not finite");
        return;
    }
    if (!registered_) engine().GetSystem<AudioSystem>().Register(*this);
    // Without a new serial, replaying the same clip would look like the sound already running, and
    // its voice would not start over.
    ++serial_;
    paused_ = false;
    position_ = 0;
    delay_ = std::max(0.0f, seconds);
    // Kept for comparison: when clip is swapped later, the two differ and AudioSystem lets the
    // voice go.
    playingClip_ = clip.get();
    playing_ = clip != nullptr;
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    if (!oneShot || !isActiveAndEnabled()) return;
    if (!std::isfinite(volumeScale)) {
        LogWarning("audio", name() + ": one-shot volume refused: not finite");
        return;
    }
    if (!registered_) engine().GetSystem<AudioSystem>().Register(*this);
    shots_.push_back({oneShot, std::max(0.0f, volumeScale), 0.0, nextShot_++});
}

void AudioSource::Stop() {
    if (playing_ || paused_ || !shots_.empty()) ++serial_;
    playing_ = paused_ = false;
    delay_ = position_ = 0;
    playingClip_ = nullptr;
    shots_.clear();
}

void AudioSource::Pause() {
    // One-shots are unaffected: they play on while the main sound is paused.
    if (playing_) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

// True during the start delay as well, since playing_ is set from the moment of the call.
bool AudioSource::isPlaying() const { return (playing_ && !paused_) || !shots_.empty(); }

// ---- AudioListener ------------------------------------------------------------------------------

void AudioListener::OnEnable() {
    engine().GetSystem<AudioSystem>().Register(*this);
    // Forgetting the old position keeps a move made while disabled from counting as speed.
    havePos_ = false;
    velocity = {};
}

void AudioListener::Measure(float dt) {
    Vec3 p = transform().position();
    // With dt at 0 the last velocity stays. A move of 2 units in 0.02 s gives 100 units per
    // second.
    if (havePos_ && dt > 0)
        velocity = (p - lastPos_) / dt;
    else if (!havePos_)
        velocity = {};
    lastPos_ = p;
    havePos_ = true;
}

void AudioListener::FixedUpdate() {
    if (velocityUpdateMode == AudioVelocityUpdateMode::Fixed) Measure(engine().time.fixedDeltaTime);
}

void AudioListener::Update() {
    if (velocityUpdateMode != AudioVelocityUpdateMode::Fixed) Measure(engine().time.deltaTime);
}

} // namespace fr
