/*
 * Emits one quad per image, or none when the tinted alpha is not positive.
 */
#include "platform/ui/Image.h"

namespace fr {

void Image::Emit(const UiDrawContext& ctx) {
    Quad2D q;
    q.rect = ctx.rect;
    q.color = color * ctx.tint;
    q.texture = texture.get();
    q.clipped = ctx.clipped;
    q.clip = ctx.clip;
    if (q.color.a > 0) ctx.out->push_back(q);
}

} // namespace fr
