#pragma once
// A text label in DejaVu Sans. The layout is kept between frames and redone only when the text, its
// size on screen or its settings change.
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/Graphic.h"

namespace fr {

class Text : public Graphic {
  public:
    // settings
    std::string text;
    float fontSize = 14; ///< canvas units (em height)
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;      ///< break lines between words at the rect's width
    float lineSpacing = 1; ///< multiple of the font's line height

    Text() { color = {0.196f, 0.196f, 0.196f, 1}; }

    void Emit(const UiDrawContext& ctx) override;
    /// The glyph layout for a rect of boxW x boxH pixels at `scaleFactor` pixels a unit.
    const TextLayout& LayoutFor(float boxW, float boxH, float scaleFactor);
    /// The font size in screen pixels at `scaleFactor` pixels a canvas unit.
    int pixelSize(float scaleFactor) const;

  private:
    struct Key {
        std::string text;
        int px = 0;
        float w = -1, h = -1;
        TextAnchor align = TextAnchor::UpperLeft;
        bool wrap = true;
        float spacing = 1;
        bool operator==(const Key&) const = default;
    };
    Key key_;
    TextLayout layout_;
};

} // namespace fr
