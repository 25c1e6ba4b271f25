/*
 * Reads and writes clip and mixer references as JSON. A clip is a WAV file name under
 * assets/sounds/ or an object handed to Synth; its JSON text is the cache key, so equal
 * descriptions share one clip while something holds it. The JSON is kept on the clip and Write
 * returns it unchanged, while a mixer is stored by name.
 */
#include <map>

#include "platform/audio/Audio.h"
#include "platform/core/Assets.h"
#include "platform/core/Reflection.h"

namespace fr {

namespace {
// Clips described the same way in several files are made (or read) once.
std::map<std::string, std::weak_ptr<AudioClip>>& ClipCache() {
    static std::map<std::string, std::weak_ptr<AudioClip>> cache;
    return cache;
}

bool PlainSoundPath(const std::string& p) {
    return !p.empty() && p.front() != '/' && p.find("..") == std::string::npos &&
           p.find('\\') == std::string::npos;
}
} // namespace

void FieldCodec<std::shared_ptr<AudioClip>>::Read(std::shared_ptr<AudioClip>& v, const Json& j,
                                                  ReadContext& c) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (!j.is_string() && !j.is_object()) detail::Expected(c, TypeName().c_str(), j);
    std::string key = j.dump();
    // Indexing leaves an empty entry on a miss. An expired entry locks to null too, so the clip is
    // made again and the entry replaced further down.
    if (auto hit = ClipCache()[key].lock()) {
        v = hit;
        return;
    }
    std::string error;
    std::shared_ptr<AudioClip> clip;
    if (j.is_string()) {
        std::string rel = j.get<std::string>();
        if (!PlainSoundPath(rel))
            throw FieldError{c.path, "expected a file name under assets/sounds/, got \"" + rel + "\""};
        clip = AudioClip::LoadWav(AssetPath("sounds/" + rel), &error);
    } else {
        clip = Synth::FromJson(j, &error);
    }
    if (!clip) throw FieldError{c.path, error};
    // Write depends on this; a clip without a source is written as null.
    clip->source = std::make_shared<const Json>(j);
    ClipCache()[key] = clip;
    v = std::move(clip);
}

void FieldCodec<std::shared_ptr<AudioMixer>>::Read(std::shared_ptr<AudioMixer>& v, const Json& j,
                                                   ReadContext& c) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (!j.is_string() || j.get<std::string>().empty()) detail::Expected(c, "an audio mixer name", j);
    // Get creates a mixer for a name it does not know, so a name with no match is not an error
    // here.
    v = AudioMixer::Get(j.get<std::string>());
}

Json FieldCodec<std::shared_ptr<AudioClip>>::Write(const std::shared_ptr<AudioClip>& v, WriteContext&) {
    return v && v->source ? *v->source : Json();
}

Json FieldCodec<std::shared_ptr<AudioMixer>>::Write(const std::shared_ptr<AudioMixer>& v, WriteContext&) {
    return v ? Json(v->name()) : Json();
}

} // namespace fr
