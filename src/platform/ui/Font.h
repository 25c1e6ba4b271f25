#pragma once
// TrueType fonts through stb_truetype. Each pixel size gets its own glyph atlas, baked on first
// use (Latin-1 and common punctuation), so text is drawn texel for pixel and stays sharp. Layout
// needs no GL: the atlas texture is only made when a text is first drawn.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/render/Draw2D.h"
#include "platform/render/Texture.h"

namespace fr {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

/// A glyph quad relative to the text box's top-left corner (pixels, y down).
struct GlyphQuad {
    Rect2D rect;
    Rect2D uv;
};

struct TextLayout {
    std::vector<GlyphQuad> glyphs;
    float width = 0;  ///< pixels of the widest line
    float height = 0; ///< pixels of all lines
    int lines = 0;
};

class FontFace {
  public:
    struct Glyph {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0; ///< box relative to the pen on the baseline, y down
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        float advance = 0;
    };
    int pixelSize = 0;
    float ascent = 0;  ///< pixels above the baseline
    float descent = 0; ///< pixels below the baseline (positive)
    float lineGap = 0;
    float lineHeight() const { return ascent + descent + lineGap; }
    /// The glyph of a code point, or of '?' when the atlas has none.
    const Glyph& Get(uint32_t cp) const;
    /// Atlas as a texture (made on first call); null when the font could not be read.
    const Texture* atlas();
    int atlasWidth = 0, atlasHeight = 0;
    std::vector<uint8_t> alpha; ///< atlas coverage, one byte a texel, top row first

  private:
    friend class Font;
    std::unordered_map<uint32_t, Glyph> glyphs_;
    std::vector<Glyph> ascii_; ///< fast path for 32..126
    Glyph missing_;
    TexturePtr texture_;
};

class Font {
  public:
    /// DejaVu Sans, read once; a font that cannot be read draws nothing (logged once).
    static Font& Default();
    static std::unique_ptr<Font> Load(const std::string& path);

    bool valid() const { return !data_.empty(); }
    /// The face of one pixel size (clamped to 4..200), baked on first use.
    FontFace& Face(int pixelSize);
    /// Sets out to the glyphs of `utf8` laid out in a box of boxW x boxH pixels: lines break at
    /// '\n' and, with `wrap`, between words that would pass the box's width.
    void Layout(std::string_view utf8, int pixelSize, float boxW, float boxH, TextAnchor align, bool wrap,
                float lineSpacing, TextLayout& out);
    /// Drops faces not asked for since `frame` (call once a frame with an old frame number).
    void Trim(uint64_t olderThan);
    void SetFrame(uint64_t frame) { frame_ = frame; }

  private:
    std::vector<uint8_t> data_;
    struct FaceSlot {
        std::unique_ptr<FontFace> face;
        uint64_t lastUse = 0;
    };
    std::unordered_map<int, FaceSlot> faces_;
    uint64_t frame_ = 0;
    std::vector<uint32_t> scratch_;
    struct Line {
        size_t begin, end;
        float width;
    };
    std::vector<Line> lines_; ///< Layout's lines, kept so a changing text allocates nothing
};

/// Code points of a UTF-8 string; malformed bytes become U+FFFD.
void DecodeUtf8(std::string_view s, std::vector<uint32_t>& out);

} // namespace fr
