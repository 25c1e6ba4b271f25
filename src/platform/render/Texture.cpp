/*
 * Builds textures from code, from decoded image files or from a few generated patterns, and lets
 * them be found by name. Create is the checked way in, used by Load and the patterns alike; Find
 * looks through process-wide maps before it reads a file. Pixel writes change only the memory copy
 * and go through Touch, which raises the version and widens the dirty box the renderer uploads
 * from. The field codec stores a texture as its name and turns it back with Find.
 */
#include "platform/render/Texture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/core/Assets.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/render/GpuTrash.h"

// stb_image compiled here with static linkage, so no other library can clash with its symbols.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace fr {

namespace {
// Checked before the texel buffer is allocated; at the limit an RGBA8 texture takes 8192 * 8192 *
// 4 bytes, which is 256 MiB.
constexpr int kMaxTextureSize = 8192;

// Registered textures are held weakly, so an entry dies with its last outside owner, while files
// and built-ins stay loaded until the process ends. std::less<> lets the maps be searched with a
// string_view without building a string.
struct TextureCache {
    std::map<std::string, std::weak_ptr<Texture>, std::less<>> registered; ///< made in code
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> files;    ///< loaded from assets
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> builtins;
};
TextureCache& Cache() {
    static TextureCache c;
    return c;
}

// Returns null for a name that is no built-in, which Find takes as the sign to go on to the files.
std::shared_ptr<Texture> MakeBuiltin(std::string_view name) {
    auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
        uint8_t px[4 * 4 * 4];
        for (int i = 0; i < 16; ++i) {
            px[i * 4 + 0] = r;
            px[i * 4 + 1] = g;
            px[i * 4 + 2] = b;
            px[i * 4 + 3] = 255;
        }
        return Texture::FromRGBA(4, 4, px);
    };
    std::shared_ptr<Texture> t;
    if (name == "white") {
        t = solid(255, 255, 255);
    } else if (name == "black") {
        t = solid(0, 0, 0);
    } else if (name == "checker") {
        // 8 x 8 squares of light and mid grey, 64 x 64 texels: shows uv mapping and scale.
        t = Texture::Create(64, 64, TextureFormat::RGBA8);
        std::vector<uint8_t> px(64 * 64 * 4);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Adding the square's column and row alternates the shade: texel (8, 0) gives 1 +
                // 0, odd, so 230; texel (8, 8) gives 1 + 1, even, so 120.
                uint8_t v = ((x / 8 + y / 8) & 1) ? 230 : 120;
                uint8_t* p = &px[size_t(y * 64 + x) * 4];
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        t->SetPixels(px.data());
        t->filterMode = FilterMode::Point;
    } else if (name == "particle") {
        // Soft round spot: white with alpha falling off to 0 at the edge.
        constexpr int n = 32;
        std::vector<uint8_t> px(n * n * 4);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // The half texel measures from texel centres, so the spot is symmetric: x = 0
                // gives -0.96875 and x = 31 gives +0.96875. Corners lie further than 1 from the
                // middle, and the clamp keeps their alpha at 0.
                float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
                float a = Clamp01(1.0f - std::sqrt(dx * dx + dy * dy));
                uint8_t* p = &px[size_t(y * n + x) * 4];
                p[0] = p[1] = p[2] = 255;
                // Squaring softens the falloff: texel (16, 16) has a of about 0.956, stored as
                // 233.
                p[3] = uint8_t(a * a * 255.0f + 0.5f);
            }
        t = Texture::FromRGBA(n, n, px.data());
        t->wrapMode = WrapMode::Clamp;
    }
    if (t) t->name = std::string(name);
    return t;
}
} // namespace

// Does not check the size; Create does that first. The buffer starts zeroed, and the whole area is
// marked dirty so the first upload covers it.
Texture::Texture(int w, int h, TextureFormat format)
    : width_(w), height_(h), format_(format),
      pixels_(size_t(w) * size_t(h) * (format == TextureFormat::RGBA8 ? 4 : 1)) {
    Touch(0, 0, w, h);
}

Texture::~Texture() {
    // The GL name is queued with its context generation instead of being deleted here, because the
    // last owner may let go when that context is not current or no longer exists.
    if (gpu_.name) GpuTrash::Textures().push_back({gpu_.name, gpu_.context});
}

std::shared_ptr<Texture> Texture::Create(int w, int h, TextureFormat format, const uint8_t* pixels) {
    if (w < 1 || h < 1 || w > kMaxTextureSize || h > kMaxTextureSize) {
        LogError("texture", "bad size " + std::to_string(w) + "x" + std::to_string(h));
        return nullptr;
    }
    auto t = std::make_shared<Texture>(w, h, format);
    // `pixels` must hold width * height * bytes per texel. No Touch is needed, since the
    // constructor has already marked everything.
    if (pixels) std::memcpy(t->pixels_.data(), pixels, t->pixels_.size());
    return t;
}

std::shared_ptr<Texture> Texture::Load(const std::string& path, std::string* error) {
    int w = 0, h = 0, n = 0;
    std::string bytes, why;
    if (!ReadDataFile(path, bytes, why)) {
        if (error) *error = why;
        return nullptr;
    }
    // The final 4 makes stb_image expand any source to RGBA; n receives the file's own channel
    // count and is not used.
    stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()),
                                          &w, &h, &n, 4);
    if (!data) {
        if (error) *error = path + ": cannot read image (" + stbi_failure_reason() + ")";
        return nullptr;
    }
    std::shared_ptr<Texture> t;
    // Testing the size here leaves the report to `error`, without Create's log line as well.
    // Create copies the texels, so the decoder's buffer can be freed straight after.
    if (w <= kMaxTextureSize && h <= kMaxTextureSize) t = Create(w, h, TextureFormat::RGBA8, data);
    stbi_image_free(data);
    if (!t) {
        if (error) *error = path + ": image too large";
        return nullptr;
    }
    return t;
}

// Replaces an earlier entry of the same name. A null `tex` leaves an entry that cannot be locked,
// so Find passes over it.
void Texture::Register(const std::string& name, const std::shared_ptr<Texture>& tex) {
    if (tex) tex->name = name;
    Cache().registered[name] = tex;
}

// The order decides who wins: a live registered texture hides a built-in, and a built-in hides a
// file of the same name. Callers share one object, so changing its pixels or filter mode shows for
// all of them.
std::shared_ptr<Texture> Texture::Find(std::string_view name, std::string* error) {
    TextureCache& c = Cache();
    if (auto it = c.registered.find(name); it != c.registered.end())
        if (auto t = it->second.lock()) return t;
    if (auto it = c.builtins.find(name); it != c.builtins.end()) return it->second;
    if (auto t = MakeBuiltin(name)) {
        c.builtins.emplace(std::string(name), t);
        return t;
    }
    if (auto it = c.files.find(name); it != c.files.end()) return it->second;
    // Asset names stay inside assets/textures.
    if (name.empty() || name.find("..") != std::string_view::npos || name.front() == '/' ||
        name.find('\\') != std::string_view::npos) {
        if (error) *error = "bad texture name \"" + std::string(name) + "\"";
        return nullptr;
    }
    // A failed load is not cached, so the next Find of that name tries the file again.
    auto t = Load(AssetPath("textures/" + std::string(name)), error);
    if (!t) return nullptr;
    t->name = std::string(name);
    c.files.emplace(std::string(name), t);
    return t;
}

void Texture::Touch(int x0, int y0, int x1, int y1) {
    ++version_;
    // The box is empty while its right edge is below its left, as the -1 defaults make it.
    // Otherwise it grows to enclose both areas, with x1 and y1 exclusive: (0, 0, 4, 4) joined with
    // (10, 2, 12, 3) becomes (0, 0, 12, 4).
    if (gpu_.dirtyX1 < gpu_.dirtyX0) {
        gpu_.dirtyX0 = x0, gpu_.dirtyY0 = y0, gpu_.dirtyX1 = x1, gpu_.dirtyY1 = y1;
    } else {
        gpu_.dirtyX0 = std::min(gpu_.dirtyX0, x0);
        gpu_.dirtyY0 = std::min(gpu_.dirtyY0, y0);
        gpu_.dirtyX1 = std::max(gpu_.dirtyX1, x1);
        gpu_.dirtyY1 = std::max(gpu_.dirtyY1, y1);
    }
}

void Texture::SetPixels(const uint8_t* data) {
    if (!data) return;
    std::memcpy(pixels_.data(), data, pixels_.size());
    Touch(0, 0, width_, height_);
}

void Texture::SetPixels(int x, int y, int rw, int rh, const uint8_t* data) {
    if (!data || rw <= 0 || rh <= 0) return;
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + rw, width_), y1 = std::min(y + rh, height_);
    if (x0 >= x1 || y0 >= y1) return;
    const int bpp = bytesPerTexel();
    for (int row = y0; row < y1; ++row) {
        // Source rows stay rw texels apart even when clipped. With x = -2, y = 0, rw = 4 and 4
        // bytes a texel, row 0 starts 8 bytes in and copies texels 2 and 3 to columns 0 and 1.
        const uint8_t* src = data + (size_t(row - y) * size_t(rw) + size_t(x0 - x)) * bpp;
        std::memcpy(&pixels_[(size_t(row) * width_ + x0) * bpp], src, size_t(x1 - x0) * bpp);
    }
    Touch(x0, y0, x1, y1);
}

// Writes outside the texture are dropped, whereas GetPixel clamps to the nearest edge texel.
// Channels are clamped and rounded, so 0.5 is stored as 128; Alpha8 keeps only the alpha.
void Texture::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    auto b = [](float v) { return uint8_t(Clamp01(v) * 255.0f + 0.5f); };
    uint8_t* p = &pixels_[(size_t(y) * width_ + x) * bytesPerTexel()];
    if (format_ == TextureFormat::RGBA8) {
        p[0] = b(c.r), p[1] = b(c.g), p[2] = b(c.b), p[3] = b(c.a);
    } else {
        p[0] = b(c.a);
    }
    Touch(x, y, x + 1, y + 1);
}

Color Texture::GetPixel(int x, int y) const {
    x = Clamp(x, 0, width_ - 1);
    y = Clamp(y, 0, height_ - 1);
    const uint8_t* p = &pixels_[(size_t(y) * width_ + x) * bytesPerTexel()];
    if (format_ == TextureFormat::Alpha8) return {1, 1, 1, p[0] / 255.0f};
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void FieldCodec<TexturePtr>::Read(TexturePtr& v, const Json& j, ReadContext& c) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (!j.is_string()) detail::Expected(c, "a texture name", j);
    std::string error;
    auto t = Texture::Find(j.get<std::string>(), &error);
    // Thrown before v is assigned, so a name that cannot be resolved leaves the old texture in
    // place.
    if (!t) throw FieldError{c.path, error};
    v = std::move(t);
}

// The name is kept only if Find leads back to this very object. The address makes the substitute
// name distinct among live textures, and Register also writes it into v->name, which is then
// returned. Such a name resolves only while the texture is alive.
Json FieldCodec<TexturePtr>::Write(const TexturePtr& v, WriteContext&) {
    if (!v) return nullptr;
    // A texture made in code gets a name that finds it again, so a copy of the object shares it.
    if (v->name.empty() || Texture::Find(v->name) != v)
        Texture::Register("#texture" + std::to_string(reinterpret_cast<uintptr_t>(v.get())), v);
    return v->name;
}

} // namespace fr
