/*
 * Computes short mono clips at 44.1 kHz from formulas and seeded noise, so the same settings give
 * the same samples. FromJson looks up a named preset, works on a copy of it, and lets a Reader
 * overwrite and check the settings that the JSON gives. The preset's kind then selects one
 * generator, which fills a vector of floats and hands it to Make. The generators can also be
 * called directly with definitions that never passed the Reader, which is why they clamp many
 * values again. The preset table is built once and stays constant.
 */
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <numbers>

#include "platform/audio/Audio.h"

namespace fr {

namespace {

constexpr int kRate = 44100;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kMaxSeconds = 30; ///< longest clip the synthesiser makes

/// Small deterministic generator (xorshift32); std distributions differ between libraries.
struct Noise32 {
    uint32_t s;
    // Xorshift can't leave state 0: Next would return -1 for ever. Seed 0 is therefore swapped for
    // a fixed non-zero one.
    explicit Noise32(uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
    float Next() { // -1..1
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Dividing by 2^31 maps the 32-bit state to 0..2 before the shift down, so a state of
        // 2147483648 gives 0.
        return float(s) / 2147483648.0f - 1.0f;
    }
};

float Wave(Waveform w, float phase) { // phase in cycles
    // Keeps the fraction only, so the phase may grow without bound or be negative: 2.25 becomes
    // 0.25 and -0.25 becomes 0.75.
    float p = phase - std::floor(phase);
    switch (w) {
    case Waveform::Sine:
        return std::sin(kTwoPi * p);
    case Waveform::Square:
        return p < 0.5f ? 1.0f : -1.0f;
    case Waveform::Saw:
        return 2.0f * p - 1.0f;
    case Waveform::Triangle:
        // Runs from -1 at p = 0 through 0 at 0.25 to 1 at 0.5 and back. Like square and saw it
        // doesn't start at 0, so the envelope has to hide the step at the start of a clip.
        return 1.0f - 4.0f * std::fabs(p - 0.5f);
    }
    return 0;
}

// At least one frame, so buffers are never empty and divisions by the count are valid. 0.012 s
// gives 529 frames, and the 30 s cap gives 1323000.
int Frames(float seconds) { return std::max(1, int(std::lround(Clamp(seconds, 0.0f, kMaxSeconds) * kRate))); }

/// Linear fade-in over `attack` and fade-out over `release` seconds, so clips start and end at 0.
float Envelope(int i, int n, float attack, float release) {
    // `left` counts down to the last sample, so i = n - 1 gives exactly 0 and the fade-out ends in
    // silence.
    float t = float(i) / kRate, left = float(n - 1 - i) / kRate;
    float e = 1;
    if (attack > 0 && t < attack) e = t / attack;
    // Where the fades overlap in a short clip the lower ramp wins, so such a clip may never reach
    // full level.
    if (release > 0 && left < release) e = std::min(e, left / release);
    return e;
}

// Scales up as well as down: a buffer peaking at 2.5 with a target of 0.5 is multiplied by 0.2. An
// all-silent buffer is left alone, as there is no peak to divide by.
void Normalise(std::vector<float>& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m > 0)
        for (float& v : s) v *= peak / m;
}

std::shared_ptr<AudioClip> Make(std::string name, std::vector<float> s) {
    return AudioClip::FromSamples(std::move(name), std::move(s), kRate, 1);
}

// Note 69 is 440 Hz and 12 semitones double the frequency, so 81 gives 880 Hz and 57 gives 220 Hz.
float MidiHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

} // namespace

namespace Synth {

std::shared_ptr<AudioClip> Tone(const ToneDef& d) {
    int n = Frames(d.seconds);
    std::vector<float> s(static_cast<size_t>(n));
    // The phase is summed sample by sample rather than taken as frequency times time, so a sliding
    // pitch bends without jumps in the wave.
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        // `slide` is in octaves over the whole clip: 150 Hz with a slide of -0.5 ends near 106 Hz.
        float f = d.frequency * std::pow(2.0f, d.slide * float(i) / float(n));
        s[size_t(i)] = Wave(d.waveform, float(phase)) * d.volume * Envelope(i, n, d.attack, d.release);
        phase += double(f) / kRate;
        // Staying below one cycle keeps the conversion to float precise however long the tone is.
        phase -= std::floor(phase);
    }
    return Make("synth:tone", std::move(s));
}

std::shared_ptr<AudioClip> EngineTone(const EngineToneDef& d) {
    // A whole, even number of firing periods fits the loop exactly, so it repeats without a seam;
    // the half-rate component (one cylinder firing a little harder) needs the even count.
    float f = Clamp(d.frequency, 20.0f, 2000.0f);
    // The requested length gives way to the even count. At 33 Hz and 0.1 s, 1.65 pairs round to 2,
    // so the loop holds 4 periods and lasts about 0.12 s.
    int periods = std::max(2, int(std::lround(Clamp(d.seconds, 0.05f, 10.0f) * f / 2.0f)) * 2);
    int n = int(std::lround(double(periods) * kRate / f));
    Noise32 rng(d.seed);
    int harmonics = Clamp(d.harmonics, 1, 64);
    std::vector<float> phases(static_cast<size_t>(harmonics));
    // Maps -1..1 to a starting phase of 0..1 cycles. These draws come before the noise, so
    // changing the harmonic count also changes the rumble for the same seed.
    for (float& p : phases) p = (rng.Next() + 1.0f) * 0.5f;
    float rough = Clamp01(d.roughness);

    // Rumble: low-passed noise. The filter runs over the noise once to settle, then again to write,
    // so the last value written leads into the first one as any other step does.
    std::vector<float> white(static_cast<size_t>(n)), rumble(static_cast<size_t>(n));
    for (float& w : white) w = rng.Next();
    // Each step keeps 98 % of y, so after some 1400 samples the starting 0 has no audible part
    // left. y must carry over between the passes for the loop to close.
    float y = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n; ++i) rumble[size_t(i)] = y += 0.02f * (white[size_t(i)] - y);

    // Each harmonic (and the half-rate firing wobble) is a phasor turned by a fixed step a
    // sample, in double: a sine and a remainder per harmonic and sample made up most of the
    // game's start-up time. Over a 10 s loop the drift stays far below a 16-bit step.
    struct Phasor {
        double c, s, stepC, stepS;
        float weight;
        // Rotates (c, s) by the step angle using the angle sum formulas. `nc` is held back because
        // the new s still needs the old c.
        void Turn() {
            const double nc = c * stepC - s * stepS;
            s = s * stepC + c * stepS;
            c = nc;
        }
    };
    // Takes the start phase and the step in cycles: a phase of 0.25 starts the sine at its peak.
    auto phasor = [&](double cyclesPerSample, double phase, float weight) {
        const double a = 2.0 * std::numbers::pi * phase, w = 2.0 * std::numbers::pi * cyclesPerSample;
        return Phasor{std::cos(a), std::sin(a), std::cos(w), std::sin(w), weight};
    };
    // Uses the rounded n rather than f / kRate, so the last sample leads exactly into the first.
    // The pitch shifts by a tiny amount instead.
    const double perSample = double(periods) / n; // firing cycles a sample
    std::vector<Phasor> partials;
    for (int k = 1; k <= harmonics; ++k) {
        // The limit is 19845 Hz: at 1000 Hz harmonic 19 is kept and 20 is dropped. With f at most
        // 2000 the first harmonic always passes.
        if (double(k) * f > kRate * 0.45) break; // above this the harmonic would alias
        partials.push_back(phasor(perSample * k, phases[size_t(k - 1)], 1.0f / std::pow(float(k), 0.8f)));
    }
    // Half a turn per firing period makes a whole number of turns over the even count, such as 2
    // turns in 4 periods.
    Phasor firingWave = phasor(perSample * 0.5, 0, 1);
    std::vector<float> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        float v = 0;
        for (Phasor& p : partials) {
            v += float(p.s) * p.weight;
            p.Turn();
        }
        // At full roughness this swings between 0.5 and 1.5, so every other firing is louder. At 0
        // it stays at 1.
        float firing = 1.0f + rough * 0.5f * float(firingWave.s);
        firingWave.Turn();
        s[size_t(i)] = v * firing + rough * 4.0f * rumble[size_t(i)];
    }
    // The summed harmonics can go well past 1, so the level is set only here. There are no fades,
    // as they would be heard at each repeat.
    Normalise(s, Clamp01(d.volume));
    return Make("synth:engine", std::move(s));
}

std::shared_ptr<AudioClip> Noise(const NoiseDef& d) {
    int n = Frames(d.seconds);
    Noise32 rng(d.seed);
    std::vector<float> s(static_cast<size_t>(n));
    // With `lowpass` at 0, k is 1 and the noise passes unfiltered. The cap of 0.99 keeps k above
    // 0, since otherwise y would stay 0 and the clip would be silent.
    float y = 0, k = 1.0f - Clamp(d.lowpass, 0.0f, 0.99f);
    bool looped = d.decay <= 0; // a steady noise is made to loop: no fades
    for (int i = 0; i < n; ++i) {
        y += k * (rng.Next() - y);
        float t = float(i) / kRate;
        // `decay` is a rate per second: at 8, a clip of 0.45 s has fallen to about 3 % by its end.
        // The attack applies only to this decaying form.
        float e = looped ? 1.0f : std::exp(-d.decay * t) * Envelope(i, n, d.attack, 0.005f);
        s[size_t(i)] = y * e;
    }
    Normalise(s, Clamp01(d.volume));
    return Make("synth:noise", std::move(s));
}

std::shared_ptr<AudioClip> Click(float seconds, float volume) {
    int n = Frames(seconds);
    Noise32 rng(3);
    std::vector<float> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        float t = float(i) / kRate;
        // The decay follows the clip's length, so any click longer than a millisecond falls to
        // about 0.25 % at its end. The lower bound avoids dividing by zero.
        float e = std::exp(-t * 6.0f / std::max(seconds, 1e-3f)) * Envelope(i, n, 0.0005f, 0.001f);
        s[size_t(i)] = (0.7f * std::sin(kTwoPi * 2000.0f * t) + 0.3f * rng.Next()) * e;
    }
    Normalise(s, Clamp01(volume));
    return Make("synth:click", std::move(s));
}

std::shared_ptr<AudioClip> Jingle(const JingleDef& d) {
    float noteSec = Clamp(d.noteSeconds, 0.01f, 5.0f);
    int noteN = Frames(noteSec);
    size_t count = std::min<size_t>(d.notes.size(), 64);
    std::vector<float> s;
    for (size_t k = 0; k < count; ++k) {
        // Only the last note is held: at 0.12 s and a hold of 4 it lasts 0.48 s. Frames still
        // limits it to 30 s where 5 s times 10 would ask for more.
        int n = k + 1 == count ? Frames(noteSec * Clamp(d.lastNoteHold, 1.0f, 10.0f)) : noteN;
        // Zero or less is a rest, marked by f = 0. Anything between 0 and 1 is raised to note 1.
        float f = d.notes[k] > 0 ? MidiHz(Clamp(d.notes[k], 1.0f, 127.0f)) : 0.0f;
        for (int i = 0; i < n; ++i) {
            // Time restarts with each note, so the wave does too. The envelope is 0 at both ends
            // of a note, which hides the join.
            float t = float(i) / kRate;
            // Plucked shape: quick attack, decay towards 60 %, short release before the next note.
            float e = Envelope(i, n, 0.004f, 0.02f) * (0.6f + 0.4f * std::exp(-t * 12.0f));
            // A rest still writes its n zeros, so the rhythm holds.
            s.push_back(f > 0 ? Wave(d.waveform, f * t) * e * Clamp01(d.volume) : 0.0f);
        }
    }
    // An empty note list gives one silent sample instead of an empty clip.
    if (s.empty()) s.push_back(0);
    return Make("synth:jingle", std::move(s));
}

// ---- from files ---------------------------------------------------------------------------------

namespace {

// Checks the settings one key at a time. A missing key leaves the preset's value, and a bad one is
// recorded without stopping the rest, so the caller needs to test only Done at the end. The JSON
// is held by reference and must outlive the reader.
struct Reader {
    const Json& j;
    std::string* error;
    std::vector<std::string> allowed{"synth", "comment"};
    bool ok = true;

    bool Bad(const std::string& key, const std::string& what) {
        // Only the first problem is reported; later ones don't overwrite it.
        if (ok && error) *error = "\"" + key + "\": " + what;
        ok = false;
        return false;
    }
    void Num(const char* key, float& v, float lo, float hi) {
        // Registered even when the key is absent or bad, because Done treats every unregistered
        // key as unknown.
        allowed.push_back(key);
        auto it = j.find(key);
        if (it == j.end()) return;
        // The type test must come first, since get<double> throws on a value that isn't a number.
        if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < lo ||
            it->get<double>() > hi)
            Bad(key, "expected a number in " + std::to_string(lo) + ".." + std::to_string(hi));
        else
            v = it->get<float>();
    }
    void Int(const char* key, int& v, int lo, int hi) {
        float f = float(v);
        Num(key, f, float(lo), float(hi));
        // Fractions are cut off, so 6.9 becomes 6. After a refusal f still holds the old value,
        // and v doesn't change.
        v = int(f);
    }
    void Seed(const char* key, uint32_t& v) {
        float f = float(v);
        // The upper limit fits in 32 bits, so the conversion back can't overflow.
        Num(key, f, 0, 1e9f);
        v = uint32_t(f);
    }
    void Wave(const char* key, Waveform& w) {
        allowed.push_back(key);
        auto it = j.find(key);
        if (it == j.end()) return;
        static const std::pair<const char*, Waveform> names[] = {{"sine", Waveform::Sine},
                                                                 {"square", Waveform::Square},
                                                                 {"saw", Waveform::Saw},
                                                                 {"triangle", Waveform::Triangle}};
        if (it->is_string())
            for (auto& [n, value] : names)
                if (it->get<std::string>() == n) {
                    w = value;
                    return;
                }
        Bad(key, "expected sine, square, saw or triangle");
    }
    void Notes(const char* key, std::vector<float>& v) {
        allowed.push_back(key);
        auto it = j.find(key);
        if (it == j.end()) return;
        if (!it->is_array() || it->empty() || it->size() > 64)
            return void(Bad(key, "expected 1..64 MIDI note numbers"));
        // Collected apart, so a bad entry halfway leaves the preset's notes whole.
        std::vector<float> out;
        for (auto& n : *it) {
            if (!n.is_number() || n.get<double>() < 0 || n.get<double>() > 127)
                return void(Bad(key, "expected MIDI note numbers 0..127 (0 is a rest)"));
            out.push_back(n.get<float>());
        }
        v = std::move(out);
    }
    // Must run after all the reads for the kind, which fill `allowed`. A misspelt key such as
    // "volum" is thus refused rather than ignored.
    bool Done() {
        for (auto& [k, value] : j.items())
            if (std::find(allowed.begin(), allowed.end(), k) == allowed.end())
                return Bad(k, "unknown synth setting");
        return ok;
    }
};

enum class Kind { Tone, Engine, Noise, Click, Jingle };

// `kind` decides which one of the definitions is used; the others keep their defaults and are
// ignored.
struct Preset {
    const char* name;
    Kind kind;
    ToneDef tone{};
    EngineToneDef engine{};
    NoiseDef noise{};
    JingleDef jingle{};
    float clickSeconds = 0.012f;
};

const std::vector<Preset>& Presets() {
    static const std::vector<Preset> p = [] {
        std::vector<Preset> v;
        v.push_back({"sine", Kind::Tone, {.waveform = Waveform::Sine}});
        v.push_back({"square", Kind::Tone, {.waveform = Waveform::Square}});
        v.push_back({"saw", Kind::Tone, {.waveform = Waveform::Saw}});
        v.push_back({"triangle", Kind::Tone, {.waveform = Waveform::Triangle}});
        v.push_back({"engine", Kind::Engine});
        v.push_back({"noise", Kind::Noise});
        v.push_back({"click", Kind::Click});
        v.push_back({"jingle", Kind::Jingle});
        Preset pick{"pickup", Kind::Jingle};
        pick.jingle = {.notes = {84, 91}, .noteSeconds = 0.06f, .volume = 0.3f};
        v.push_back(pick);
        Preset coin{"coin", Kind::Jingle};
        coin.jingle = {.notes = {88, 93}, .noteSeconds = 0.05f, .volume = 0.3f};
        v.push_back(coin);
        Preset repair{"repair", Kind::Jingle};
        repair.jingle = {
            .notes = {76, 81, 88}, .noteSeconds = 0.07f, .waveform = Waveform::Triangle, .volume = 0.4f};
        v.push_back(repair);
        Preset start{"gameStart", Kind::Jingle};
        // The zeros are rests between the beats. Six steps of 0.12 s and a last note of 0.48 s
        // make 1.2 s.
        start.jingle = {
            .notes = {72, 0, 72, 0, 72, 0, 84}, .noteSeconds = 0.12f, .volume = 0.3f, .lastNoteHold = 4};
        v.push_back(start);
        Preset over{"gameOver", Kind::Jingle};
        over.jingle = {.notes = {67, 63, 60, 55},
                       .noteSeconds = 0.2f,
                       .waveform = Waveform::Triangle,
                       .volume = 0.45f,
                       .lastNoteHold = 3};
        v.push_back(over);
        Preset done{"levelComplete", Kind::Jingle};
        done.jingle = {
            .notes = {72, 76, 79, 84, 79, 84}, .noteSeconds = 0.1f, .volume = 0.3f, .lastNoteHold = 3};
        v.push_back(done);
        Preset noBoost{"noBoost", Kind::Tone};
        noBoost.tone = {
            .waveform = Waveform::Square, .frequency = 150, .seconds = 0.25f, .volume = 0.3f, .slide = -0.5f};
        v.push_back(noBoost);
        Preset boost{"boost", Kind::Noise};
        boost.noise = {.seconds = 0.8f, .decay = 2, .lowpass = 0.6f, .volume = 0.5f, .attack = 0.05f};
        v.push_back(boost);
        Preset crash{"crash", Kind::Noise};
        crash.noise = {.seconds = 0.45f, .decay = 8, .lowpass = 0.5f, .volume = 0.8f, .seed = 11};
        v.push_back(crash);
        Preset tyre{"tyre", Kind::Noise};
        // A decay of 0 selects the steady form in Noise, without fades.
        tyre.noise = {.seconds = 1.0f, .decay = 0, .lowpass = 0.15f, .volume = 0.35f, .seed = 5};
        v.push_back(tyre);
        v.push_back({"button", Kind::Click});
        return v;
    }();
    return p;
}

} // namespace

std::vector<std::string> Kinds() {
    std::vector<std::string> out;
    for (auto& p : Presets()) out.push_back(p.name);
    return out;
}

std::shared_ptr<AudioClip> FromJson(const Json& j, std::string* error) {
    auto fail = [&](std::string why) -> std::shared_ptr<AudioClip> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    // The order matters: indexing a const object with a missing key is undefined, so contains is
    // asked first.
    if (!j.is_object() || !j.contains("synth") || !j["synth"].is_string())
        return fail("expected {\"synth\": kind, ...}");
    std::string kind = j["synth"].get<std::string>();
    const Preset* preset = nullptr;
    for (auto& p : Presets())
        if (kind == p.name) preset = &p;
    if (!preset) {
        std::string names;
        for (auto& n : Kinds()) names += " " + n;
        return fail("\"synth\": unknown kind \"" + kind + "\"; known:" + names);
    }
    // A copy, so one clip's settings never leak into the shared table.
    Preset p = *preset;
    Reader r{j, error};
    std::shared_ptr<AudioClip> clip;
    switch (p.kind) {
    // The waveform isn't read here: the preset fixes it, and a "waveform" key is refused by Done.
    case Kind::Tone:
        r.Num("frequency", p.tone.frequency, 20, 20000);
        r.Num("seconds", p.tone.seconds, 0.001f, kMaxSeconds);
        r.Num("volume", p.tone.volume, 0, 1);
        r.Num("attack", p.tone.attack, 0, kMaxSeconds);
        r.Num("release", p.tone.release, 0, kMaxSeconds);
        r.Num("slide", p.tone.slide, -8, 8);
        if (r.Done()) clip = Tone(p.tone);
        break;
    case Kind::Engine:
        r.Num("frequency", p.engine.frequency, 20, 2000);
        r.Int("harmonics", p.engine.harmonics, 1, 64);
        r.Num("roughness", p.engine.roughness, 0, 1);
        r.Num("seconds", p.engine.seconds, 0.05f, 10);
        r.Num("volume", p.engine.volume, 0, 1);
        r.Seed("seed", p.engine.seed);
        if (r.Done()) clip = EngineTone(p.engine);
        break;
    case Kind::Noise:
        r.Num("seconds", p.noise.seconds, 0.001f, kMaxSeconds);
        r.Num("decay", p.noise.decay, 0, 1000);
        r.Num("lowpass", p.noise.lowpass, 0, 0.99f);
        r.Num("volume", p.noise.volume, 0, 1);
        r.Num("attack", p.noise.attack, 0, kMaxSeconds);
        r.Seed("seed", p.noise.seed);
        if (r.Done()) clip = Noise(p.noise);
        break;
    case Kind::Click: {
        // The default volume sits here because a preset has no click volume of its own.
        float vol = 0.6f;
        r.Num("seconds", p.clickSeconds, 0.001f, 1);
        r.Num("volume", vol, 0, 1);
        if (r.Done()) clip = Click(p.clickSeconds, vol);
        break;
    }
    case Kind::Jingle:
        r.Notes("notes", p.jingle.notes);
        r.Num("noteSeconds", p.jingle.noteSeconds, 0.01f, 5);
        r.Wave("waveform", p.jingle.waveform);
        r.Num("volume", p.jingle.volume, 0, 1);
        r.Num("lastNoteHold", p.jingle.lastNoteHold, 1, 10);
        if (r.Done()) clip = Jingle(p.jingle);
        break;
    }
    // Null when Done refused the settings; the reader has already written the reason to `error`.
    if (!clip) return nullptr;
    // Replaces the generator's general name with the preset's, so a "coin" clip is called
    // synth:coin and not synth:jingle.
    clip->name = "synth:" + kind;
    clip->source = std::make_shared<const Json>(j);
    return clip;
}

} // namespace Synth

} // namespace fr
