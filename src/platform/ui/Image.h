#pragma once
// A rectangle filled with a colour, optionally textured: images, panels, backgrounds, slider fills.
#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"

namespace fr {

class Image : public Graphic {
  public:
    // settings
    TexturePtr texture; ///< null: plain colour

    void Emit(const UiDrawContext& ctx) override;
};

} // namespace fr
