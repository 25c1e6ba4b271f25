#pragma once
// Textures: pixels kept in memory and uploaded to the GPU by the renderer when first drawn or
// changed, so textures can be made before a window exists and survive a lost GL context.
// Rows are stored top row first (as in image files): uv (0, 0) is the top-left texel.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/FieldTypes.h"
#include "platform/core/Math.h"

namespace fr {

enum class TextureFormat {
    RGBA8,  ///< 4 bytes a texel
    Alpha8, ///< 1 byte a texel; sampled as (1, 1, 1, a), for glyph atlases and masks
};

enum class FilterMode { Point, Bilinear };
enum class WrapMode { Repeat, Clamp };

class Texture {
  public:
    /// A texture of w x h texels (each 1..8192); `pixels` may be null (all zero). Null for bad sizes.
    static std::shared_ptr<Texture> Create(int w, int h, TextureFormat format,
                                           const uint8_t* pixels = nullptr);
    static std::shared_ptr<Texture> FromRGBA(int w, int h, const uint8_t* rgba) {
        return Create(w, h, TextureFormat::RGBA8, rgba);
    }
    static std::shared_ptr<Texture> FromAlpha(int w, int h, const uint8_t* alpha) {
        return Create(w, h, TextureFormat::Alpha8, alpha);
    }
    /// Decodes a PNG (or JPEG/BMP/TGA) file into RGBA; null with `error` set if it cannot be read.
    static std::shared_ptr<Texture> Load(const std::string& path, std::string* error = nullptr);
    /// A named texture: a built-in ("white", "black", "checker", "particle"), one registered with
    /// Register(), or a file under assets/textures (cached). Null with `error` set if none is found.
    static std::shared_ptr<Texture> Find(std::string_view name, std::string* error = nullptr);
    /// Makes a texture made in code findable by name (scene files, copies of objects).
    static void Register(const std::string& name, const std::shared_ptr<Texture>& tex);

    Texture(int w, int h, TextureFormat format);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    TextureFormat format() const { return format_; }
    int bytesPerTexel() const { return format_ == TextureFormat::RGBA8 ? 4 : 1; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }

    /// Replaces every texel (w * h * bytesPerTexel bytes, top row first).
    void SetPixels(const uint8_t* data);
    /// Replaces a region (clipped to the texture); `data` holds rw * rh texels, top row first.
    void SetPixels(int x, int y, int rw, int rh, const uint8_t* data);
    void SetPixel(int x, int y, Color c);
    Color GetPixel(int x, int y) const;

    std::string name; ///< how files and copies refer to it; may be empty
    FilterMode filterMode = FilterMode::Bilinear;
    WrapMode wrapMode = WrapMode::Repeat;
    bool mipmaps = true; ///< for RGBA textures with power-of-two sizes only

    /// Bumped by every pixel change; the renderer re-uploads when it differs from what it sent.
    uint64_t version() const { return version_; }

    /// Renderer side: the GL texture and the state it was uploaded with.
    struct Gpu {
        uint32_t name = 0;
        uint32_t context = 0; ///< the GL context generation the name belongs to
        uint64_t version = 0;
        int dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = -1, dirtyY1 = -1; ///< changed region since upload
    };
    Gpu& gpu() const { return gpu_; }

  private:
    void Touch(int x0, int y0, int x1, int y1);

    int width_;
    int height_;
    TextureFormat format_;
    std::vector<uint8_t> pixels_;
    uint64_t version_ = 1;
    mutable Gpu gpu_;
};

using TexturePtr = std::shared_ptr<Texture>;

/// A texture setting. In files: a name for Texture::Find (a file under assets/textures, e.g.
/// "checker.png", or a built-in), or null.
template <>
struct FieldCodec<TexturePtr> {
    static std::string TypeName() { return "texture name"; }
    static void Read(TexturePtr& v, const Json& j, ReadContext& c);
    static Json Write(const TexturePtr& v, WriteContext&);
};

} // namespace fr
