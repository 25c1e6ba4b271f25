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
    if (!destroyOnLoad) engine().DontDestroyOnLoad(&gameObject());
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
