#include "platform/render/Light.h"

#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(Light, t) {
    t.Field("color", &Light::color);
    t.Field("intensity", &Light::intensity);
}

} // namespace fr
