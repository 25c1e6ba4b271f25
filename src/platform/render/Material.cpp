/*
 * Turns material settings in files into shared Material objects and back into names. Reading a
 * string goes through Find, which tries registered materials, then files already loaded, then the
 * disk; reading an object builds a material or reuses one with the same JSON text. Writing gives
 * only a name, first registering the material if that name would not find it again. All of this
 * shares one process-wide cache.
 */
#include "platform/render/Material.h"

#include <map>

#include "platform/core/Assets.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"

namespace fr {

namespace {
struct MaterialCache {
    // Weak: registering does not keep a material alive, so its name works only while someone else
    // holds it. The other two maps own theirs until exit.
    std::map<std::string, std::weak_ptr<Material>, std::less<>> registered;
    std::map<std::string, std::shared_ptr<Material>, std::less<>> files;
    std::map<std::string, std::shared_ptr<Material>, std::less<>> inlined; ///< by their JSON text
};
MaterialCache& Cache() {
    static auto* c = new MaterialCache; // never destroyed: materials may die during exit
    return *c;
}

/// Errors inside a material file are reported against that file.
class FileContext : public ReadContext {
  public:
    // A material file has no scene around it: object references read as null, layer names as -1,
    // and deferred work runs at once.
    GameObject* ResolveObject(const Json&) override { return nullptr; }
    void Defer(std::function<void()> fn) override { fn(); }
    int LayerIndex(std::string_view) override { return -1; }
};
} // namespace

void Material::Fields(StructFields<Material>& f) {
    f.Field("color", &Material::color);
    f.Field("mainTexture", &Material::mainTexture);
    f.Field("mainTextureScale", &Material::mainTextureScale);
    f.Field("mainTextureOffset", &Material::mainTextureOffset);
    f.Field("vertexColor", &Material::vertexColor);
    f.Field("transparent", &Material::transparent);
    f.Field("unlit", &Material::unlit);
    f.Field("doubleSided", &Material::doubleSided);
}

void Material::Register(const std::string& name, const std::shared_ptr<Material>& m) {
    if (m) m->name = name;
    // A later registration replaces an earlier one of the same name; a null one leaves an entry
    // that Find passes over.
    Cache().registered[name] = m;
}

std::shared_ptr<Material> Material::Find(std::string_view name, std::string* error) {
    MaterialCache& c = Cache();
    // Registered names win over files. An expired entry falls through to the file lookup.
    if (auto it = c.registered.find(name); it != c.registered.end())
        if (auto m = it->second.lock()) return m;
    if (auto it = c.files.find(name); it != c.files.end()) return it->second;
    // Checked after the caches, so only names about to become a path are limited to plain file
    // names.
    if (name.empty() || name.find("..") != std::string_view::npos ||
        name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
        if (error) *error = "bad material name \"" + std::string(name) + "\"";
        return nullptr;
    }
    const std::string path = AssetPath("materials/" + std::string(name) + ".json");
    std::string text, why;
    if (!ReadDataFile(path, text, why)) {
        if (error) *error = "no material \"" + std::string(name) + "\" (" + why + ")";
        return nullptr;
    }
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = path + ": not a JSON object";
        return nullptr;
    }
    auto m = std::make_shared<Material>();
    FileContext ctx;
    try {
        ReadFields(m.get(), FieldCodec<Material>::List(), j, ctx);
    } catch (const FieldError& e) {
        if (error) *error = path + " at " + (e.path.empty() ? "/" : e.path) + ": " + e.message;
        return nullptr;
    }
    m->name = std::string(name);
    // Cached only after a full read, so a failed load is tried again on the next call.
    c.files.emplace(std::string(name), m);
    return m;
}

std::shared_ptr<Material> Material::Clone() const {
    auto m = std::make_shared<Material>(*this);
    m->name.clear();
    return m;
}

void FieldCodec<MaterialPtr>::Read(MaterialPtr& v, const Json& j, ReadContext& c) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (j.is_string()) {
        std::string error;
        auto m = Material::Find(j.get<std::string>(), &error);
        if (!m) throw FieldError{c.path, error};
        v = std::move(m);
        return;
    }
    if (!j.is_object()) detail::Expected(c, "a material name or object", j);
    // Identical inline materials (every copy of a template) share one object, so they batch.
    std::string key = j.dump();
    // Holders of an inline material see each other's changes, and so do later reads of the same
    // text; Clone() before editing one.
    auto& inlined = Cache().inlined;
    if (auto it = inlined.find(key); it != inlined.end()) {
        v = it->second;
        return;
    }
    auto m = std::make_shared<Material>();
    ReadFields(m.get(), FieldCodec<Material>::List(), j, c);
    inlined.emplace(std::move(key), m);
    v = std::move(m);
}

Json FieldCodec<MaterialPtr>::Write(const MaterialPtr& v, WriteContext&) {
    if (!v) return nullptr;
    // Copies share the material by name (one made in code gets a name that finds it again).
    if (v->name.empty() || Material::Find(v->name) != v)
        Material::Register("#material" + std::to_string(reinterpret_cast<uintptr_t>(v.get())), v);
    return v->name;
}

} // namespace fr
