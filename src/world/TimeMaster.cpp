#include "world/TimeMaster.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(TimeMaster, t) {
    t.Field("masterMixer", &TimeMaster::masterMixer);
    t.Field("destroyOnLoad", &TimeMaster::destroyOnLoad);
    t.Field("initialFixedTime", &TimeMaster::initialFixedTime);
}

void TimeMaster::Awake() {
    initialFixedTime = engine().time.fixedDeltaTime;
    // A scene loaded again brings its own world settings: the ones an earlier load kept alive go,
    // so a restart never leaves another copy behind.
    Engine& e = engine();
    GameObject& mine = transform().root().gameObject();
    for (TimeMaster* other : e.FindObjectsOfType<TimeMaster>()) {
        GameObject& root = other->transform().root().gameObject();
        if (other != this && &root != &mine && other->keptAlive_) e.Destroy(&root);
    }
    if (!destroyOnLoad) {
        e.DontDestroyOnLoad(&gameObject());
        keptAlive_ = true;
    }
}

void TimeMaster::Update() {
    if (masterMixer) masterMixer->SetFloat("MasterPitch", engine().time.timeScale);
}

void TimeMaster::FixedUpdate() {
    Time& t = engine().time;
    t.fixedDeltaTime = t.timeScale * initialFixedTime;
    fixedTimeFactor = 0.01f / initialFixedTime;
    inverseFixedTimeFactor = 1.0f / fixedTimeFactor;
}

} // namespace fr
