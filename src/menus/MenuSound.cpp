#include "menus/MenuSound.h"

#include <vector>

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"

namespace fr {

bool ApplySoundSetting(Engine& engine) {
    const bool on = Prefs().GetInt(kSound, 0) != 0;
    // One list kept between calls: the search runs every frame and should not allocate.
    static std::vector<AudioSource*> sources;
    sources.clear();
    for (GameObject* o : engine.objects())
        if (!o->destroying() && o->activeInHierarchy()) o->GetComponents(sources);
    for (AudioSource* s : sources) {
        s->mute = !on;
        s->volume = on ? 1.0f : 0.0f;
    }
    return on;
}

} // namespace fr
