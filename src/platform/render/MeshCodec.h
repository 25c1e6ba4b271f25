#pragma once
// The mesh setting's codec, kept out of Mesh.h so that a mesh's users need not include the JSON
// library; the files that register a mesh field include this.
#include <cstdint>
#include <string>

#include "platform/core/Reflection.h"
#include "platform/render/Mesh.h"

namespace fr {

/// A mesh setting. In files: a built-in or registered mesh name ("cube", "sphere", ...), or null.
template <>
struct FieldCodec<MeshPtr> {
    static std::string TypeName() {
        return "mesh name (\"cube\", \"sphere\", \"quad\", \"plane\", \"cylinder\")";
    }
    static void Read(MeshPtr& v, const Json& j, ReadContext& c) {
        if (j.is_null()) {
            v.reset();
            return;
        }
        if (!j.is_string()) detail::Expected(c, TypeName().c_str(), j);
        auto m = Mesh::Find(j.get<std::string>());
        if (!m)
            throw FieldError{c.path, "unknown mesh \"" + j.get<std::string>() + "\", expected " + TypeName()};
        v = std::move(m);
    }
    static Json Write(const MeshPtr& v, WriteContext&) {
        if (!v) return nullptr;
        // A mesh made in code gets a name that finds it again, so a copy of the object shares it.
        if (v->name.empty() || Mesh::Find(v->name) != v)
            Mesh::Register("#mesh" + std::to_string(reinterpret_cast<uintptr_t>(v.get())), v);
        return v->name;
    }
};

} // namespace fr
