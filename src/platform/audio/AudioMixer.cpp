/*
 * Keeps named groups of pitch and volume that sounds are scaled by. Parameters are addressed by
 * the mixer's name plus Pitch or Volume, so the Music mixer answers to MusicVolume. Master, Music
 * and Effects are made on first use and Get creates others on demand; static pointers keep them
 * until the program ends.
 */
#include <cmath>
#include <map>
#include <set>

#include "platform/audio/Audio.h"
#include "platform/core/Log.h"

namespace fr {

AudioMixer::AudioMixer(std::string name) : name_(std::move(name)) {}

bool AudioMixer::SetFloat(std::string_view param, float value) {
    float* target = param == name_ + "Pitch" ? &pitch_ : (param == name_ + "Volume" ? &volume_ : nullptr);
    if (!target) {
        // One set shared by the mixers, keyed by mixer and parameter, so a call repeated each
        // frame warns once.
        static std::set<std::string, std::less<>> warned;
        if (warned.insert(name_ + "/" + std::string(param)).second)
            LogWarning("audio",
                       "mixer \"" + name_ + "\" exposes no parameter \"" + std::string(param) + "\"");
        return false;
    }
    if (!std::isfinite(value)) {
        LogWarning("audio", "mixer \"" + name_ + "\": " + std::string(param) + " refused: not finite");
        return false;
    }
    // Pitch below 0 has no meaning for the mix; volume is a gain factor 0..1.
    *target = target == &pitch_ ? std::max(0.0f, value) : Clamp01(value);
    return true;
}

bool AudioMixer::GetFloat(std::string_view param, float& value) const {
    if (param == name_ + "Pitch")
        value = pitch_;
    else if (param == name_ + "Volume")
        value = volume_;
    else
        return false;
    return true;
}

const std::shared_ptr<AudioMixer>& AudioMixer::Master() {
    static const std::shared_ptr<AudioMixer> master = std::make_shared<AudioMixer>("Master");
    return master;
}

const std::shared_ptr<AudioMixer>& AudioMixer::Music() {
    static const std::shared_ptr<AudioMixer> music = std::make_shared<AudioMixer>("Music");
    return music;
}

const std::shared_ptr<AudioMixer>& AudioMixer::Effects() {
    static const std::shared_ptr<AudioMixer> effects = std::make_shared<AudioMixer>("Effects");
    return effects;
}

std::shared_ptr<AudioMixer> AudioMixer::Get(std::string_view name) {
    // The built-in names must come first: otherwise the map would create a second mixer of the
    // same name, and settings made on it would not reach the built-in one.
    if (name == "Master") return Master();
    if (name == "Music") return Music();
    if (name == "Effects") return Effects();
    static std::map<std::string, std::shared_ptr<AudioMixer>, std::less<>> mixers;
    auto it = mixers.find(name);
    if (it == mixers.end())
        it = mixers.emplace(std::string(name), std::make_shared<AudioMixer>(std::string(name))).first;
    return it->second;
}

} // namespace fr
