/*
 * Builds AudioClip objects from raw samples or WAV bytes and writes a clip back out as WAV.
 * LoadWav reads a file and hands its bytes to ParseWav, which first walks the chunks, then checks
 * the format, then converts the samples. Clips end up as interleaved floats in -1..1, in whole
 * frames of one or two channels. A refused input gives a null pointer, with the reason in the
 * caller's error string or, for FromSamples, in the log.
 */
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/audio/Audio.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"

namespace fr {

namespace {

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Returns null so that a caller can report and give up in one return statement; error may be null
// when the text is not wanted.
std::shared_ptr<AudioClip> Fail(std::string* error, const std::string& name, const std::string& why) {
    if (error) *error = name + ": " + why;
    return nullptr;
}

constexpr int kMaxRate = 384000;

} // namespace

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<float> samples,
                                                  int sampleRate, int channels) {
    // The channel test stands before the modulo, so a channel count of 0 is refused instead of
    // dividing by zero. An empty sample list passes, since 0 divides evenly.
    if (sampleRate < 1000 || sampleRate > kMaxRate || (channels != 1 && channels != 2) ||
        samples.size() % size_t(channels) != 0) {
        LogError("audio", name + ": refused: needs 1 or 2 channels, whole frames and a rate of 1000.." +
                              std::to_string(kMaxRate) + " Hz");
        return nullptr;
    }
    // Out-of-range samples are clamped, but NaN or infinity refuses the whole clip; ParseWav is
    // milder and turns such a sample into silence.
    for (float& s : samples) {
        if (!std::isfinite(s)) {
            LogError("audio", name + ": refused: a sample is not finite");
            return nullptr;
        }
        s = Clamp(s, -1.0f, 1.0f);
    }
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->sampleRate = sampleRate;
    c->channels = channels;
    c->samples = std::move(samples);
    return c;
}

std::shared_ptr<AudioClip> AudioClip::ParseWav(const uint8_t* data, size_t size, std::string name,
                                               std::string* error) {
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return Fail(error, name, "not a RIFF WAVE file");
    const uint8_t* fmt = nullptr;
    const uint8_t* pcm = nullptr;
    size_t fmtSize = 0, pcmSize = 0;
    // Chunks: 4-byte id, 4-byte size, payload padded to an even size. Sizes are checked against
    // what is left so a damaged header cannot read past the buffer.
    size_t at = 12;
    // Requires a whole 8-byte chunk header, which also keeps the subtraction for left from going
    // below zero.
    while (at + 8 <= size) {
        uint32_t len = U32(data + at + 4);
        const uint8_t* body = data + at + 8;
        size_t left = size - at - 8;
        if (std::memcmp(data + at, "fmt ", 4) == 0) {
            if (len > left) return Fail(error, name, "format chunk runs past the end");
            fmt = body;
            fmtSize = len;
        } else if (std::memcmp(data + at, "data", 4) == 0) {
            // Reading ends at the data chunk, so a format chunk has to come before it to be seen.
            pcm = body;
            pcmSize = std::min<size_t>(len, left); // a truncated file keeps the samples it has
            break;
        }
        if (len > left) break;
        // The low bit of len adds the padding byte: a 5-byte payload moves at by 8 + 5 + 1 = 14.
        at += 8 + size_t(len) + (len & 1u);
    }
    if (!fmt || fmtSize < 16) return Fail(error, name, "no format chunk");
    if (!pcm) return Fail(error, name, "no data chunk");
    uint16_t format = U16(fmt);
    int channels = U16(fmt + 2);
    uint32_t rate = U32(fmt + 4);
    int bits = U16(fmt + 14);
    if (format == 0xFFFE && fmtSize >= 26) format = U16(fmt + 24); // WAVE_FORMAT_EXTENSIBLE: sub-format
    bool isFloat = format == 3;
    if (format != 1 && !isFloat)
        return Fail(error, name, "compressed WAV (format " + std::to_string(format) + ")");
    if (channels != 1 && channels != 2)
        return Fail(error, name, std::to_string(channels) + " channels (1 or 2 allowed)");
    if (rate < 1000 || rate > uint32_t(kMaxRate))
        return Fail(error, name, "sample rate " + std::to_string(rate));
    // The accepted depths are whole bytes and not zero, which the divisions by 8 and by bytes
    // below rely on.
    if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return Fail(error, name, std::to_string(bits) + "-bit samples");

    size_t bytes = size_t(bits / 8);
    // Incomplete samples and frames at the end are dropped: 11 bytes of 16-bit stereo hold 5
    // samples, cut to 4, which is two frames.
    size_t count = pcmSize / bytes;
    count -= count % size_t(channels);
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pcm + i * bytes;
        float v = 0;
        if (isFloat) {
            v = std::bit_cast<float>(U32(p));
            if (!std::isfinite(v)) v = 0;
        } else if (bits == 8) {
            v = (float(p[0]) - 128.0f) / 128.0f;
        } else if (bits == 16) {
            v = float(int16_t(U16(p))) / 32768.0f;
        } else if (bits == 24) {
            // The three bytes go to the top of the word so that the shift back down by 8 copies
            // the sign bit: 00 00 80 becomes 0x80000000, then -8388608, and v is -1.
            int32_t s = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
            v = float(s) / 8388608.0f;
        } else {
            v = float(double(int32_t(U32(p))) / 2147483648.0);
        }
        out[i] = Clamp(v, -1.0f, 1.0f);
    }
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->sampleRate = int(rate);
    c->channels = channels;
    c->samples = std::move(out);
    return c;
}

std::shared_ptr<AudioClip> AudioClip::LoadWav(const std::string& path, std::string* error) {
    std::string bytes, why;
    // Fail puts the path in front itself, so the path and the two characters after it are cut from
    // why; the min keeps substr from throwing when why is shorter.
    if (!ReadDataFile(path, bytes, why)) // why reads "PATH: reason"
        return Fail(error, path,
                    "cannot be read (" + why.substr(std::min(why.size(), path.size() + 2)) + ")");
    return ParseWav(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), path, error);
}

bool SaveWav(const AudioClip& clip, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    auto u32 = [&](uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        out.write(reinterpret_cast<const char*>(b), 4);
    };
    auto u16 = [&](uint16_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        out.write(reinterpret_cast<const char*>(b), 2);
    };
    // Two bytes per sample, as the output is 16-bit. The RIFF size counts what follows its own
    // field: 100 samples give 200 data bytes and 236 there, in a file of 244.
    uint32_t dataBytes = uint32_t(clip.samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(uint16_t(clip.channels));
    u32(uint32_t(clip.sampleRate));
    u32(uint32_t(clip.sampleRate * clip.channels * 2));
    u16(uint16_t(clip.channels * 2));
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (float s : clip.samples) u16(uint16_t(int16_t(std::lround(Clamp(s, -1.0f, 1.0f) * 32767.0f))));
    return bool(out);
}

} // namespace fr
