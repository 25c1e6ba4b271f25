#include "platform/render/RenderSettings.h"

namespace fr {

FR_COMPONENT(RenderSettings, t) {
    t.Field("ambientLight", &RenderSettings::ambientLight);
    t.Field("fog", &RenderSettings::fog);
    t.Field("fogMode", &RenderSettings::fogMode);
    t.Field("fogColor", &RenderSettings::fogColor);
    t.Field("fogDensity", &RenderSettings::fogDensity);
    t.Field("fogStartDistance", &RenderSettings::fogStartDistance);
    t.Field("fogEndDistance", &RenderSettings::fogEndDistance);
}

} // namespace fr
