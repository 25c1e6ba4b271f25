#pragma once
// Registered types and fields. Each component type registers its settable fields once, by their code
// names; scene and template files, the automation interface (--watch) and error messages all use them.
//
//   // in RigidBody.cpp
//   FR_COMPONENT(RigidBody, t) {
//       t.Field("mass", &RigidBody::mass);
//       t.Field("useGravity", &RigidBody::useGravity);
//   }
//
// A field's value is read from and written to JSON by a FieldCodec<T>; codecs exist for bool, int,
// float, double, std::string, Vec2, Vec3, Vec4, Quat, Color, AnimationCurve, LayerMask, enums that
// specialise EnumNames, std::vector<T>, std::array<T, N>, Handle<GameObject>, Handle<T> for components,
// and structs with a static `void Fields(fr::StructFields<S>&)`. Other services add codecs for their
// asset types (clips, textures, meshes, templates) by specialising FieldCodec.
#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/GameObject.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"

namespace fr {

using Json = nlohmann::json;

/// Context while a file is read: resolves references to objects inside the file and reports errors.
class ReadContext {
  public:
    virtual ~ReadContext() = default;
    /// The object with this file id (or, for a copy, the original's copy); null if none.
    virtual GameObject* ResolveObject(const Json& ref) = 0;
    /// Resolved once every object exists: references are filled in a second pass.
    virtual void Defer(std::function<void()> fn) = 0;
    /// Index of a layer by name, -1 if unknown.
    virtual int LayerIndex(std::string_view name) = 0;
    std::string path; ///< JSON pointer of the value being read, for messages
};

/// Context while objects are written out (for copies and the automation interface).
class WriteContext {
  public:
    virtual ~WriteContext() = default;
    virtual Json RefTo(const GameObject* obj) = 0;
};

/// Thrown only inside the loader and caught there: never crosses the frame loop.
struct FieldError {
    std::string path;
    std::string message;
};

namespace detail {
template <typename T>
concept HasFields = requires(StructFields<T>& f) {
    T::Fields(f);
};
template <typename T>
concept HasEnumNames = requires {
    EnumNames<T>::names;
};
[[noreturn]] void Expected(const ReadContext& ctx, const char* what, const Json& got);
std::string TypeNameOf(const Json& j);
/// Appends "/<i>" to a value's path in place: a path that has its room takes no new string.
void AppendIndex(std::string& path, size_t i);
} // namespace detail

// ---- a field of a component or struct
struct FieldInfo {
    std::string name;
    std::string typeName;
    std::function<void(void* obj, const Json&, ReadContext&)> read; ///< throws FieldError
    std::function<Json(const void* obj, WriteContext&)> write;
};

/// A number as a message shows it: "0.3", "-2", "1e+06".
std::string FormatNumber(double v);

/// A rule a component's values read from a file must keep together (a mass above 0, the near plane
/// before the far one): `check` says why they do not, or returns "".
struct FieldRule {
    std::string field; ///< the field the message points at
    std::function<std::string(const void* obj)> check;
};

template <typename Owner>
class FieldList {
  public:
    /// Files whose values break the rule are refused, at `field`; copies of running objects are not
    /// checked.
    FieldList& Rule(std::string field, std::function<std::string(const Owner&)> check) {
        rules.push_back({std::move(field), [check = std::move(check)](const void* o) {
                             return check(*static_cast<const Owner*>(o));
                         }});
        return *this;
    }
    /// A field declared on Owner or on one of its bases (a collider's `center`, a motor's `boost`).
    template <typename M, typename Base>
    requires std::is_base_of_v<Base, Owner> FieldList& Field(std::string name, M Base::*baseMember) {
        M Owner::*member = baseMember;
        FieldInfo f;
        f.name = std::move(name);
        f.typeName = FieldCodec<M>::TypeName();
        f.read = [member](void* o, const Json& j, ReadContext& ctx) {
            FieldCodec<M>::Read(static_cast<Owner*>(o)->*member, j, ctx);
        };
        f.write = [member](const void* o, WriteContext& ctx) {
            return FieldCodec<M>::Write(static_cast<const Owner*>(o)->*member, ctx);
        };
        fields.push_back(std::move(f));
        return *this;
    }
    std::vector<FieldInfo> fields;
    std::vector<FieldRule> rules;
};

template <typename S>
class StructFields : public FieldList<S> {};

// ---- component types
struct TypeInfo {
    std::string name;
    std::type_index type{typeid(void)};
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<FieldRule> rules; ///< checked when a file is read
    /// From 1, different for every registration (a name registered again gets a new one): what
    /// lookups by type key their remembered answers on.
    uint32_t index = 0;
    const FieldInfo* FindField(std::string_view n) const {
        for (auto& f : fields)
            if (f.name == n) return &f;
        return nullptr;
    }
};

class TypeRegistry {
  public:
    static TypeRegistry& Get();
    const TypeInfo* Find(std::string_view name) const;
    const TypeInfo* Find(std::type_index t) const;
    TypeInfo& Add(TypeInfo info);
    std::vector<std::string> Names() const;

  private:
    std::vector<std::unique_ptr<TypeInfo>> types_;
    uint32_t nextIndex_ = 1;
};

template <typename T>
struct ComponentRegistrar {
    ComponentRegistrar(const char* name, void (*fields)(FieldList<T>&)) {
        FieldList<T> list;
        fields(list);
        TypeInfo info;
        info.name = name;
        info.type = std::type_index(typeid(T));
        info.create = [] { return std::unique_ptr<Component>(new T()); };
        info.fields = std::move(list.fields);
        info.rules = std::move(list.rules);
        TypeRegistry::Get().Add(std::move(info));
    }
};

/// Registers component type T under its own name; the body lists its fields on `t`.
#define FR_COMPONENT(T, t)                                                                                   \
    static void FrFields_##T(::fr::FieldList<T>& t);                                                         \
    static const ::fr::ComponentRegistrar<T> kFrRegistrar_##T{#T, &FrFields_##T};                            \
    static void FrFields_##T([[maybe_unused]] ::fr::FieldList<T>& t)

/// Reads every field of `obj` present in `j` (an object); unknown names are errors.
void ReadFields(void* obj, const std::vector<FieldInfo>& fields, const Json& j, ReadContext& ctx,
                const std::vector<std::string_view>& reserved = {});
Json WriteFields(const void* obj, const std::vector<FieldInfo>& fields, WriteContext& ctx);

// ---- codecs for the basic types ----------------------------------------------------------------

template <>
struct FieldCodec<bool> {
    static std::string TypeName() { return "bool"; }
    static void Read(bool& v, const Json& j, ReadContext& c) {
        if (!j.is_boolean()) detail::Expected(c, "a boolean", j);
        v = j.get<bool>();
    }
    static Json Write(bool v, WriteContext&) { return v; }
};

template <>
struct FieldCodec<int> {
    static std::string TypeName() { return "int"; }
    static void Read(int& v, const Json& j, ReadContext& c);
    static Json Write(int v, WriteContext&) { return v; }
};

template <>
struct FieldCodec<float> {
    static std::string TypeName() { return "float"; }
    static void Read(float& v, const Json& j, ReadContext& c);
    static Json Write(float v, WriteContext&);
};

template <>
struct FieldCodec<double> {
    static std::string TypeName() { return "float"; }
    static void Read(double& v, const Json& j, ReadContext& c);
    static Json Write(double v, WriteContext& c);
};

template <>
struct FieldCodec<std::string> {
    static std::string TypeName() { return "string"; }
    static void Read(std::string& v, const Json& j, ReadContext& c) {
        if (!j.is_string()) detail::Expected(c, "a string", j);
        v = j.get<std::string>();
    }
    static Json Write(const std::string& v, WriteContext&) { return v; }
};

template <>
struct FieldCodec<Vec2> {
    static std::string TypeName() { return "vector2 [x, y]"; }
    static void Read(Vec2& v, const Json& j, ReadContext& c);
    static Json Write(Vec2 v, WriteContext&) { return Json{{"x", v.x}, {"y", v.y}}; }
};

template <>
struct FieldCodec<Vec3> {
    static std::string TypeName() { return "vector3 [x, y, z]"; }
    static void Read(Vec3& v, const Json& j, ReadContext& c);
    static Json Write(Vec3 v, WriteContext&) { return Json{{"x", v.x}, {"y", v.y}, {"z", v.z}}; }
};

template <>
struct FieldCodec<Vec4> {
    static std::string TypeName() { return "vector4 [x, y, z, w]"; }
    static void Read(Vec4& v, const Json& j, ReadContext& c);
    static Json Write(Vec4 v, WriteContext&) { return Json{{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}}; }
};

/// In files a rotation is Euler angles in degrees [x, y, z], or a quaternion [x, y, z, w].
template <>
struct FieldCodec<Quat> {
    static std::string TypeName() { return "rotation [x, y, z] degrees or [x, y, z, w]"; }
    static void Read(Quat& v, const Json& j, ReadContext& c);
    static Json Write(const Quat& q, WriteContext&) {
        return Json{{"x", q.x}, {"y", q.y}, {"z", q.z}, {"w", q.w}};
    }
};

template <>
struct FieldCodec<Color> {
    static std::string TypeName() { return "colour [r, g, b] or [r, g, b, a] in 0..1, or \"#rrggbb[aa]\""; }
    static void Read(Color& v, const Json& j, ReadContext& c);
    static Json Write(Color v, WriteContext&) { return Json::array({v.r, v.g, v.b, v.a}); }
};

/// In files: {"keys": [[time, value, inTangent, outTangent], ...]}, {"linear": [t0, v0, t1, v1]}
/// or {"easeInOut": [t0, v0, t1, v1]}.
template <>
struct FieldCodec<AnimationCurve> {
    static std::string TypeName() { return "curve"; }
    static void Read(AnimationCurve& v, const Json& j, ReadContext& c);
    static Json Write(const AnimationCurve& v, WriteContext&);
};

template <>
struct FieldCodec<LayerMask> {
    static std::string TypeName() { return "layer mask (number or list of layer names)"; }
    static void Read(LayerMask& v, const Json& j, ReadContext& c);
    static Json Write(LayerMask v, WriteContext&) { return v.value; }
};

template <typename E>
requires std::is_enum_v<E> && detail::HasEnumNames<E>
struct FieldCodec<E> {
    static std::string TypeName() {
        std::string s = "one of";
        for (auto& [value, name] : EnumNames<E>::names) s += std::string(" \"") + name + "\"";
        return s;
    }
    static void Read(E& v, const Json& j, ReadContext& c) {
        if (j.is_string()) {
            for (auto& [value, name] : EnumNames<E>::names)
                if (j.get<std::string>() == name) {
                    v = value;
                    return;
                }
        }
        detail::Expected(c, TypeName().c_str(), j);
    }
    static Json Write(E v, WriteContext&) {
        for (auto& [value, name] : EnumNames<E>::names)
            if (value == v) return name;
        return int(v);
    }
};

template <typename T>
struct FieldCodec<std::vector<T>> {
    static std::string TypeName() { return "list of " + FieldCodec<T>::TypeName(); }
    static void Read(std::vector<T>& v, const Json& j, ReadContext& c) {
        if (!j.is_array()) detail::Expected(c, "a list", j);
        const size_t base = c.path.size();
        std::vector<T> out(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            c.path.resize(base);
            detail::AppendIndex(c.path, i);
            FieldCodec<T>::Read(out[i], j[i], c);
        }
        c.path.resize(base);
        v = std::move(out);
    }
    static Json Write(const std::vector<T>& v, WriteContext& c) {
        Json a = Json::array();
        for (auto& e : v) a.push_back(FieldCodec<T>::Write(e, c));
        return a;
    }
};

/// A list of switches in files: [true, false, ...] (std::vector<bool> hands out proxies, not bool&).
template <>
struct FieldCodec<std::vector<bool>> {
    static std::string TypeName() { return "list of bool"; }
    static void Read(std::vector<bool>& v, const Json& j, ReadContext& c) {
        if (!j.is_array()) detail::Expected(c, "a list", j);
        std::vector<bool> out(j.size());
        const size_t base = c.path.size();
        for (size_t i = 0; i < j.size(); ++i) {
            c.path.resize(base);
            detail::AppendIndex(c.path, i);
            bool b = false;
            FieldCodec<bool>::Read(b, j[i], c);
            out[i] = b;
        }
        c.path.resize(base);
        v = std::move(out);
    }
    static Json Write(const std::vector<bool>& v, WriteContext&) {
        Json a = Json::array();
        for (bool b : v) a.push_back(b);
        return a;
    }
};

template <typename T, size_t N>
struct FieldCodec<std::array<T, N>> {
    static std::string TypeName() { return "list of " + std::to_string(N) + " " + FieldCodec<T>::TypeName(); }
    static void Read(std::array<T, N>& v, const Json& j, ReadContext& c) {
        if (!j.is_array() || j.size() != N) detail::Expected(c, TypeName().c_str(), j);
        const size_t base = c.path.size();
        for (size_t i = 0; i < N; ++i) {
            c.path.resize(base);
            detail::AppendIndex(c.path, i);
            FieldCodec<T>::Read(v[i], j[i], c);
        }
        c.path.resize(base);
    }
    static Json Write(const std::array<T, N>& v, WriteContext& c) {
        Json a = Json::array();
        for (auto& e : v) a.push_back(FieldCodec<T>::Write(e, c));
        return a;
    }
};

template <typename S>
requires detail::HasFields<S>
struct FieldCodec<S> {
    static const std::vector<FieldInfo>& List() {
        static const std::vector<FieldInfo> list = [] {
            StructFields<S> f;
            S::Fields(f);
            return std::move(f.fields);
        }();
        return list;
    }
    static std::string TypeName() { return "object"; }
    static void Read(S& v, const Json& j, ReadContext& c) { ReadFields(&v, List(), j, c); }
    static Json Write(const S& v, WriteContext& c) { return WriteFields(&v, List(), c); }
};

/// In files: {"ref": "<object id>"} or null.
template <>
struct FieldCodec<Handle<GameObject>> {
    static std::string TypeName() { return "object reference {\"ref\": id}"; }
    static void Read(Handle<GameObject>& v, const Json& j, ReadContext& c);
    static Json Write(const Handle<GameObject>& v, WriteContext& c) { return c.RefTo(v.get()); }
};

/// A component reference: {"ref": "<object id>"} names the object; its first component of the type is taken.
template <typename T>
requires std::is_base_of_v<Component, T>
struct FieldCodec<Handle<T>> {
    static std::string TypeName() { return "component reference {\"ref\": id}"; }
    static void Read(Handle<T>& v, const Json& j, ReadContext& c) {
        Handle<GameObject> obj;
        FieldCodec<Handle<GameObject>>::Read(obj, j, c);
        v.reset();
        if (j.is_null()) return;
        // Filled once every object of the file has its components.
        std::string at = c.path;
        Handle<T>* target = &v;
        GameObject* o = c.ResolveObject(j);
        Handle<GameObject> oh(o);
        c.Defer([target, oh, at]() {
            GameObject* go = oh.get();
            T* comp = go ? go->GetComponent<T>() : nullptr;
            if (!comp) throw FieldError{at, "the referenced object has no component of the expected type"};
            *target = Handle<T>(comp);
        });
    }
    static Json Write(const Handle<T>& v, WriteContext& c) {
        return c.RefTo(v.get() ? &v.get()->gameObject() : nullptr);
    }
};

/// A transform pointer setting (a component's own transform or a pivot), in files {"ref": "<object id>"}.
/// Only for transforms that live as long as the component: a handle is the safe kind of reference.
template <>
struct FieldCodec<Transform*> {
    static std::string TypeName() { return "object reference {\"ref\": id}"; }
    static void Read(Transform*& v, const Json& j, ReadContext& c) {
        GameObject* o = j.is_null() ? nullptr : c.ResolveObject(j);
        if (!j.is_null() && !o) throw FieldError{c.path, "no object with id " + j.dump() + " in this file"};
        v = o ? &o->transform() : nullptr;
    }
    static Json Write(Transform* v, WriteContext& c) { return c.RefTo(v ? &v->gameObject() : nullptr); }
};

/// Reads a field's current value as JSON (the automation interface); null when there is no such field.
Json ReadFieldValue(const Component& c, std::string_view field);

} // namespace fr
