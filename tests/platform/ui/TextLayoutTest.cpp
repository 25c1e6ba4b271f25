/*
 * Checks the text path below the widgets: bytes decoded to code points, code points baked into
 * glyphs, and glyphs laid out as lines in a box. The layout tests share one TextLayout that each
 * Font::Layout call fills afresh, so its values must be read before the next call. They need the
 * default font and are skipped without it, while the decoding test runs regardless.
 */
#include <gtest/gtest.h>

#include "platform/ui/Font.h"

using namespace fr;

// A malformed sequence becomes U+FFFD and the bytes after it still count: in E2 28 A1, 28 is no
// continuation byte, so E2 is replaced, 28 is kept as '(', and the stray A1 is replaced in turn.
TEST(Utf8, DecodesAndReplacesMalformedBytes) {
    struct Row {
        std::string in;
        std::vector<uint32_t> out;
        const char* why;
    } rows[] = {
        {"Ab", {'A', 'b'}, "ASCII"},
        {"\xC3\x97"
         "5",
         {0xD7, '5'},
         "two-byte times sign"},
        {"\xE2\x82\xAC", {0x20AC}, "three-byte euro"},
        {"\xC3", {0xFFFD}, "cut short"},
        {"\xFF"
         "a",
         {0xFFFD, 'a'},
         "never a lead byte"},
        {"\xE2\x28\xA1", {0xFFFD, '(', 0xFFFD}, "bad continuation"},
    };
    // Shared by all rows, so a DecodeUtf8 that appended instead of replacing the contents would
    // fail from the second row on.
    std::vector<uint32_t> got;
    for (const Row& r : rows) {
        DecodeUtf8(r.in, got);
        EXPECT_EQ(got, r.out) << r.why;
    }
}

class TextLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Font::Default().valid()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    }
    TextLayout l;
};

TEST_F(TextLayoutTest, WrapsBetweenWordsAtTheBoxWidth) {
    Font& f = Font::Default();
    f.Layout("Level Complete", 32, 2000, 100, TextAnchor::UpperLeft, true, 1, l);
    EXPECT_EQ(l.lines, 1);
    // The box widths below are fractions of this measured width, so the wrapping checks do not
    // depend on the font's exact metrics.
    float oneLine = l.width;
    f.Layout("Level Complete", 32, oneLine * 0.7f, 100, TextAnchor::UpperLeft, true, 1, l);
    EXPECT_EQ(l.lines, 2) << "breaks at the space";
    EXPECT_LE(l.width, oneLine * 0.7f);
    f.Layout("Level Complete", 32, oneLine * 0.7f, 100, TextAnchor::UpperLeft, false, 1, l);
    EXPECT_EQ(l.lines, 1) << "no wrapping asked";
    f.Layout("A\nB\n\nC", 20, 500, 100, TextAnchor::UpperLeft, true, 1, l);
    EXPECT_EQ(l.lines, 4) << "each newline starts a line, empty ones too";
    f.Layout("Supercalifragilistic", 32, 60, 100, TextAnchor::UpperLeft, true, 1, l);
    EXPECT_GT(l.lines, 1) << "a word wider than the box breaks anywhere";
}

TEST_F(TextLayoutTest, AlignmentPlacesTheBlockInTheBox) {
    struct Row {
        TextAnchor a;
        float xFrac, yFrac; // where the block's centre sits, as a fraction of the box
        const char* why;
    } rows[] = {
        {TextAnchor::UpperLeft, 0, 0, "top-left"},
        {TextAnchor::MiddleCenter, 0.5f, 0.5f, "centred"},
        {TextAnchor::LowerRight, 1, 1, "bottom-right"},
    };
    const float w = 600, h = 200;
    for (const Row& r : rows) {
        Font::Default().Layout("Fuel 88", 40, w, h, r.a, true, 1, l);
        ASSERT_FALSE(l.glyphs.empty());
        // The bounds start inside out, so the first glyph sets all four.
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (auto& g : l.glyphs) {
            x0 = std::min(x0, g.rect.x);
            x1 = std::max(x1, g.rect.x + g.rect.w);
            y0 = std::min(y0, g.rect.y);
            y1 = std::max(y1, g.rect.y + g.rect.h);
        }
        float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        float slackX = w - (x1 - x0), slackY = h - (y1 - y0);
        // A block 150 wide in the 600 box leaves a slack of 450: the centre is expected at 75 for
        // left, 75 + 225 = 300 for centred and 75 + 450 = 525 for right, where the block ends at
        // 600.
        EXPECT_NEAR(cx, (x1 - x0) / 2 + slackX * r.xFrac, 8) << r.why;
        EXPECT_NEAR(cy, (y1 - y0) / 2 + slackY * r.yFrac, 16) << r.why;
    }
}

TEST_F(TextLayoutTest, AFaceBakesEveryGlyphAndSpacesDrawNothing) {
    FontFace& face = Font::Default().Face(24);
    EXPECT_GT(face.ascent, 0);
    EXPECT_GT(face.descent, 0);
    // The casts give the list a single element type, without which the loop would not compile.
    for (uint32_t cp : {uint32_t('A'), uint32_t('z'), uint32_t(0xD7), uint32_t(0x20AC)}) {
        const FontFace::Glyph& g = face.Get(cp);
        EXPECT_GT(g.x1, g.x0) << cp;
        EXPECT_GT(g.advance, 0) << cp;
    }
    Font::Default().Layout("a b", 24, 500, 50, TextAnchor::UpperLeft, true, 1, l);
    EXPECT_EQ(l.glyphs.size(), 2u);
}
