/*
 * Covers the ways a clip comes into being: parsed from WAV bytes, loaded from disk, built from raw
 * samples, synthesised from a JSON description, or read through the field codec. Wav() assembles
 * files in memory, and damaged ones are made by patching or cutting its output at fixed offsets.
 * The tables of bad input expect a refusal, and where an error text is returned they search it for
 * the piece that names the cause. The last test covers which mixer parameters can be set and how
 * their values are limited.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"

#include "platform/core/Reflection.h"

using namespace fr;

namespace {

/// A WAV file in memory: the header fields given, then `data` as the data chunk.
std::vector<uint8_t> Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                         const std::vector<uint8_t>& data) {
    // The header is 44 bytes: RIFF, size and WAVE up to 12, the format chunk from 12 to 36, the
    // data chunk's name and size up to 44. The tests below cut and patch at these offsets, so a
    // change of layout here has to be followed there.
    std::vector<uint8_t> b;
    auto put = [&](const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    };
    // Copies the number as it lies in memory, which on a little-endian host is the byte order WAV
    // uses.
    auto u32 = [&](uint32_t v) { put(&v, 4); };
    auto u16 = [&](uint16_t v) { put(&v, 2); };
    put("RIFF", 4);
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of format chunk and 8 of data
    // chunk header make 36, then the samples.
    u32(uint32_t(36 + data.size()));
    put("WAVEfmt ", 8);
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    // Bytes per second, then bytes per frame: 16-bit stereo at 44100 Hz gives 176400 and 4.
    u32(rate * channels * bits / 8);
    u16(uint16_t(channels * bits / 8));
    u16(bits);
    put("data", 4);
    u32(uint32_t(data.size()));
    put(data.data(), data.size());
    return b;
}

TEST(AudioClipWav, SampleFormatsDecodeToTheSameValues) {
    // 0.5 and -0.25 are exact in each format of the table, so a single tight tolerance fits them
    // all.
    float f[2] = {0.5f, -0.25f};
    std::vector<uint8_t> floats(8);
    std::memcpy(floats.data(), f, 8);
    struct Row {
        const char* why;
        uint16_t format, bits;
        std::vector<uint8_t> data;
    };
    // Each row encodes the same two samples. 8-bit: (192 - 128) / 128 = 0.5 and (96 - 128) / 128 =
    // -0.25. 16-bit: 0x4000 / 32768 = 0.5, and 0xE000 is -8192, hence -0.25. The wider integers
    // put zero bytes below the same top byte. Format 1 is integer PCM, 3 is float.
    const Row rows[] = {
        {"8-bit is unsigned around 128", 1, 8, {192, 96}},
        {"16-bit little endian", 1, 16, {0x00, 0x40, 0x00, 0xE0}},
        {"24-bit", 1, 24, {0, 0, 0x40, 0, 0, 0xE0}},
        {"32-bit integer", 1, 32, {0, 0, 0, 0x40, 0, 0, 0, 0xE0}},
        {"32-bit float", 3, 32, floats},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        auto bytes = Wav(row.format, 1, 22050, row.bits, row.data);
        std::string error;
        auto clip = AudioClip::ParseWav(bytes.data(), bytes.size(), "t.wav", &error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->sampleRate, 22050);
        ASSERT_EQ(clip->frames(), 2);
        EXPECT_NEAR(clip->samples[0], 0.5f, 1e-6f);
        EXPECT_NEAR(clip->samples[1], -0.25f, 1e-6f);
    }
}

TEST(AudioClipWav, DamagedOrUnsupportedFilesAreRefusedWithTheReason) {
    auto good = Wav(1, 1, 44100, 16, {0, 0, 0, 0});
    // Offset 16 holds the size of the format chunk. Claiming 1000 bytes in a file of 48 makes the
    // chunk run past the end, while the rest of the file stays valid.
    auto withFmtSize = [&](uint32_t n) {
        auto b = good;
        std::memcpy(b.data() + 16, &n, 4);
        return b;
    };
    struct Row {
        const char* why;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // The last two rows cut a good file at chunk borders: 12 bytes end right after "WAVE", 36
    // right after the format chunk. The others each break one thing, so the reason found can be
    // tied to it.
    const Row rows[] = {
        {"empty", {}, "not a RIFF WAVE"},
        {"another format", {'O', 'g', 'g', 'S', 0, 0, 0, 0, 'v', 'o', 'r', 'b'}, "not a RIFF WAVE"},
        {"compressed", Wav(2, 1, 44100, 4, {0, 0}), "compressed"},
        {"three channels", Wav(1, 3, 44100, 16, {0, 0, 0, 0, 0, 0}), "3 channels"},
        {"12-bit samples", Wav(1, 1, 44100, 12, {0, 0}), "12-bit"},
        {"absurd sample rate", Wav(1, 1, 7, 16, {0, 0}), "sample rate"},
        {"format chunk longer than the file", withFmtSize(1000), "past the end"},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12), "no format chunk"},
        {"no data chunk", std::vector<uint8_t>(good.begin(), good.begin() + 36), "no data chunk"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::string error;
        EXPECT_FALSE(AudioClip::ParseWav(row.bytes.data(), row.bytes.size(), "bad.wav", &error));
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(error.rfind("bad.wav", 0), 0u) << "the message names the file";
    }
}

TEST(AudioClipWav, TruncatedDataKeepsTheWholeFramesItHas) {
    auto bytes = Wav(1, 2, 44100, 16, {0, 0x40, 0, 0x40, 0, 0x40, 0, 0x40});
    // Of the 8 data bytes 5 are left: one stereo frame of 4 bytes and a stray byte, which is
    // dropped. The header still promises 8, so the frame count has to come from the bytes present.
    bytes.resize(bytes.size() - 3); // the last frame is cut mid-sample
    auto clip = AudioClip::ParseWav(bytes.data(), bytes.size(), "cut.wav");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->channels, 2);
    EXPECT_EQ(clip->frames(), 1);
}

TEST(AudioClipWav, SavedClipLoadsBack) {
    auto clip = Synth::Jingle({});
    std::string path = (std::filesystem::temp_directory_path() / "fr_audio_roundtrip.wav").string();
    ASSERT_TRUE(SaveWav(*clip, path));
    std::string error;
    auto back = AudioClip::LoadWav(path, &error);
    // Removed before the checks, so a failing ASSERT does not leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->samples.size(), clip->samples.size());
    // Checks each 97th sample to keep the run short; the sizes were compared first, so the index
    // is valid in both clips. The tolerance is about two steps of a 16-bit sample, 1/32768 each,
    // which allows for rounding in the file.
    for (size_t i = 0; i < clip->samples.size(); i += 97)
        EXPECT_NEAR(back->samples[i], clip->samples[i], 1.0f / 16000);
    EXPECT_FALSE(AudioClip::LoadWav("/nonexistent/x.wav", &error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

TEST(AudioClipSamples, BadSamplesAreRefused) {
    EXPECT_TRUE(AudioClip::FromSamples("ok", {0.1f, 0.2f}, 44100, 2));
    EXPECT_FALSE(AudioClip::FromSamples("nan", {0.1f, std::nanf("")}));
    // Three samples do not divide into stereo frames, and a sample rate of 0 gives no length, so
    // both are refused outright.
    EXPECT_FALSE(AudioClip::FromSamples("half frame", {0.1f, 0.2f, 0.3f}, 44100, 2));
    EXPECT_FALSE(AudioClip::FromSamples("rate", {0.1f}, 0));
    // A finite sample out of range is limited instead of refused, unlike the NaN above.
    EXPECT_EQ(AudioClip::FromSamples("loud", {3.0f})->samples[0], 1.0f) << "clamped to full scale";
}

// ---- synthesiser ---------------------------------------------------------------------------------

float MaxAbsSample(const AudioClip& c) {
    // The peak over all channels, sign ignored; 0 for a clip without samples.
    float m = 0;
    for (float s : c.samples) m = std::max(m, std::fabs(s));
    return m;
}

TEST(Synth, EveryKindBuildsAQuietEdgedClipWithinItsVolume) {
    // Only the kind is given, so each one has to build from its defaults alone. Going through
    // Kinds() means a newly listed kind is tested without a change here.
    for (const std::string& kind : Synth::Kinds()) {
        SCOPED_TRACE(kind);
        std::string error;
        auto clip = Synth::FromJson(Json{{"synth", kind}}, &error);
        ASSERT_TRUE(clip) << error;
        EXPECT_GT(clip->length(), 0.005f);
        EXPECT_LE(clip->length(), 30.0f);
        EXPECT_GT(MaxAbsSample(*clip), 0.05f);
        EXPECT_LE(MaxAbsSample(*clip), 1.0f);
        EXPECT_EQ(clip->name, "synth:" + kind);
        ASSERT_TRUE(clip->source);
        // The clip keeps its description as it was written, with no defaults filled in.
        EXPECT_EQ(*clip->source, (Json{{"synth", kind}}));
    }
}

TEST(Synth, SameDefinitionGivesTheSameSamples) {
    auto a = Synth::FromJson(Json{{"synth", "crash"}, {"seed", 4}});
    auto b = Synth::FromJson(Json{{"synth", "crash"}, {"seed", 4}});
    auto c = Synth::FromJson(Json{{"synth", "crash"}, {"seed", 5}});
    // Compared float for float without a tolerance, so the samples may depend on nothing but the
    // definition. The third clip differs in its seed alone.
    EXPECT_EQ(a->samples, b->samples);
    EXPECT_NE(a->samples, c->samples);
}

TEST(Synth, EngineLoopHasNoSeam) {
    auto e = Synth::EngineTone({.frequency = 60});
    const auto& s = e->samples;
    // The seam is judged against the clip's own steepest step between neighbouring samples; a jump
    // no larger than that, give or take 1%, is no click when the loop wraps.
    float largestStep = 0;
    for (size_t i = 1; i < s.size(); ++i) largestStep = std::max(largestStep, std::fabs(s[i] - s[i - 1]));
    EXPECT_LE(std::fabs(s.front() - s.back()), largestStep * 1.01f)
        << "the jump from end to start is an ordinary step";
    EXPECT_NEAR(e->length(), 1.0f, 0.05f);
}

TEST(Synth, ToneHasItsFrequency) {
    auto t = Synth::Tone({.frequency = 441, .seconds = 1, .attack = 0, .release = 0});
    // A tone changes sign twice in each period, so 441 periods in one second give 882. The
    // tolerance of 2 covers crossings gained or lost at the ends.
    int crossings = 0;
    for (size_t i = 1; i < t->samples.size(); ++i)
        crossings += (t->samples[i - 1] < 0) != (t->samples[i] < 0);
    EXPECT_NEAR(crossings, 882, 2);
}

TEST(Synth, BadDefinitionsAreRefusedNamingTheKey) {
    struct Row {
        const char* why;
        Json j;
        const char* key;
    };
    // The piece looked for is the key, or the unknown name itself. "frequncy" is misspelt on
    // purpose: an unknown setting must be refused, or a typing error would quietly leave the
    // default in place.
    const Row rows[] = {
        {"not an object", Json("engine"), "synth"},
        {"unknown kind", Json{{"synth", "theremin"}}, "theremin"},
        {"unknown setting", Json{{"synth", "sine"}, {"frequncy", 200}}, "frequncy"},
        {"frequency out of range", Json{{"synth", "sine"}, {"frequency", 5}}, "frequency"},
        {"too long", Json{{"synth", "noise"}, {"seconds", 3600}}, "seconds"},
        {"a note that is not a number", Json{{"synth", "jingle"}, {"notes", {60, "C"}}}, "notes"},
        {"no notes", Json{{"synth", "jingle"}, {"notes", Json::array()}}, "notes"},
        {"unknown waveform", Json{{"synth", "jingle"}, {"waveform", "pulse"}}, "waveform"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::string error;
        EXPECT_FALSE(Synth::FromJson(row.j, &error));
        EXPECT_NE(error.find(row.key), std::string::npos) << error;
    }
}

// ---- file codecs and mixers -------------------------------------------------------------------

class NoRefs : public ReadContext {
  public:
    // A context without a scene: no object or layer is found, and deferred work runs at once, so a
    // value is complete when Read returns.
    GameObject* ResolveObject(const Json&) override { return nullptr; }
    void Defer(std::function<void()> fn) override { fn(); }
    int LayerIndex(std::string_view) override { return -1; }
};

TEST(AudioCodec, ClipsReadFromFilesAreSharedAndErrorsCarryThePath) {
    NoRefs ctx;
    ctx.path = "/objects/0/components/AudioSource/clip";
    std::shared_ptr<AudioClip> a, b;
    FieldCodec<std::shared_ptr<AudioClip>>::Read(a, Json{{"synth", "engine"}}, ctx);
    FieldCodec<std::shared_ptr<AudioClip>>::Read(b, Json{{"synth", "engine"}}, ctx);
    ASSERT_TRUE(a);
    // This compares pointers, not samples: two reads of an equal description must hand out the
    // same clip object.
    EXPECT_EQ(a, b) << "one clip for one description";
    // A JSON null is a valid value that clears the field, unlike the rows below, which throw.
    FieldCodec<std::shared_ptr<AudioClip>>::Read(a, Json(), ctx);
    EXPECT_FALSE(a);

    struct Row {
        const char* why;
        Json j;
    };
    const Row rows[] = {
        {"missing file", Json("no_such_sound.wav")},
        {"a path out of the sounds folder", Json("../settings/input.json")},
        {"an absolute path", Json("/etc/passwd")},
        {"bad synth", Json{{"synth", "theremin"}}},
        {"a number", Json(3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::shared_ptr<AudioClip> v = b;
        // Only a FieldError is caught; an exception of another type escapes and fails the test.
        // Its path must be the one in the context, so the message can point to the place in the
        // file.
        bool threw = false;
        try {
            FieldCodec<std::shared_ptr<AudioClip>>::Read(v, row.j, ctx);
        } catch (const FieldError& e) {
            threw = true;
            EXPECT_EQ(e.path, ctx.path);
        }
        EXPECT_TRUE(threw);
    }
}

TEST(AudioMixer, OnlyExposedFiniteParametersAreSet) {
    AudioMixer m("Music");
    float v = 0;
    // The exposed names start with the mixer's own name, so "MusicPitch" is known here and
    // "MasterPitch" is not.
    EXPECT_TRUE(m.SetFloat("MusicPitch", 0.5f));
    EXPECT_TRUE(m.GetFloat("MusicPitch", v));
    EXPECT_EQ(v, 0.5f);
    EXPECT_FALSE(m.SetFloat("MasterPitch", 2)) << "another mixer's parameter";
    EXPECT_FALSE(m.SetFloat("MusicPitch", std::nanf("")));
    // Still the 0.5 from before: a refused value changes nothing.
    EXPECT_EQ(m.pitch(), 0.5f);
    // Finite values out of range are accepted and limited, so SetFloat returns true although -1
    // becomes 0 and the volume of 3 below becomes 1.
    EXPECT_TRUE(m.SetFloat("MusicPitch", -1));
    EXPECT_EQ(m.pitch(), 0.0f) << "a negative pitch plays nothing rather than backwards";
    EXPECT_TRUE(m.SetFloat("MusicVolume", 3));
    EXPECT_EQ(m.volume(), 1.0f);
    EXPECT_EQ(AudioMixer::Get("Master"), AudioMixer::Master());
}

} // namespace
