/*
 * Turns a string into one textured quad per glyph. Emit asks LayoutFor for the glyphs, which lays
 * the text out again only if something in key_ differs, and then shifts them to the rect's place
 * on screen.
 */
#include "platform/ui/Text.h"

#include <cmath>

namespace fr {

int Text::pixelSize(float scaleFactor) const { return int(std::lround(fontSize * scaleFactor)); }

const TextLayout& Text::LayoutFor(float boxW, float boxH, float scaleFactor) {
    int px = pixelSize(scaleFactor);
    // The position is not part of the key, so a label that only moves keeps its layout.
    if (key_.px != px || key_.w != boxW || key_.h != boxH || key_.align != alignment || key_.wrap != wrap ||
        key_.spacing != lineSpacing || key_.text != text) {
        key_ = {text, px, boxW, boxH, alignment, wrap, lineSpacing};
        // A font size that rounds to zero pixels gives an empty layout, and Emit then draws
        // nothing.
        if (px > 0)
            Font::Default().Layout(text, px, boxW, boxH, alignment, wrap, lineSpacing, layout_);
        else
            layout_ = {};
    }
    return layout_;
}

void Text::Emit(const UiDrawContext& ctx) {
    Color c = color * ctx.tint;
    if (text.empty() || c.a <= 0) return;
    const TextLayout& l = LayoutFor(ctx.rect.w, ctx.rect.h, ctx.scaleFactor);
    if (l.glyphs.empty()) return;
    // LayoutFor has just set key_.px, so this is the face the glyphs were laid out with.
    const Texture* atlas = Font::Default().Face(key_.px).atlas();
    if (!atlas) return;
    // Glyphs land on whole pixels: the atlas is baked for this size, so texels map one to one.
    float ox = std::round(ctx.rect.x), oy = std::round(ctx.rect.y);
    for (const GlyphQuad& g : l.glyphs) {
        Quad2D q;
        q.rect = {ox + g.rect.x, oy + g.rect.y, g.rect.w, g.rect.h};
        q.uv = g.uv;
        q.color = c;
        q.texture = atlas;
        q.clipped = ctx.clipped;
        q.clip = ctx.clip;
        ctx.out->push_back(q);
    }
}

} // namespace fr
