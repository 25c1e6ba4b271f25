/*
 * Plays the sources through OpenAL by comparing state once per frame. EndFrame updates the
 * listener, lets Sync bring each source's voices in line with its fields, renders a block if the
 * loopback device is used, and then lets Advance move the engine's own play positions. Those
 * positions, not OpenAL, decide when a sound ends, so sources still finish and loop with no
 * device. Impl owns the device, context, voices and buffers; voices are recycled through a free
 * list, and the Sent records hold back calls that would change nothing.
 */
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/audio/Audio.h"
#include "platform/core/Log.h"

namespace fr {

AudioSettings AudioSystem::defaultSettings{};

namespace {

constexpr size_t kShotsReserved = 8; // one-shots a source holds before its list grows
constexpr float kMaxPitch = 16;      // OpenAL Soft resamples up to 255x; no game sound needs more than this

/// The engine is left-handed (z forward); OpenAL is right-handed (-z forward).
void ToAl(Vec3 v, float out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

/// Whether there is anything to play sound on: a sound card, or a sound server to hand it to.
/// Without either, opening the device only has the sound libraries print their failures line by line.
bool SoundOutputAvailable() {
#if defined(__linux__) && !defined(__ANDROID__)
    // A non-empty value counts as a sound output without looking further; PULSE_SERVER, for one,
    // can name a remote server that leaves no trace on this machine.
    for (const char* chosen : {"PULSE_SERVER", "ALSOFT_DRIVERS", "JACK_DEFAULT_SERVER"})
        if (const char* v = std::getenv(chosen); v && *v) return true;
    std::error_code ec;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
        for (const char* server : {"pulse/native", "pipewire-0"})
            if (std::filesystem::exists(std::filesystem::path(run) / server, ec)) return true;
    for (const auto& device : std::filesystem::directory_iterator("/dev/snd", ec))
        if (device.path().filename().string().rfind("pcm", 0) == 0) return true;
    return false;
#else
    return true; // phones and other desktops always have their sound service
#endif
}

const char* BackendName(AudioBackend b) {
    switch (b) {
    case AudioBackend::Device:
        return "device";
    case AudioBackend::Null:
        return "null";
    case AudioBackend::Loopback:
        return "loopback";
    case AudioBackend::Off:
        return "off";
    }
    return "?";
}

} // namespace

struct AudioSystem::Impl {
    /// What a voice was last told: only changes go to OpenAL, each call of which takes its lock.
    struct Sent {
        // False makes Params send everything once. A recycled voice still carries the settings of
        // its last user, so a fresh record must start this way.
        bool valid = false;
        float gain = 0, pitch = 0;
        bool spatial = false;
        bool placed = false; ///< position and distances sent since it became spatial
        float position[3] = {0, 0, 0};
        float reference = 0, maxDistance = 0;
        // -1 equals neither 0 nor 1, so the first call to Looping goes through.
        int looping = -1;
    };
    // serial and clip are those the voice was last started with; Sync restarts it when the
    // source's differ.
    struct Voice {
        ALuint id = 0;
        uint32_t serial = 0;
        const AudioClip* clip = nullptr;
        bool started = false;
        bool paused = false;
        Sent sent;
    };
    struct ShotVoice {
        uint64_t shot = 0; ///< the one-shot's id on its source
        ALuint id = 0;     ///< 0: no voice could be had, the shot stays silent
        Sent sent;
    };
    // One per registered source. The handle gives null once the source is gone, and EndFrame then
    // frees its voices and drops the record.
    struct Record {
        Handle<AudioSource> src;
        Voice main;
        std::vector<ShotVoice> shots;
    };

    AudioSettings settings;
    AudioBackend running = AudioBackend::Off;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    int rate = 44100;

    std::vector<Record> records;
    std::vector<Handle<AudioListener>> listeners;
    // The stored shared_ptr keeps the clip alive, so its address cannot be taken by another clip
    // while it serves as key. The number is the OpenAL buffer, 0 if the upload was refused.
    std::map<const AudioClip*, std::pair<std::shared_ptr<AudioClip>, ALuint>> buffers;
    std::vector<ALuint> freeVoices;
    size_t voicesInUse = 0;
    bool warnedVoices = false;
    bool warnedListeners = false;
    struct ListenerSent {
        bool valid = false;
        float position[3], velocity[3], orientation[6], gain;
    } listenerSent;

    std::vector<float> capture;
    double carry = 0; ///< fraction of a frame not rendered yet

    bool al() const { return context != nullptr; }

    // OpenAL calls act on the current context, and other code in the process, such as a second
    // AudioSystem, may have made another one current.
    void MakeCurrent() {
        if (context && alcGetCurrentContext() != context) alcMakeContextCurrent(context);
    }

    // A false return can leave a device open, so the constructor follows it with Close.
    bool Open(AudioBackend want) {
        if (want == AudioBackend::Off) return false;
        if (want == AudioBackend::Device) {
            device = SoundOutputAvailable() ? alcOpenDevice(nullptr) : nullptr;
            if (!device) {
                LogWarning("audio", "no sound device; running silent");
                return false;
            }
            context = alcCreateContext(device, nullptr);
        } else {
            // The loopback device never touches the hardware and only mixes when asked to.
            if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
                LogWarning("audio", "OpenAL has no loopback device; sound is off");
                return false;
            }
            auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
                alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
                alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
            renderSamples =
                reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
            device = openLoopback ? openLoopback(nullptr) : nullptr;
            if (!device || !supported || !renderSamples ||
                !supported(device, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
                LogWarning("audio", "loopback device unavailable; sound is off");
                return false;
            }
            // The format must be the one asked about above and the one Render expects: stereo
            // floats at rate. The 0 ends the list.
            const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                                    ALC_STEREO_SOFT,
                                    ALC_FORMAT_TYPE_SOFT,
                                    ALC_FLOAT_SOFT,
                                    ALC_FREQUENCY,
                                    rate,
                                    0};
            context = alcCreateContext(device, attrs);
        }
        if (!context) {
            LogWarning("audio", "OpenAL context could not be made; sound is off");
            return false;
        }
        alcMakeContextCurrent(context);
        // No loss of volume inside the reference distance, then reference over distance at a
        // rolloff of 1: with a reference of 2, a source 8 away plays at 0.25. Past the maximum
        // distance the volume falls no further.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        // No Doppler shift: sources do not report their velocity, and a shift against the listener's
        // motion alone would bend every engine sound on a chase camera.
        alDopplerFactor(0.0f);
        alGetError();
        return true;
    }

    void Close() {
        if (context) {
            MakeCurrent();
            // Order matters: voices go first, since a buffer still attached to one cannot be
            // deleted, and the context goes before its device. Voices in use are moved to the free
            // list so that one call deletes the lot.
            for (Record& r : records) FreeVoices(r);
            records.clear();
            if (!freeVoices.empty()) alDeleteSources(ALsizei(freeVoices.size()), freeVoices.data());
            freeVoices.clear();
            for (auto& [key, b] : buffers) alDeleteBuffers(1, &b.second);
            buffers.clear();
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
            context = nullptr;
        }
        if (device) alcCloseDevice(device);
        device = nullptr;
    }

    ALuint Acquire() {
        if (!freeVoices.empty()) {
            ALuint id = freeVoices.back();
            freeVoices.pop_back();
            ++voicesInUse;
            return id;
        }
        ALuint id = 0;
        // An error left by an earlier call would otherwise be taken for a failure here.
        alGetError();
        alGenSources(1, &id);
        if (alGetError() != AL_NO_ERROR || id == 0) {
            if (!warnedVoices) LogWarning("audio", "out of OpenAL voices; extra sounds are silent");
            warnedVoices = true;
            return 0;
        }
        ++voicesInUse;
        return id;
    }

    void Release(ALuint id) {
        if (!id) return;
        alSourceStop(id);
        // Detaching lets the buffer be deleted later. It has to follow the stop, as OpenAL refuses
        // to change the buffer of a playing source.
        alSourcei(id, AL_BUFFER, 0);
        freeVoices.push_back(id);
        --voicesInUse;
    }

    void FreeVoices(Record& r) {
        Release(r.main.id);
        r.main = {};
        for (ShotVoice& shot : r.shots) Release(shot.id);
        r.shots.clear();
    }

    // Uploads a clip on first use and returns the same buffer after that. A failure is stored as
    // 0, so the upload and its warning are not repeated at each play while the entry lasts.
    ALuint Buffer(const std::shared_ptr<AudioClip>& clip) {
        auto it = buffers.find(clip.get());
        if (it != buffers.end()) return it->second.second;
        std::vector<int16_t> pcm(clip->samples.size());
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t(std::lround(Clamp(clip->samples[i], -1.0f, 1.0f) * 32767.0f));
        ALuint b = 0;
        alGenBuffers(1, &b);
        alBufferData(b, clip->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                     ALsizei(pcm.size() * sizeof(int16_t)), clip->sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            LogWarning("audio", clip->name + ": could not be handed to OpenAL");
            alDeleteBuffers(1, &b);
            b = 0;
        }
        buffers[clip.get()] = {clip, b};
        return b;
    }

    /// Buffers of clips nothing else holds any more (every voice using them has been stopped).
    void DropUnusedBuffers() {
        for (auto it = buffers.begin(); it != buffers.end();) {
            // A count of 1 is the map's own pointer, which means no source or other owner is left.
            if (it->second.first.use_count() == 1) {
                if (it->second.second) alDeleteBuffers(1, &it->second.second);
                it = buffers.erase(it);
            } else {
                ++it;
            }
        }
    }

    static bool Same(const float* a, const float* b, int n) {
        for (int i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

    void Params(ALuint id, const AudioSource& s, float volumeScale, float pitchFactor, float groupVolume,
                Sent& sent) {
        // The source's own volume is limited to 0..1, the product is not: a one-shot scale of 2 at
        // volume 0.25 gives 0.5. The master volume is missing here because it is set as the
        // listener's gain.
        const float gain = s.mute ? 0.0f : Clamp01(s.volume) * volumeScale * groupVolume;
        if (!sent.valid || gain != sent.gain) alSourcef(id, AL_GAIN, sent.gain = gain);
        // Playback is frozen at pitch 0 (the engine's clock stops too); OpenAL gets a tiny pitch
        // instead so no implementation can refuse the value and keep the old one.
        const float pitch = Clamp(s.pitch * pitchFactor, 1e-4f, kMaxPitch);
        if (!sent.valid || pitch != sent.pitch) alSourcef(id, AL_PITCH, sent.pitch = pitch);
        const bool spatial = s.spatialBlend > 0;
        // A flat sound is pinned to the listener's own position with no rolloff, so distance
        // neither pans nor weakens it. That overwrites AL_POSITION, hence placed is cleared and a
        // return to spatial sends position and distances again.
        if (!sent.valid || spatial != sent.spatial) {
            alSourcei(id, AL_SOURCE_RELATIVE, spatial ? AL_FALSE : AL_TRUE);
            alSourcef(id, AL_ROLLOFF_FACTOR, spatial ? 1.0f : 0.0f);
            if (!spatial) alSource3f(id, AL_POSITION, 0, 0, 0);
            sent.spatial = spatial;
            sent.placed = false;
        }
        sent.valid = true;
        if (!spatial) return;
        float p[3];
        ToAl(s.transform().position(), p);
        if (!sent.placed || !Same(p, sent.position, 3)) {
            alSourcefv(id, AL_POSITION, p);
            std::copy(p, p + 3, sent.position);
        }
        // Keeps the two distances in order: a minimum of 0 becomes 0.01, and a minimum of 5 with a
        // maximum of 2 gives 5 for both.
        const float reference = std::max(0.01f, s.minDistance), farthest = std::max(reference, s.maxDistance);
        if (!sent.placed || reference != sent.reference)
            alSourcef(id, AL_REFERENCE_DISTANCE, sent.reference = reference);
        if (!sent.placed || farthest != sent.maxDistance)
            alSourcef(id, AL_MAX_DISTANCE, sent.maxDistance = farthest);
        sent.placed = true;
    }

    static void Looping(ALuint id, bool loop, Sent& sent) {
        if (sent.looping != int(loop))
            alSourcei(id, AL_LOOPING, (sent.looping = int(loop)) ? AL_TRUE : AL_FALSE);
    }

    void Sync(Record& r, AudioSource& s, float pitchFactor, float groupVolume) {
        Voice& v = r.main;
        // A delayed or finished source holds no voice, and neither does one whose clip was swapped
        // since Play.
        bool want = s.playing_ && s.delay_ <= 0 && s.clip && s.clip.get() == s.playingClip_;
        if (!want) {
            if (v.id) Release(v.id);
            v = {};
        } else {
            // If no voice could be had, this tries again next frame, unlike a one-shot, which gets
            // one try.
            if (!v.id) v.id = Acquire();
            if (v.id) {
                Params(v.id, s, 1.0f, pitchFactor, groupVolume, v.sent);
                Looping(v.id, s.loop, v.sent);
                // Three causes start the sound: a new voice, a new Play on the same clip, or
                // another clip.
                if (!v.started || v.serial != s.serial_ || v.clip != s.clip.get()) {
                    alSourceStop(v.id);
                    alSourcei(v.id, AL_BUFFER, ALint(Buffer(s.clip)));
                    // position_ keeps running while no voice can be had, so a late start joins at
                    // the second the sound has reached.
                    if (s.position_ > 0) alSourcef(v.id, AL_SEC_OFFSET, float(s.position_));
                    alSourcePlay(v.id);
                    v.started = true;
                    v.paused = false;
                    v.serial = s.serial_;
                    v.clip = s.clip.get();
                }
                // Comes after the start, so a voice begun for a paused source is paused in the
                // same pass.
                if (s.paused_ != v.paused) {
                    if (s.paused_)
                        alSourcePause(v.id);
                    else
                        alSourcePlay(v.id);
                    v.paused = s.paused_;
                }
            }
        }
        // One-shots: start the new ones, stop the ones that ended or were cut.
        std::erase_if(r.shots, [&](const ShotVoice& voice) {
            for (auto& shot : s.shots_)
                if (shot.id == voice.shot) return false;
            Release(voice.id);
            return true;
        });
        for (auto& shot : s.shots_) {
            auto it = std::find_if(r.shots.begin(), r.shots.end(),
                                   [&](const ShotVoice& voice) { return voice.shot == shot.id; });
            if (it == r.shots.end()) {
                // Stored even when Acquire gave 0: the entry marks the shot as seen and prevents a
                // late start.
                ShotVoice& started = r.shots.emplace_back(ShotVoice{shot.id, Acquire(), {}});
                if (!started.id) continue;
                Params(started.id, s, shot.volumeScale, pitchFactor, groupVolume, started.sent);
                Looping(started.id, false, started.sent);
                alSourcei(started.id, AL_BUFFER, ALint(Buffer(shot.clip)));
                alSourcePlay(started.id);
            } else if (it->id) {
                Params(it->id, s, shot.volumeScale, pitchFactor, groupVolume, it->sent);
            }
        }
    }

    void UpdateListener(float masterVolume) {
        AudioListener* active = nullptr;
        size_t count = 0;
        for (auto it = listeners.begin(); it != listeners.end();) {
            if (!it->get()) {
                it = listeners.erase(it);
                continue;
            }
            if ((*it)->isActiveAndEnabled()) {
                if (!active) active = it->get();
                ++count;
            }
            ++it;
        }
        if (count > 1 && !warnedListeners) {
            LogWarning("audio", std::to_string(count) + " audio listeners are active; the first one is used");
            warnedListeners = true;
        }
        if (!al()) return;
        float pos[3] = {0, 0, 0}, vel[3] = {0, 0, 0};
        float orient[6] = {0, 0, -1, 0, 1, 0};
        if (active) {
            const Transform& t = active->transform();
            ToAl(t.position(), pos);
            ToAl(active->velocity, vel);
            ToAl(t.forward(), orient);
            ToAl(t.up(), orient + 3);
        }
        ListenerSent& sent = listenerSent;
        if (!sent.valid || !Same(pos, sent.position, 3)) alListenerfv(AL_POSITION, pos);
        if (!sent.valid || !Same(vel, sent.velocity, 3)) alListenerfv(AL_VELOCITY, vel);
        if (!sent.valid || !Same(orient, sent.orientation, 6)) alListenerfv(AL_ORIENTATION, orient);
        // The listener's gain scales the whole mix, which is how the master volume reaches the
        // voices.
        if (!sent.valid || masterVolume != sent.gain) alListenerf(AL_GAIN, masterVolume);
        std::copy(pos, pos + 3, sent.position);
        std::copy(vel, vel + 3, sent.velocity);
        std::copy(orient, orient + 6, sent.orientation);
        sent.gain = masterVolume;
        sent.valid = true;
    }

    void Render(float dt) {
        if (running != AudioBackend::Loopback) return;
        // At 44100 Hz a step of 1/64 s is 689.0625 sample frames: 689 are rendered, 0.0625 is
        // carried, and every sixteenth such step renders 690. Dropping the fraction would let the
        // capture fall behind the clock.
        carry += double(dt) * rate;
        int frames = int(std::floor(carry));
        carry -= frames;
        if (frames <= 0) return;
        size_t at = capture.size();
        capture.resize(at + size_t(frames) * 2);
        renderSamples(device, capture.data() + at, frames);
        // Counted in floats, two per frame. Over the limit the oldest part is cut, so the newest
        // sound remains.
        size_t limit = settings.captureLimitFrames * 2;
        if (capture.size() > limit) capture.erase(capture.begin(), capture.end() - std::ptrdiff_t(limit));
    }
};

AudioSystem::AudioSystem(Engine& engine) : AudioSystem(engine, defaultSettings) {}

AudioSystem::AudioSystem(Engine& engine, AudioSettings settings)
    : engine_(engine), impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.settings = settings;
    m.rate = Clamp(settings.sampleRate, 8000, 192000);
    // running stays Off when Open fails, and Close then gives back what it had opened.
    if (settings.backend == AudioBackend::Null)
        m.running = AudioBackend::Null; // mixes nothing, so OpenAL is never opened
    else if (m.Open(settings.backend))
        m.running = settings.backend;
    else
        m.Close();
    Log("audio", BackendName(m.running));
}

AudioSystem::~AudioSystem() { impl_->Close(); }

AudioBackend AudioSystem::backend() const { return impl_->running; }
int AudioSystem::sampleRate() const { return impl_->rate; }
size_t AudioSystem::voiceCount() const { return impl_->voicesInUse; }

std::vector<float> AudioSystem::TakeCapture() {
    std::vector<float> out;
    out.swap(impl_->capture);
    return out;
}

void AudioSystem::Register(AudioSource& s) {
    if (s.registered_) return;
    s.registered_ = true;
    // Room for the one-shots that overlap on a source (crashes 0.1 s apart, pickups), made here
    // while the scene loads: a shot played in the race then allocates nothing.
    s.shots_.reserve(kShotsReserved);
    impl_->records.push_back({Handle<AudioSource>(&s), {}, {}});
    impl_->records.back().shots.reserve(kShotsReserved);
}

size_t AudioSystem::sourceCount() const { return impl_->records.size(); }
// May be null for a source that is gone but not yet dropped by EndFrame; i must be below
// sourceCount().
AudioSource* AudioSystem::source(size_t i) const { return impl_->records[i].src.get(); }

void AudioSystem::Register(AudioListener& l) {
    for (auto& h : impl_->listeners)
        if (h.get() == &l) return;
    impl_->listeners.push_back(Handle<AudioListener>(&l));
}

void AudioSystem::Advance(AudioSource& s, float dt, float pitchFactor) {
    // A pitch of 0 gives no step, which freezes the main sound and the one-shots where they are.
    double step = double(dt) * Clamp(s.pitch * pitchFactor, 0.0f, kMaxPitch);
    if (s.playing_ && !s.paused_) {
        if (!s.clip || s.clip.get() != s.playingClip_) {
            // A new clip set on a playing source stops it, as the old one no longer plays.
            s.playing_ = false;
            s.position_ = 0;
            s.playingClip_ = nullptr;
        } else if (s.delay_ > 0) {
            // The delay runs on dt whatever the pitch. Time past its end is not added to
            // position_: 0.05 s at 0.02 s a frame ends in the third frame, and the sound starts
            // from 0 in the next.
            s.delay_ -= dt;
            if (s.delay_ <= 0) s.delay_ = 0;
        } else {
            s.position_ += step;
            double len = s.clip->length();
            if (s.position_ >= len) {
                // Keeps the overshoot so loops stay in time: 2.5 in a 2 s clip goes on at 0.5. A
                // clip of length 0 cannot loop and ends.
                if (s.loop && len > 0) {
                    s.position_ = std::fmod(s.position_, len);
                } else {
                    s.playing_ = false;
                    s.position_ = 0;
                    s.playingClip_ = nullptr;
                }
            }
        }
    }
    for (auto it = s.shots_.begin(); it != s.shots_.end();) {
        it->position += step;
        if (it->position >= it->clip->length())
            it = s.shots_.erase(it);
        else
            ++it;
    }
}

void AudioSystem::EndFrame() {
    Impl& m = *impl_;
    // Unscaled, so a time scale reaches the sounds through pitch alone.
    float dt = engine_.time.unscaledDeltaTime;
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    const auto& master = AudioMixer::Master();
    const auto& music = AudioMixer::Music();
    const auto& effects = AudioMixer::Effects();
    m.MakeCurrent();
    m.UpdateListener(master->volume());

    // Gives the pitch and volume for a source. With its own group at 0.5 and Effects at 0.8 the
    // volume is 0.4; without a group, or with Master, it is 0.8, as the master volume is already
    // in the listener's gain.
    auto factors = [&](const AudioSource& s) {
        const AudioMixer* own = s.outputAudioMixerGroup.get();
        bool routed = own && own != master.get();
        // A source on its own bus follows that bus's pitch only: the interface's sounds can then
        // stay audible while the master pitch follows a time scale of 0.
        const float bus = (s.bus == AudioBus::Music ? music : effects)->volume();
        return std::pair{routed ? own->pitch() : master->pitch(), (routed ? own->volume() : 1.0f) * bus};
    };

    for (size_t i = 0; i < m.records.size();) {
        AudioSource* s = m.records[i].src.get();
        if (!s) {
            if (m.al()) m.FreeVoices(m.records[i]);
            // i stays put, as the next record has moved into this place.
            m.records.erase(m.records.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (m.al()) {
            auto [pitch, vol] = factors(*s);
            m.Sync(m.records[i], *s, pitch, vol);
        }
        ++i;
    }
    if (m.al()) m.Render(dt);
    // Runs after Sync, and without OpenAL too. Advancing first would cut the opening of a new
    // sound, because Sync would start its voice at an offset.
    for (auto& r : m.records)
        if (AudioSource* s = r.src.get()) Advance(*s, dt, factors(*s).first);
    if (m.al()) m.DropUnusedBuffers();
}

} // namespace fr
