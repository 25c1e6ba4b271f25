#pragma once
// Pixel-space quads drawn after the 3D scene, for the interface. Origin at the top-left corner of
// the drawing surface, x right, y down, in drawable pixels (high-DPI screens have more pixels than
// window points). Quads are drawn in submission order with alpha blending and no depth test.
//
// Two ways to submit, both for the frame being drawn:
//   - DrawQuads2D() at any time before the frame's drawing (Update, LateUpdate, a system's EndFrame
//     that runs before the renderer's);
//   - AddOverlay2D(): a callback the renderer calls while drawing, after the 3D scene, so the quads
//     use the final screen size.
// Textures passed by pointer must stay alive until the frame has been drawn.
// stb_image and stb_image_write are compiled in render/ (Texture.cpp, Screenshot.cpp) with static
// linkage; other folders may compile their own stb headers (e.g. stb_truetype) freely.
#include <cstdint>
#include <functional>
#include <span>

#include "platform/core/Math.h"
#include "platform/render/Texture.h"

namespace fr {

struct Rect2D {
    float x = 0, y = 0; ///< top-left corner
    float w = 0, h = 0; ///< size; quads with w or h <= 0 are skipped
    bool operator==(const Rect2D&) const = default;
};

struct Quad2D {
    Rect2D rect;                      ///< pixels
    Rect2D uv{0, 0, 1, 1};            ///< texture coordinates, (0, 0) = top-left texel
    Color color;                      ///< multiplies the texel (RGBA) or tints the coverage (Alpha8)
    const Texture* texture = nullptr; ///< null: a plain colour quad
    bool clipped = false;             ///< draw only inside `clip` (scrolling panels)
    Rect2D clip;                      ///< pixels
};

/// Queues quads for this frame's 2D pass of the current engine's renderer.
void DrawQuads2D(std::span<const Quad2D> quads);
inline void DrawQuad2D(const Quad2D& q) { DrawQuads2D(std::span<const Quad2D>(&q, 1)); }

/// Registers a callback run during each frame's drawing, after the 3D scene; returns an id.
/// Callbacks run in ascending `order`, then registration order.
int AddOverlay2D(std::function<void()> draw, int order = 0);
void RemoveOverlay2D(int id);

/// The drawing surface in pixels: the window's drawable size, or the offscreen size; 1280 x 720
/// when nothing is open.
Vec2 ScreenPixelSize();
/// Drawable pixels per window point (2 on a typical high-DPI screen, 1 otherwise); pointer
/// positions from SDL are in points and are multiplied by this to reach the 2D pixel space.
float ScreenPixelScale();

} // namespace fr
