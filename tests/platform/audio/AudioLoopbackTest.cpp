/*
 * Plays sources through the audio system and judges them by the samples mixed or by their playback
 * state. The Loopback fixture owns an engine that mixes into memory: Run() advances it in fixed
 * frames and returns the sound of just those frames, which Rms() turns into loudness and
 * ZeroCrossings() into frequency. The tests without the fixture build their own engine, as they
 * compare backends or need no sound. Mixers are shared by the whole process and outlive an engine,
 * so the fixture resets the master before and after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/Audio.h"

using namespace fr;

namespace {

constexpr float kFrame = 0.05f; // 2205 mixed frames at 44.1 kHz

// Root mean square over both channels together, 0 for an empty buffer. A sine of amplitude 0.5 has
// about 0.35, so the tests can take more than 0.1 as sound and less than 1e-5 as silence with
// plenty of room.
float Rms(const std::vector<float>& stereo) {
    double sum = 0;
    for (float s : stereo) sum += double(s) * s;
    return stereo.empty() ? 0.0f : float(std::sqrt(sum / double(stereo.size())));
}

/// Sign changes of the left channel: twice the frequency for each second of a pure tone.
int ZeroCrossings(const std::vector<float>& stereo) {
    int n = 0;
    // Left samples sit at the even indices of the interleaved buffer, so both the start and the
    // step are 2.
    for (size_t i = 2; i < stereo.size(); i += 2) n += (stereo[i - 2] < 0) != (stereo[i] < 0);
    return n;
}

// With the defaults the clip holds exactly 441 periods, so it loops without a jump. Attack and
// release are 0 because a fade would repeat at each wrap and disturb both the loudness and the
// crossing count.
std::shared_ptr<AudioClip> Sine(float hz = 441, float seconds = 1) {
    return Synth::Tone({.waveform = Waveform::Sine,
                        .frequency = hz,
                        .seconds = seconds,
                        .volume = 0.5f,
                        .attack = 0,
                        .release = 0});
}

// Puts back the master mixer only; a test that changes other buses has to restore them itself.
void ResetMaster() {
    AudioMixer::Master()->SetFloat("MasterPitch", 1);
    AudioMixer::Master()->SetFloat("MasterVolume", 1);
}

// An engine whose sound is mixed into memory, frame by frame.
class Loopback : public testing::Test {
  protected:
    void SetUp() override {
        ResetMaster();
        engine.AddSystem(
            std::make_unique<AudioSystem>(engine, AudioSettings{.backend = AudioBackend::Loopback}));
        audio = engine.FindSystem<AudioSystem>();
        // Without the memory backend there would be no capture to measure, so the test stops here
        // if the system chose another one.
        ASSERT_EQ(audio->backend(), AudioBackend::Loopback);
        // The listener stays where it is created, and the spatial tests move sources along z away
        // from it.
        engine.CreateObject("Ears")->AddComponent<AudioListener>();
    }
    void TearDown() override { ResetMaster(); }

    // Makes an object with a source that is set up but not started. The engine owns it, so the
    // pointer is good only until the object is destroyed. Looping is the default so that the
    // one-second tone lasts through longer runs.
    AudioSource* Source(std::shared_ptr<AudioClip> clip, bool loop = true, const char* name = "Speaker") {
        auto* s = engine.CreateObject(name)->AddComponent<AudioSource>();
        s->clip = std::move(clip);
        s->loop = loop;
        return s;
    }
    /// Runs frames for `seconds` and returns what was mixed meanwhile.
    std::vector<float> Run(float seconds) {
        // Drops what was mixed earlier, so the result holds only the frames run here.
        audio->TakeCapture();
        // Rounds to the nearest count, because the float division may land just beside a whole
        // number: 0.5 s is 10 frames, 0.15 s is 3. Less than half a frame would run none.
        for (int i = 0; i < int(std::lround(seconds / kFrame)); ++i) engine.Frame(kFrame);
        return audio->TakeCapture();
    }

    Engine engine;
    AudioSystem* audio = nullptr;
};

TEST_F(Loopback, PlayingSourceMakesSoundMutedOneDoesNot) {
    struct Row {
        const char* why;
        std::function<void(AudioSource&)> setup;
        bool audible;
        bool playing;
    };
    // Sound and state are expected separately, since they can differ: a muted source, one at
    // volume 0 or one under a silent master still counts as playing, with its position moving on.
    const Row rows[] = {
        {"a playing source is heard", [](AudioSource& s) { s.Play(); }, true, true},
        {"a muted source is silent but keeps playing", [](AudioSource& s) { s.mute = true, s.Play(); }, false,
         true},
        {"volume 0 is silent", [](AudioSource& s) { s.volume = 0, s.Play(); }, false, true},
        {"a source never played is silent", [](AudioSource&) {}, false, false},
        {"a stopped source is silent", [](AudioSource& s) { s.Play(), s.Stop(); }, false, false},
        {"a paused source is silent", [](AudioSource& s) { s.Play(), s.Pause(); }, false, false},
        {"a disabled source cannot play", [](AudioSource& s) { s.SetEnabled(false), s.Play(); }, false,
         false},
        {"deactivating the object stops it",
         [](AudioSource& s) { s.Play(), s.gameObject().SetActive(false); }, false, false},
        {"re-enabling plays the clip again when playOnAwake is set",
         [](AudioSource& s) { s.SetEnabled(false), s.SetEnabled(true); }, true, true},
        {"the master volume silences everything",
         [](AudioSource& s) { AudioMixer::Master()->SetFloat("MasterVolume", 0), s.Play(); }, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // One row sets the shared master volume to 0; resetting here keeps the rows independent of
        // their order.
        ResetMaster();
        AudioSource* s = Source(Sine());
        row.setup(*s);
        std::vector<float> mix = Run(0.5f);
        // 22050 frames of two samples each.
        ASSERT_EQ(mix.size(), size_t(44100)) << "0.5 s of stereo";
        if (row.audible)
            EXPECT_GT(Rms(mix), 0.1f);
        else
            EXPECT_LT(Rms(mix), 1e-5f);
        EXPECT_EQ(s->isPlaying(), row.playing);
        engine.DestroyImmediate(&s->gameObject());
        Run(kFrame); // the voice is released
    }
}

TEST_F(Loopback, PitchIsSourcePitchTimesMasterPitch) {
    struct Row {
        const char* why;
        float pitch;
        float masterPitch;
        const char* bus; // "" plays through the master mixer
        int crossings;   // over 0.5 s of a 441 Hz tone at pitch 1: 441
    };
    // The expected count is 441 times the source pitch times the pitch of the bus it plays
    // through: 441 * 1.5 * 2 = 1323, and 441 * 0.5 = 220.5, written as 220. The master pitch of 2
    // in the last two rows must leave no trace.
    const Row rows[] = {
        {"plain", 1, 1, "", 441},
        {"the master pitch doubles every source", 1, 2, "", 882},
        {"slow motion halves it", 1, 0.5f, "", 220},
        {"both multiply", 1.5f, 2, "", 1323},
        {"naming the master bus is the same as none", 1, 2, "Master", 882},
        {"a source on another bus ignores the master pitch", 1, 2, "Menu", 441},
        {"and follows its own bus", 1, 2, "Slow", 220},
    };
    // Buses are found by name, so the row that asks for "Slow" gets this same mixer with its
    // halved pitch.
    AudioMixer::Get("Slow")->SetFloat("SlowPitch", 0.5f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(AudioMixer::Master()->SetFloat("MasterPitch", row.masterPitch));
        AudioSource* s = Source(Sine());
        s->pitch = row.pitch;
        if (*row.bus) s->outputAudioMixerGroup = AudioMixer::Get(row.bus);
        s->Play();
        Run(kFrame); // past the start
        // The window may open and close anywhere in a period, so a few crossings more or less are
        // allowed; the closest expected values lie 221 apart.
        EXPECT_NEAR(ZeroCrossings(Run(0.5f)), row.crossings, 6);
        engine.DestroyImmediate(&s->gameObject());
    }
}

TEST_F(Loopback, MasterPitchZeroFreezesPlaybackUntilRestored) {
    AudioSource* s = Source(Sine(441, 0.2f), false);
    s->Play();
    Run(0.1f);
    AudioMixer::Master()->SetFloat("MasterPitch", 0); // the time scale went to 0
    // Five times the length of the clip, so a position that still moved would have ended it.
    Run(1.0f);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.1f, 1e-4f);
    AudioMixer::Master()->SetFloat("MasterPitch", 1);
    // 0.1 s of the clip was left, and three frames of 0.05 s are enough to finish it.
    Run(0.15f);
    EXPECT_FALSE(s->isPlaying()) << "the rest of the clip played after the pause";
}

TEST_F(Loopback, DelayedPlayStartsAfterTheDelay) {
    AudioSource* s = Source(Sine());
    s->PlayDelayed(0.2f);
    EXPECT_TRUE(s->isPlaying()) << "a scheduled start counts as playing";
    // The delay is exactly these four frames, so none of them may hold sound.
    EXPECT_LT(Rms(Run(0.2f)), 1e-5f);
    Run(kFrame); // the voice starts on the frame after the delay ran out
    EXPECT_GT(Rms(Run(0.2f)), 0.1f);
}

TEST_F(Loopback, OneShotPlaysOverTheClipAndEnds) {
    AudioSource* s = Source(Sine(441), true);
    // Halving the volume keeps the sum below full scale: 0.25 for the clip and at most 0.5 for the
    // one-shot. Clipping would spoil the comparison of loudness.
    s->volume = 0.5f;
    s->Play();
    float alone = Rms(Run(0.2f));
    s->PlayOneShot(Sine(660, 0.1f), 1);
    // PlayOneShot by itself takes no voice yet; the count rises once a frame has run.
    EXPECT_EQ(audio->voiceCount(), 1u);
    float both = Rms(Run(kFrame));
    EXPECT_GT(both, alone * 1.2f) << "the one-shot adds to the clip";
    EXPECT_EQ(audio->voiceCount(), 2u);
    // With the frame before, 0.25 s have passed, well beyond the 0.1 s of the one-shot.
    Run(0.2f);
    EXPECT_EQ(audio->voiceCount(), 1u) << "its voice is freed when it ends";
    EXPECT_NEAR(Rms(Run(0.2f)), alone, alone * 0.05f);
    EXPECT_EQ(s->clip->length(), 1.0f) << "the source's clip is untouched";
}

TEST_F(Loopback, StopCutsOneShotsToo) {
    // The source has no clip, so isPlaying can be true only because of the one-shot.
    AudioSource* s = Source(nullptr);
    s->PlayOneShot(Sine(441, 1), 1);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_GT(Rms(Run(0.1f)), 0.1f);
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_LT(Rms(Run(0.1f)), 1e-5f);
}

TEST_F(Loopback, FarSpatialSourceIsQuieter) {
    AudioSource* near = Source(Sine(), true, "Near");
    near->spatialBlend = 1;
    near->transform().SetLocalPosition({0, 0, 1});
    near->Play();
    float nearRms = Rms(Run(0.2f));
    near->Stop();
    AudioSource* far = Source(Sine(), true, "Far");
    far->spatialBlend = 1;
    far->transform().SetLocalPosition({0, 0, 50});
    far->Play();
    // One frame is run and thrown away, so the switch from one source to the other is not part of
    // the measurement.
    Run(kFrame);
    float farRms = Rms(Run(0.2f));
    EXPECT_GT(nearRms, 0.1f);
    // The expected ratio is 0.02; the bound of 0.05 leaves room for the mixer's smoothing while
    // still ruling out a weaker falloff.
    EXPECT_LT(farRms, nearRms * 0.05f) << "inverse distance: 1/50 at 50 m";
}

// A playing voice is told only what changed: every change made while it plays is heard, and a
// voice handed on to another source carries nothing of the last one's settings.
TEST_F(Loopback, ChangesWhilePlayingAreHeard) {
    struct Row {
        const char* why;
        std::function<void(AudioSource&)> before; ///< set up, then played for a while
        std::function<void(AudioSource&)> change;
        bool louder; ///< after the change it is louder (else quieter) than before
    };
    // Returns a setter for a distance along z. The value is captured by copy because the setter is
    // called after place has returned; the rows hold place itself by reference, which is fine as
    // it lives as long as they do.
    auto place = [](float z) { return [z](AudioSource& s) { s.transform().SetLocalPosition({0, 0, z}); }; };
    // Each row changes one setting of a voice that is already playing. In the last row the gain at
    // 20 m is 1/20 until minDistance reaches 20 as well, which puts the source inside the
    // full-volume radius.
    const Row rows[] = {
        {"volume down", [](AudioSource&) {}, [](AudioSource& s) { s.volume = 0.1f; }, false},
        {"muted", [](AudioSource&) {}, [](AudioSource& s) { s.mute = true; }, false},
        {"unmuted", [](AudioSource& s) { s.mute = true; }, [](AudioSource& s) { s.mute = false; }, true},
        {"a spatial source moved away", [&](AudioSource& s) { s.spatialBlend = 1, place(1)(s); }, place(50),
         false},
        {"a far spatial source made plain stereo", [&](AudioSource& s) { s.spatialBlend = 1, place(50)(s); },
         [](AudioSource& s) { s.spatialBlend = 0; }, true},
        {"a plain source made spatial far away", place(50), [](AudioSource& s) { s.spatialBlend = 1; },
         false},
        {"a wider full-volume radius", [&](AudioSource& s) { s.spatialBlend = 1, place(20)(s); },
         [](AudioSource& s) { s.minDistance = 20; }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        AudioSource* s = Source(Sine());
        row.before(*s);
        s->Play();
        Run(kFrame);
        const float before = Rms(Run(0.2f));
        row.change(*s);
        // The frame in which the change arrives is left out, so only the settled level is
        // compared.
        Run(kFrame);
        const float after = Rms(Run(0.2f));
        // The added 1e-3 matters for the unmuted row, where the level before is silence: without
        // it any trace of sound above 0 would pass.
        if (row.louder)
            EXPECT_GT(after, before * 2 + 1e-3f);
        else
            EXPECT_LT(after, before * 0.5f);
        engine.DestroyImmediate(&s->gameObject());
        Run(kFrame);
    }

    // The muted source's voice went back to the pool; the next source gets it and is heard.
    AudioSource* quiet = Source(Sine());
    // Muted, spatial and 50 m away: if any of the three stuck to the voice, the plain source that
    // takes it over would be too quiet to pass.
    quiet->mute = true;
    quiet->spatialBlend = 1;
    quiet->transform().SetLocalPosition({0, 0, 50});
    quiet->Play();
    Run(0.1f);
    engine.DestroyImmediate(&quiet->gameObject());
    Run(kFrame);
    AudioSource* loud = Source(Sine());
    loud->Play();
    Run(kFrame);
    EXPECT_GT(Rms(Run(0.2f)), 0.1f);
}

TEST_F(Loopback, DestroyedSourceFreesItsVoice) {
    AudioSource* s = Source(Sine());
    s->Play();
    Run(kFrame);
    EXPECT_EQ(audio->voiceCount(), 1u);
    engine.Destroy(&s->gameObject());
    std::vector<float> rest = Run(0.1f);
    EXPECT_EQ(audio->voiceCount(), 0u);
    // Destroy does not act at once, so the first of the two frames may still hold sound. The last
    // 2000 of 8820 values lie well inside the second frame, which has 4410.
    EXPECT_LT(Rms(std::vector<float>(rest.end() - 2000, rest.end())), 1e-5f);
}

// Playback state is the engine's own and does not depend on a device being there.
TEST(AudioPlayback, StateIsTheSameOnEveryBackend) {
    for (AudioBackend b : {AudioBackend::Loopback, AudioBackend::Null, AudioBackend::Off}) {
        SCOPED_TRACE(int(b));
        // This test runs without the fixture, so it has to reset the shared master mixer itself; a
        // changed pitch would shift the end of the clip.
        ResetMaster();
        Engine e;
        e.AddSystem(std::make_unique<AudioSystem>(e, AudioSettings{.backend = b}));
        EXPECT_EQ(e.FindSystem<AudioSystem>()->backend(), b);
        auto* once = e.CreateObject("Once")->AddComponent<AudioSource>();
        once->clip = Sine(441, 0.2f);
        once->Play();
        auto* looped = e.CreateObject("Loop")->AddComponent<AudioSource>();
        looped->clip = Sine(441, 0.2f);
        looped->loop = true;
        looped->Play();
        // State is taken after each frame: at 0.05, 0.10 and 0.15 s the clip is playing, and on
        // the fourth frame it reaches its 0.2 s and has ended.
        std::vector<bool> playing;
        for (int i = 0; i < 6; ++i) {
            e.Frame(kFrame);
            playing.push_back(once->isPlaying());
        }
        EXPECT_EQ(playing, (std::vector<bool>{true, true, true, false, false, false}))
            << "0.2 s clip, 0.05 s frames";
        EXPECT_TRUE(looped->isPlaying());
        EXPECT_NEAR(looped->time(), 0.1f, 1e-4f) << "0.3 s into a 0.2 s loop";

        // The new clip is noticed when the next frame runs, not on assignment, hence the frame
        // before the check.
        looped->clip = Sine(220, 0.2f);
        e.Frame(kFrame);
        EXPECT_FALSE(looped->isPlaying()) << "a new clip on a playing source stops it";
    }
}

TEST(AudioPlayback, ListenerMeasuresVelocityWhereItsModeSays) {
    struct Row {
        const char* why;
        AudioVelocityUpdateMode mode;
    };
    const Row rows[] = {{"per physics step", AudioVelocityUpdateMode::Fixed},
                        {"per frame", AudioVelocityUpdateMode::Dynamic},
                        {"auto is per frame", AudioVelocityUpdateMode::Auto}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Engine e;
        // The velocity comes from the listener's movement, so it must be right even with the
        // backend off.
        e.AddSystem(std::make_unique<AudioSystem>(e, AudioSettings{.backend = AudioBackend::Off}));
        auto* l = e.CreateObject("Camera")->AddComponent<AudioListener>();
        l->velocityUpdateMode = row.mode;
        // Gives the listener a starting position to measure from before it first moves.
        e.Frame(0.02);
        for (int i = 1; i <= 3; ++i) {
            l->transform().SetLocalPosition({0, 0, 0.2f * float(i)}); // 10 m/s at 0.02 s a frame and a step
            e.Frame(0.02);
        }
        EXPECT_NEAR(l->velocity.z, 10.0f, 1e-3f);
    }
}

} // namespace

// The player's volume buses scale what is mixed; the source's own volume, which the sound
// setting rewrites every frame, is never touched by them.
TEST_F(Loopback, VolumeBusesScaleTheMixNotTheSources) {
    struct Row {
        const char* why;
        float master, music, effects;
        AudioBus bus;
        float gain; // of the mix against everything at 1
    };
    // The gain is the master volume times that of the source's own bus: 0.5 * 0.5 = 0.25 for
    // music. The bus the source is not on must make no difference.
    const Row rows[] = {
        {"all buses full", 1, 1, 1, AudioBus::Effects, 1},
        {"effects at half halve an effect", 1, 1, 0.5f, AudioBus::Effects, 0.5f},
        {"music at 0 leaves an effect alone", 1, 0, 1, AudioBus::Effects, 1},
        {"music at a quarter scales a music source", 1, 0.25f, 1, AudioBus::Music, 0.25f},
        {"master and music multiply", 0.5f, 0.5f, 1, AudioBus::Music, 0.25f},
        {"effects at 0 silence an effect", 1, 1, 0, AudioBus::Effects, 0},
    };
    // Sets all three each time, so no row sees a value left by the one before.
    auto setBuses = [](float master, float music, float effects) {
        AudioMixer::Master()->SetFloat("MasterVolume", master);
        AudioMixer::Music()->SetFloat("MusicVolume", music);
        AudioMixer::Effects()->SetFloat("EffectsVolume", effects);
    };
    // The level with everything at 1 is measured, not calculated, so tone amplitude and panning
    // cancel out and the rows test nothing but the ratio.
    float full = 0;
    {
        setBuses(1, 1, 1);
        AudioSource* s = Source(Sine());
        s->Play();
        full = Rms(Run(0.5f));
        engine.DestroyImmediate(&s->gameObject());
        Run(kFrame);
    }
    ASSERT_GT(full, 0.1f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        setBuses(row.master, row.music, row.effects);
        AudioSource* s = Source(Sine());
        s->bus = row.bus;
        s->Play();
        const float rms = Rms(Run(0.5f));
        // The tolerance is 2% of the full level and not of the expected one, so the row with gain
        // 0 still has some room.
        EXPECT_NEAR(rms, full * row.gain, full * 0.02f);
        EXPECT_EQ(s->volume, 1.0f) << "the source keeps its own volume";
        EXPECT_FALSE(s->mute);
        engine.DestroyImmediate(&s->gameObject());
        Run(kFrame);
    }
    // TearDown restores only the master, so the music and effects volumes have to be put back here
    // for later tests.
    setBuses(1, 1, 1);
}

TEST(AudioMixerBuses, MusicAndEffectsAreNamedMixersWithTheirVolume) {
    EXPECT_EQ(AudioMixer::Get("Music"), AudioMixer::Music());
    EXPECT_EQ(AudioMixer::Get("Effects"), AudioMixer::Effects());
    // A volume above 1 is accepted and limited, so SetFloat reports success although the value
    // stored is 1.
    EXPECT_TRUE(AudioMixer::Music()->SetFloat("MusicVolume", 2));
    EXPECT_EQ(AudioMixer::Music()->volume(), 1.0f) << "a gain of at most 1";
    EXPECT_FALSE(AudioMixer::Effects()->SetFloat("MusicVolume", 0.5f)) << "each bus exposes its own name";
    AudioMixer::Music()->SetFloat("MusicVolume", 1);
}
