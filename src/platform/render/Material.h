#pragma once
// How a surface is drawn. Renderers that share one Material object are batched together, so share
// materials (by name in files) rather than giving every renderer its own copy.
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/FieldTypes.h"
#include "platform/core/Math.h"
#include "platform/render/Texture.h"

namespace fr {

struct Material {
    std::string name;             ///< how files and copies refer to it; may be empty
    Color color;                  ///< multiplies the texture and the vertex colours
    TexturePtr mainTexture;       ///< null: white
    Vec2 mainTextureScale{1, 1};  ///< uv tiling
    Vec2 mainTextureOffset{0, 0}; ///< uv offset, after scaling
    bool vertexColor = false;     ///< multiply by the mesh's vertex colours
    bool transparent = false;     ///< alpha blended, drawn after opaque objects, back to front
    bool unlit = false;           ///< ignore the light and the ambient colour (fog still applies)
    bool doubleSided = false;     ///< draw back faces too

    static void Fields(StructFields<Material>& f);

    /// A shared material: one registered with Register() or a file assets/materials/NAME.json
    /// holding the fields above (loaded once); null with `error` set if none is found.
    static std::shared_ptr<Material> Find(std::string_view name, std::string* error = nullptr);
    static void Register(const std::string& name, const std::shared_ptr<Material>& m);
    /// A separate copy (for a renderer that changes its own material at run time).
    std::shared_ptr<Material> Clone() const;
};

using MaterialPtr = std::shared_ptr<Material>;

/// A material setting. In files: a shared material's name, an object with the material's fields
/// (a material of its own), or null.
template <>
struct FieldCodec<MaterialPtr> {
    static std::string TypeName() { return "material name or {\"color\": ..., \"mainTexture\": ...}"; }
    static void Read(MaterialPtr& v, const Json& j, ReadContext& c);
    static Json Write(const MaterialPtr& v, WriteContext& c);
};

} // namespace fr
