#pragma once
// Sound: clips (WAV files or made in code by Synth), sources on objects, one listener and mixers
// with named parameters. OpenAL Soft mixes underneath; it never appears in this header.
//
//   auto beep = Synth::Tone({.waveform = Waveform::Square, .frequency = 880, .seconds = 0.1f});
//   source->PlayOneShot(beep, 0.5f);
//   AudioMixer::Master()->SetFloat("MasterPitch", 0.5f);  // every source plays at half pitch
//
// Playback state (isPlaying, time) is kept by the engine itself and advanced by real frame time,
// so it is the same with a sound card, with no device at all and in headless runs.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/FieldTypes.h"

namespace fr {

// ---- clips -------------------------------------------------------------------------------------

/// Sound samples, float -1..1, mono or interleaved stereo. Treat as immutable once played.
class AudioClip {
  public:
    std::string name;
    int sampleRate = 44100;             ///< frames per second
    int channels = 1;                   ///< 1 or 2
    std::vector<float> samples;         ///< frames * channels values
    std::shared_ptr<const Json> source; ///< how the clip was described in a file (written back as is)

    int frames() const { return channels > 0 ? int(samples.size() / size_t(channels)) : 0; }
    float length() const { return sampleRate > 0 ? float(frames()) / float(sampleRate) : 0.0f; }

    /// A clip from samples made in code; null (logged) for a bad rate, channel count or non-finite sample.
    static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<float> samples,
                                                  int sampleRate = 44100, int channels = 1);
    /// Parses a RIFF WAVE file in memory: PCM 8, 16, 24 or 32 bit, or 32-bit float; 1 or 2 channels.
    static std::shared_ptr<AudioClip> ParseWav(const uint8_t* data, size_t size, std::string name,
                                               std::string* error = nullptr);
    static std::shared_ptr<AudioClip> LoadWav(const std::string& path, std::string* error = nullptr);
};

/// Writes a clip as a 16-bit PCM WAV file (tools and tests); false if it cannot be written.
bool SaveWav(const AudioClip& clip, const std::string& path);

enum class Waveform : uint8_t { Sine, Square, Saw, Triangle };

struct ToneDef {
    Waveform waveform = Waveform::Sine;
    float frequency = 440; ///< Hz
    float seconds = 0.2f;
    float volume = 0.5f;   ///< peak, 0..1
    float attack = 0.005f; ///< seconds of fade-in
    float release = 0.05f; ///< seconds of fade-out at the end
    float slide = 0;       ///< frequency change over the clip, octaves (negative falls)
};

/// A seamless engine loop: harmonics of `frequency` with firing pulses; the source's pitch sets the revs.
struct EngineToneDef {
    float frequency = 55;    ///< fundamental at pitch 1, Hz
    int harmonics = 12;      ///< number of harmonics summed
    float roughness = 0.25f; ///< 0..1, uneven firing and rumble
    float seconds = 1.0f;    ///< loop length (rounded to whole periods)
    float volume = 0.5f;
    uint32_t seed = 7;
};

struct NoiseDef {
    float seconds = 0.3f;
    float decay = 10;     ///< exponential fade, 1/s; 0 keeps the level (loops)
    float lowpass = 0.3f; ///< 0 bright .. 0.99 dull
    float volume = 0.6f;
    float attack = 0.002f;
    uint32_t seed = 1;
};

struct JingleDef {
    std::vector<float> notes{72, 76, 79, 84}; ///< MIDI note numbers (60 = middle C); 0 is a rest
    float noteSeconds = 0.1f;
    Waveform waveform = Waveform::Square;
    float volume = 0.35f;
    float lastNoteHold = 2; ///< the last note lasts this many note lengths
};

/// The game's own sounds, made in code. Deterministic: same definition, same samples.
namespace Synth {
std::shared_ptr<AudioClip> Tone(const ToneDef& d);
std::shared_ptr<AudioClip> EngineTone(const EngineToneDef& d);
std::shared_ptr<AudioClip> Noise(const NoiseDef& d);
std::shared_ptr<AudioClip> Click(float seconds = 0.012f, float volume = 0.6f);
std::shared_ptr<AudioClip> Jingle(const JingleDef& d);
/// {"synth": KIND, ...params}. KIND is sine, square, saw, triangle, engine, noise, click, jingle,
/// or a preset (pickup, coin, boost, crash, tyre, button, gameStart, gameOver, levelComplete,
/// noBoost, repair) whose parameters the rest of the object may override. Null with `error`
/// naming the bad key.
std::shared_ptr<AudioClip> FromJson(const Json& j, std::string* error = nullptr);
/// Names accepted as KIND.
std::vector<std::string> Kinds();
} // namespace Synth

// ---- mixers ------------------------------------------------------------------------------------

/// A mix bus with exposed float parameters. "Master" carries "MasterPitch" (multiplies the pitch
/// of every source not routed to another bus) and "MasterVolume" (multiplies every gain, 0..1,
/// routed or not); a mixer from Get("UI") carries "UIPitch" and "UIVolume" for the sources routed
/// to it, which then ignore "MasterPitch" (menu sounds that must play while time stands still).
/// Every source also belongs to one of two volume buses, Music() ("MusicVolume") or Effects()
/// ("EffectsVolume"), whose volume multiplies its gain and nothing else: the player's sliders,
/// which leave the sources' own volume and mute alone.
class AudioMixer {
  public:
    explicit AudioMixer(std::string name);
    const std::string& name() const { return name_; }
    /// False (logged once) for a parameter the mixer does not expose or a non-finite value.
    bool SetFloat(std::string_view param, float value);
    bool GetFloat(std::string_view param, float& value) const;
    float pitch() const { return pitch_; }
    float volume() const { return volume_; }

    static const std::shared_ptr<AudioMixer>& Master();
    static const std::shared_ptr<AudioMixer>& Music();
    static const std::shared_ptr<AudioMixer>& Effects();
    /// A named mixer, made on first use; "Master" is the master one.
    static std::shared_ptr<AudioMixer> Get(std::string_view name);

  private:
    std::string name_;
    float pitch_ = 1;
    float volume_ = 1;
};

// ---- components --------------------------------------------------------------------------------

/// How the listener's velocity is measured: in the frame (Auto, Dynamic) or the physics step (Fixed).
enum class AudioVelocityUpdateMode : uint8_t { Auto, Fixed, Dynamic };

template <>
struct EnumNames<AudioVelocityUpdateMode> {
    static constexpr std::array<std::pair<AudioVelocityUpdateMode, const char*>, 3> names{
        {{AudioVelocityUpdateMode::Auto, "Auto"},
         {AudioVelocityUpdateMode::Fixed, "Fixed"},
         {AudioVelocityUpdateMode::Dynamic, "Dynamic"}}};
};

/// Which of the player's volume buses a source is heard on.
enum class AudioBus : uint8_t { Effects, Music };

template <>
struct EnumNames<AudioBus> {
    static constexpr std::array<std::pair<AudioBus, const char*>, 2> names{
        {{AudioBus::Effects, "Effects"}, {AudioBus::Music, "Music"}}};
};

/// Plays clips from its object's position. A disabled source (or inactive object) is silent and stopped.
class AudioSource : public Component {
  public:
    // settings
    std::shared_ptr<AudioClip> clip;
    float volume = 1; ///< 0..1
    float pitch = 1;  ///< playback speed, 0..16 (negative reads as 0)
    bool loop = false;
    bool mute = false;       ///< silent, but keeps playing
    bool playOnAwake = true; ///< plays `clip` whenever the source becomes enabled
    float spatialBlend = 0;  ///< 0: plain stereo sound; above 0: placed at the object, fading with distance
    float minDistance = 1;   ///< metres of full volume (3D only)
    float maxDistance = 500; ///< metres beyond which it fades no further (3D only)
    std::shared_ptr<AudioMixer> outputAudioMixerGroup; ///< bus to play through; null: the master one
    AudioBus bus = AudioBus::Effects;                  ///< volume bus: music loops set Music

    void Play();
    /// Starts `clip` after `seconds` of real time.
    void PlayDelayed(float seconds);
    /// Plays a clip over whatever plays now, at volume × volumeScale; Stop() cuts it too.
    void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1);
    void Stop();
    void Pause();
    void UnPause();
    /// The clip or a one-shot is playing (a delayed start counts; paused does not).
    bool isPlaying() const;
    float time() const { return float(position_); } ///< seconds into `clip`

    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class AudioSystem;
    struct Shot {
        std::shared_ptr<AudioClip> clip;
        float volumeScale = 1;
        double position = 0;
        uint64_t id = 0;
    };
    bool playing_ = false;
    bool paused_ = false;
    double delay_ = 0;
    double position_ = 0;
    uint32_t serial_ = 0; ///< bumped by Play and Stop: the mixer restarts its voice
    const AudioClip* playingClip_ = nullptr;
    std::vector<Shot> shots_;
    uint64_t nextShot_ = 1;
    bool registered_ = false;
};

/// The ears of the scene (one; with none, sound is heard from the origin).
class AudioListener : public Component {
  public:
    AudioVelocityUpdateMode velocityUpdateMode = AudioVelocityUpdateMode::Auto;
    Vec3 velocity; ///< state: metres per second, measured as the mode says

    void OnEnable() override;
    void FixedUpdate() override;
    void Update() override;

  private:
    Vec3 lastPos_;
    bool havePos_ = false;
    void Measure(float dt);
};

// ---- the system --------------------------------------------------------------------------------

enum class AudioBackend : uint8_t {
    Device,   ///< the default sound card; without one, sound is off (logged once)
    Null,     ///< headless: nothing is mixed and OpenAL is not opened (playback state runs as ever)
    Loopback, ///< tests: every frame's mix is rendered into memory (TakeCapture)
    Off,      ///< no OpenAL at all
};

struct AudioSettings {
    AudioBackend backend = AudioBackend::Device;
    int sampleRate = 44100;             ///< loopback mix rate
    size_t captureLimitFrames = 441000; ///< loopback: oldest frames dropped beyond this
};

/// Runs the mix: keeps OpenAL's voices in step with the sources and the listener once per frame.
class AudioSystem : public EngineSystem {
  public:
    /// Used by the one-argument constructor (GetSystem); the runner sets Null for --headless.
    static AudioSettings defaultSettings;

    explicit AudioSystem(Engine& engine);
    AudioSystem(Engine& engine, AudioSettings settings);
    ~AudioSystem() override;
    int order() const override { return 100; }
    void EndFrame() override;

    /// The backend actually running (Off when the requested one could not be opened).
    AudioBackend backend() const;
    int sampleRate() const;
    /// Loopback: the stereo mix rendered since the last call, interleaved left, right.
    std::vector<float> TakeCapture();
    /// Number of OpenAL voices in use.
    size_t voiceCount() const;

    void Register(AudioSource& s);
    void Register(AudioListener& l);
    /// The sources that have been enabled at least once (gone ones read as null until the next frame
    /// end); for scene-wide settings applied every frame without a search of every object.
    size_t sourceCount() const;
    AudioSource* source(size_t i) const;

  private:
    struct Impl;
    Engine& engine_;
    std::unique_ptr<Impl> impl_;
    void Advance(AudioSource& s, float dt, float pitchFactor);
};

// ---- file codecs -------------------------------------------------------------------------------

/// In files: "name.wav" (under assets/sounds/), {"synth": KIND, ...} (see Synth::FromJson) or null.
template <>
struct FieldCodec<std::shared_ptr<AudioClip>> {
    static std::string TypeName() { return "sound clip (\"file.wav\" or {\"synth\": kind, ...})"; }
    static void Read(std::shared_ptr<AudioClip>& v, const Json& j, ReadContext& c);
    static Json Write(const std::shared_ptr<AudioClip>& v, WriteContext&);
};

/// In files: the mixer's name ("Master") or null.
template <>
struct FieldCodec<std::shared_ptr<AudioMixer>> {
    static std::string TypeName() { return "audio mixer name"; }
    static void Read(std::shared_ptr<AudioMixer>& v, const Json& j, ReadContext& c);
    static Json Write(const std::shared_ptr<AudioMixer>& v, WriteContext&);
};

} // namespace fr
