#pragma once
// A plain transform pointer field (a component's own transform), written as a reference to its
// object. The same definition as the hub's, so every translation unit agrees on it.
#include "platform/core/Reflection.h"
#include "platform/core/Transform.h"

namespace fr {

template <>
struct FieldCodec<Transform*> {
    static std::string TypeName() { return "object reference {\"ref\": id}"; }
    static void Read(Transform*& v, const Json& j, ReadContext& c) {
        GameObject* o = j.is_null() ? nullptr : c.ResolveObject(j);
        v = o ? &o->transform() : nullptr;
    }
    static Json Write(Transform* v, WriteContext& c) { return c.RefTo(v ? &v->gameObject() : nullptr); }
};

} // namespace fr
