/*
 * Turns UTF-8 text into positioned glyph quads, using stb_truetype to bake one alpha atlas per
 * pixel size. Load keeps the raw font bytes, which Face rasterises on the first request for a size
 * and then serves from its cache. Layout decodes the text, breaks it into lines and places quads
 * with the face's metrics. Its scratch buffers belong to the Font, so two layouts on one Font must
 * not overlap. SetFrame supplies the stamp that Face records and Trim compares.
 */
#include "platform/ui/Font.h"

#include <cmath>
#include <iterator>

#include "platform/core/Files.h"
#include "platform/core/Log.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace fr {

namespace {

constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kMinPixelSize = 4;
constexpr int kMaxPixelSize = 200; ///< larger texts scale this face up
constexpr int kMaxAtlas = 4096;

// Punctuation beyond Latin-1 that game texts use: dashes, quotes, bullet, ellipsis, euro, arrows, minus.
constexpr int kExtraCodePoints[] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026,
                                    0x20AC, 0x2190, 0x2191, 0x2192, 0x2193, 0x2212, 0xFFFD};

} // namespace

// The lead byte gives the number of continuation bytes, each adding six bits: E2 82 AC yields 2,
// then 0x82, then 0x20AC. After a bad or cut-off sequence only one byte is skipped, so a valid
// character right behind it is still decoded.
void DecodeUtf8(std::string_view s, std::vector<uint32_t>& out) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        auto c = uint8_t(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + size_t(extra) >= s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t cp;
        // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two
        // or three extra bytes.
        cp = c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto cc = uint8_t(s[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok) {
            out.push_back(cp);
            i += size_t(extra) + 1;
        } else {
            out.push_back(0xFFFD);
            ++i;
        }
    }
}

const FontFace::Glyph& FontFace::Get(uint32_t cp) const {
    // ascii_ starts at the space, so 'A' (65) is entry 33. It is empty in a face without font
    // data, where the lookup ends at the zero-sized missing_.
    if (cp >= 32 && cp < 127 && !ascii_.empty()) return ascii_[cp - 32];
    auto it = glyphs_.find(cp);
    return it != glyphs_.end() ? it->second : missing_;
}

const Texture* FontFace::atlas() {
    // A zero width marks a face that was never baked. If no texture results, the next call tries
    // again.
    if (!texture_ && atlasWidth > 0) {
        texture_ = Texture::FromAlpha(atlasWidth, atlasHeight, alpha.data());
        if (texture_) {
            texture_->mipmaps = false;
            texture_->wrapMode = WrapMode::Clamp;
            texture_->filterMode = FilterMode::Bilinear;
        }
    }
    return texture_.get();
}

Font& Font::Default() {
    static std::unique_ptr<Font> font = [] {
        auto f = Load(kDefaultFontPath);
        if (!f->valid())
            LogError("font", std::string("cannot read ") + kDefaultFontPath + "; texts draw nothing");
        return f;
    }();
    return *font;
}

// Never returns null: a file that cannot be read or parsed leaves data_ empty, which is what
// valid() tests.
std::unique_ptr<Font> Font::Load(const std::string& path) {
    auto f = std::make_unique<Font>();
    std::string bytes, error;
    if (ReadDataFile(path, bytes, error)) f->data_.assign(bytes.begin(), bytes.end());
    stbtt_fontinfo info;
    if (!f->data_.empty() &&
        !stbtt_InitFont(&info, f->data_.data(), stbtt_GetFontOffsetForIndex(f->data_.data(), 0)))
        f->data_.clear();
    return f;
}

FontFace& Font::Face(int pixelSize) {
    pixelSize = Clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
    FaceSlot& slot = faces_[pixelSize];
    // Stamped on cache hits too, otherwise Trim would drop sizes still in use.
    slot.lastUse = frame_;
    if (slot.face) return *slot.face;
    slot.face = std::make_unique<FontFace>();
    FontFace& face = *slot.face;
    face.pixelSize = pixelSize;
    // Without font data the face keeps zero metrics and no atlas, so callers need no special case.
    if (data_.empty()) return face;

    stbtt_fontinfo info;
    stbtt_InitFont(&info, data_.data(), stbtt_GetFontOffsetForIndex(data_.data(), 0));
    // Em-based scale, matching the STBTT_POINT_SIZE ranges below, so metrics and glyph boxes
    // agree.
    float scale = stbtt_ScaleForMappingEmToPixels(&info, float(pixelSize));
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
    face.ascent = float(asc) * scale;
    // stb reports the descent as negative below the baseline; the face stores it positive.
    face.descent = -float(desc) * scale;
    face.lineGap = float(gap) * scale;

    constexpr int kAsciiCount = 95, kLatinCount = 96;
    constexpr int kExtraCount = int(std::size(kExtraCodePoints));
    std::vector<stbtt_packedchar> ascii(kAsciiCount), latin(kLatinCount), extra(kExtraCount);
    stbtt_pack_range ranges[3] = {};
    ranges[0].font_size = STBTT_POINT_SIZE(float(pixelSize));
    ranges[0].first_unicode_codepoint_in_range = 32;
    ranges[0].num_chars = kAsciiCount;
    ranges[0].chardata_for_range = ascii.data();
    ranges[1].font_size = STBTT_POINT_SIZE(float(pixelSize));
    ranges[1].first_unicode_codepoint_in_range = 160;
    ranges[1].num_chars = kLatinCount;
    ranges[1].chardata_for_range = latin.data();
    ranges[2].font_size = STBTT_POINT_SIZE(float(pixelSize));
    ranges[2].array_of_unicode_codepoints = const_cast<int*>(kExtraCodePoints);
    ranges[2].num_chars = kExtraCount;
    ranges[2].chardata_for_range = extra.data();

    // Smallest atlas that holds every glyph: widths and heights double in turn.
    int w = 128, h = 128;
    // Grows 128x128, 256x128, 256x256 and so on up to 4096x4096. The buffer is cleared each time
    // because a failed attempt may have drawn some glyphs.
    for (;;) {
        face.alpha.assign(size_t(w) * size_t(h), 0);
        stbtt_pack_context pc;
        bool ok = false;
        // One texel of padding keeps bilinear filtering from picking up a neighbouring glyph.
        if (stbtt_PackBegin(&pc, face.alpha.data(), w, h, 0, 1, nullptr)) {
            stbtt_PackSetOversampling(&pc, 1, 1);
            ok = stbtt_PackFontRanges(&pc, data_.data(), 0, ranges, 3) != 0;
            stbtt_PackEnd(&pc);
        }
        if (ok) break;
        if (w >= kMaxAtlas && h >= kMaxAtlas) break; // keeps what was packed
        if (w <= h)
            w *= 2;
        else
            h *= 2;
    }
    face.atlasWidth = w;
    face.atlasHeight = h;

    // Texture coordinates divide by the final atlas size, so this must run after the loop: texel
    // 64 of 256 becomes 0.25.
    auto toGlyph = [&](const stbtt_packedchar& p) {
        FontFace::Glyph g;
        g.x0 = p.xoff;
        g.y0 = p.yoff;
        g.x1 = p.xoff2;
        g.y1 = p.yoff2;
        g.u0 = float(p.x0) / float(w);
        g.v0 = float(p.y0) / float(h);
        g.u1 = float(p.x1) / float(w);
        g.v1 = float(p.y1) / float(h);
        g.advance = p.xadvance;
        return g;
    };
    face.ascii_.resize(kAsciiCount);
    for (int i = 0; i < kAsciiCount; ++i) face.ascii_[size_t(i)] = toGlyph(ascii[size_t(i)]);
    for (int i = 0; i < kLatinCount; ++i) face.glyphs_[uint32_t(160 + i)] = toGlyph(latin[size_t(i)]);
    for (int i = 0; i < kExtraCount; ++i)
        face.glyphs_[uint32_t(kExtraCodePoints[i])] = toGlyph(extra[size_t(i)]);
    face.missing_ = face.ascii_['?' - 32];
    return face;
}

// A face last used exactly at olderThan stays. References obtained from Face for a dropped size
// become invalid.
void Font::Trim(uint64_t olderThan) {
    for (auto it = faces_.begin(); it != faces_.end();)
        it = it->second.lastUse < olderThan ? faces_.erase(it) : std::next(it);
}

void Font::Layout(std::string_view utf8, int pixelSize, float boxW, float boxH, TextAnchor align, bool wrap,
                  float lineSpacing, TextLayout& out) {
    out.glyphs.clear();
    out.width = out.height = 0;
    out.lines = 0;
    if (utf8.empty()) return;
    FontFace& face = Face(pixelSize);
    // A request for 300 pixels uses the 200 pixel face with k = 1.5; a request for 2 uses the 4
    // pixel face with k = 0.5.
    float k = float(pixelSize) / float(face.pixelSize); // above the largest face, glyphs are scaled up
    DecodeUtf8(utf8, scratch_);
    const std::vector<uint32_t>& cps = scratch_;

    std::vector<Line>& lines = lines_;
    lines.clear();
    auto widthOf = [&](size_t b, size_t e) {
        while (e > b && cps[e - 1] == ' ') --e; // trailing spaces take no room
        float wsum = 0;
        for (size_t i = b; i < e; ++i) wsum += face.Get(cps[i]).advance * k;
        return wsum;
    };
    // SIZE_MAX means the current line has no space to break at.
    size_t start = 0, lastSpace = SIZE_MAX;
    float cur = 0;
    for (size_t i = 0; i < cps.size(); ++i) {
        uint32_t cp = cps[i];
        if (cp == '\n') {
            lines.push_back({start, i, widthOf(start, i)});
            start = i + 1;
            lastSpace = SIZE_MAX;
            cur = 0;
            continue;
        }
        float adv = face.Get(cp).advance * k;
        // Spaces may hang past the edge without causing a break. Requiring i > start puts at least
        // one character on a line, even in a box narrower than a glyph.
        if (wrap && boxW > 0 && cp != ' ' && i > start && cur + adv > boxW) {
            if (lastSpace != SIZE_MAX && lastSpace > start) {
                // The space at the break belongs to neither line.
                lines.push_back({start, lastSpace, widthOf(start, lastSpace)});
                start = lastSpace + 1;
            } else {
                lines.push_back({start, i, widthOf(start, i)}); // a word wider than the box breaks anywhere
                start = i;
            }
            lastSpace = SIZE_MAX;
            cur = 0;
            // Characters since the break move to the new line, so their width is summed again.
            // With 10 pixel glyphs, "ab cd" in a 45 pixel box breaks at 'd': "ab" is stored, cur
            // restarts at 10 for 'c', and 'd' makes it 20.
            for (size_t j = start; j < i; ++j) cur += face.Get(cps[j]).advance * k;
        }
        if (cp == ' ') lastSpace = i;
        cur += adv;
    }
    // Runs even when the text ends in a newline, so lines is never empty and the size() - 1 below
    // cannot wrap around.
    lines.push_back({start, cps.size(), widthOf(start, cps.size())});

    float lineH = face.lineHeight() * k * lineSpacing;
    // Line gap and spacing count only between lines: ascent 15, descent 4, gap 1 and spacing 1
    // give 2 * 20 + 19 = 59 for three lines.
    float blockH = float(lines.size() - 1) * lineH + (face.ascent + face.descent) * k;
    // Relies on the row-by-row order of TextAnchor: MiddleRight is 5, hence column 2, row 1.
    int col = int(align) % 3, row = int(align) / 3;
    float top = row == 0 ? 0 : row == 1 ? (boxH - blockH) * 0.5f : boxH - blockH;
    out.lines = int(lines.size());
    out.height = blockH;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        out.width = std::max(out.width, l.width);
        float x = col == 0 ? 0 : col == 1 ? (boxW - l.width) * 0.5f : boxW - l.width;
        x = std::round(x);
        float baseline = std::round(top + face.ascent * k + float(li) * lineH);
        for (size_t i = l.begin; i < l.end; ++i) {
            const FontFace::Glyph& g = face.Get(cps[i]);
            // Glyphs with an empty box, such as a space, only advance the pen.
            if (g.x1 > g.x0 && g.y1 > g.y0) {
                GlyphQuad q;
                // Only the quad is rounded; the pen keeps its fraction so rounding errors do not
                // add up along the line.
                q.rect = {std::round(x + g.x0 * k), baseline + g.y0 * k, (g.x1 - g.x0) * k,
                          (g.y1 - g.y0) * k};
                q.uv = {g.u0, g.v0, g.u1 - g.u0, g.v1 - g.v0};
                out.glyphs.push_back(q);
            }
            x += g.advance * k;
        }
    }
}

} // namespace fr
