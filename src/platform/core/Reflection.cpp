/*
 * Holds the registry of reflected types and the codecs that carry their fields to and from JSON.
 * ReadFields matches each key of a JSON object to a field and calls that field's read function;
 * WriteFields goes the other way, and ReadFieldValue writes a single field. While reading, the
 * context carries a path such as /keys/2, which grows on the way down and is cut back on the way
 * up, so that an error can name the exact value. Bad input throws a FieldError with a copy of that
 * path, and fields read before the throw keep their new values.
 */
#include "platform/core/Reflection.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/core/Layers.h"

namespace fr {

// %g keeps six significant digits, so 0.5 gives "0.5" and 1234567 gives "1.23457e+06".
std::string FormatNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Built on the first call, so types can be registered during static initialisation whatever order
// the files start in.
TypeRegistry& TypeRegistry::Get() {
    static TypeRegistry r;
    return r;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    for (auto& t : types_)
        if (t->name == name) return t.get();
    return nullptr;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
    for (auto& t : types_)
        if (t->type == type) return t.get();
    return nullptr;
}

// A type added under a known name replaces the old one in place: pointers from Find stay valid but
// see the new contents, and the index is a fresh one, which leaves a gap in the numbering.
TypeInfo& TypeRegistry::Add(TypeInfo info) {
    info.index = nextIndex_++;
    for (auto& t : types_)
        if (t->name == info.name) {
            *t = std::move(info);
            return *t;
        }
    // Each entry has its own heap allocation, so the returned reference survives growth of the
    // vector.
    types_.push_back(std::make_unique<TypeInfo>(std::move(info)));
    return *types_.back();
}

std::vector<std::string> TypeRegistry::Names() const {
    std::vector<std::string> out;
    for (auto& t : types_) out.push_back(t->name);
    return out;
}

namespace detail {

std::string TypeNameOf(const Json& j) {
    switch (j.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "an integer";
    case Json::value_t::number_float:
        return "a number";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::array:
        return "a list of " + std::to_string(j.size());
    case Json::value_t::object:
        return "an object";
    default:
        return "a value";
    }
}

// Does not return: callers rely on the throw and carry on below it as if the check had passed.
void Expected(const ReadContext& ctx, const char* what, const Json& got) {
    throw FieldError{ctx.path, std::string("expected ") + what + ", got " + TypeNameOf(got)};
}

// Formats on the stack without a temporary string; 24 characters hold the 20 digits of the largest
// 64-bit index.
void AppendIndex(std::string& path, size_t i) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
    path += '/';
    path.append(digits, end);
}

} // namespace detail

// Keys missing from the document leave their fields untouched, while a key that is neither a field
// nor reserved is an error, so a misspelt name does not pass unnoticed.
void ReadFields(void* obj, const std::vector<FieldInfo>& fields, const Json& j, ReadContext& ctx,
                const std::vector<std::string_view>& reserved) {
    if (!j.is_object()) detail::Expected(ctx, "an object", j);
    const size_t base = ctx.path.size();
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        bool skip = false;
        // Reserved keys belong to the caller and are passed over without a check.
        for (auto r : reserved) skip |= (r == key);
        if (skip) continue;
        const FieldInfo* f = nullptr;
        for (auto& fi : fields)
            if (fi.name == key) f = &fi;
        // Cuts off the previous key first, so siblings do not pile up in the path.
        ctx.path.resize(base);
        ctx.path += '/';
        ctx.path += key;
        if (!f) {
            std::string known;
            for (auto& fi : fields) known += (known.empty() ? "" : ", ") + fi.name;
            throw FieldError{ctx.path, "unknown field '" + key + "'" +
                                           (known.empty() ? "" : " (known: " + known + ")")};
        }
        f->read(obj, it.value(), ctx);
    }
    ctx.path.resize(base);
}

Json WriteFields(const void* obj, const std::vector<FieldInfo>& fields, WriteContext& ctx) {
    Json j = Json::object();
    for (auto& f : fields) j[f.name] = f.write(obj, ctx);
    return j;
}

// Whole numbers written as floats are accepted: 3.0 reads as 3, while 3.5 is refused.
void FieldCodec<int>::Read(int& v, const Json& j, ReadContext& c) {
    if (j.is_number_integer() || j.is_number_unsigned()) {
        int64_t x = j.get<int64_t>();
        if (x < INT32_MIN || x > INT32_MAX) detail::Expected(c, "a 32-bit integer", j);
        v = int(x);
        return;
    }
    if (j.is_number_float()) {
        double d = j.get<double>();
        if (d >= INT32_MIN && d <= INT32_MAX &&
            d == std::floor(d)) { // range first: the cast of 1e30 is undefined
            v = int(d);
            return;
        }
    }
    detail::Expected(c, "an integer", j);
}

// JSON has no infinity: a setting without a limit ("breakForce") is written as the word.
constexpr const char* kInfinity = "Infinity";
constexpr const char* kMinusInfinity = "-Infinity";

void FieldCodec<float>::Read(float& v, const Json& j, ReadContext& c) {
    if (j.is_string() && (j == kInfinity || j == kMinusInfinity)) {
        v = j == kInfinity ? INFINITY : -INFINITY;
        return;
    }
    if (!j.is_number()) detail::Expected(c, "a number", j);
    double d = j.get<double>();
    // The bound lies just under the largest float, so the cast below cannot overflow; 1e39 is
    // refused.
    if (!std::isfinite(d) || std::fabs(d) > 3.4e38) detail::Expected(c, "a finite number", j);
    v = float(d);
}

Json FieldCodec<float>::Write(float v, WriteContext&) {
    if (std::isinf(v)) return v > 0 ? kInfinity : kMinusInfinity;
    if (std::isnan(v)) return nullptr; // never read back: a NaN setting is a fault
    return double(v);
}

// The float codec does the checking and knows the infinity words, so doubles share its range
// limit. The number itself is then taken from the JSON again, because going through float would
// lose digits.
void FieldCodec<double>::Read(double& v, const Json& j, ReadContext& c) {
    float f = 0;
    FieldCodec<float>::Read(f, j, c);
    v = j.is_string() ? double(f) : j.get<double>();
}

Json FieldCodec<double>::Write(double v, WriteContext& c) {
    if (!std::isfinite(v)) return FieldCodec<float>::Write(float(v), c);
    return v;
}

namespace {
// Accepts a list of n numbers or an object whose keys are the first n letters of `names`, which
// must be distinct. As the size must equal n and each letter must be present, an object with an
// extra key is refused.
void ReadFloats(float* out, size_t n, const Json& j, ReadContext& c, const char* what, const char* names) {
    // Read for every vector of every object made from a template: the path grows in place.
    const size_t base = c.path.size();
    if (j.is_array() && j.size() == n) {
        for (size_t i = 0; i < n; ++i) {
            detail::AppendIndex(c.path, i);
            FieldCodec<float>::Read(out[i], j[i], c);
            c.path.resize(base);
        }
        return;
    }
    if (j.is_object() && j.size() == n) {
        for (size_t i = 0; i < n; ++i) {
            const std::string key(1, names[i]); // one letter: kept inside the string
            if (!j.contains(key)) detail::Expected(c, what, j);
            c.path += '/';
            c.path += key;
            FieldCodec<float>::Read(out[i], j[key], c);
            c.path.resize(base);
        }
        return;
    }
    detail::Expected(c, what, j);
}
} // namespace

void FieldCodec<Vec2>::Read(Vec2& v, const Json& j, ReadContext& c) {
    float f[2];
    ReadFloats(f, 2, j, c, "[x, y]", "xy");
    v = {f[0], f[1]};
}
void FieldCodec<Vec3>::Read(Vec3& v, const Json& j, ReadContext& c) {
    float f[3];
    ReadFloats(f, 3, j, c, "[x, y, z]", "xyz");
    v = {f[0], f[1], f[2]};
}
void FieldCodec<Vec4>::Read(Vec4& v, const Json& j, ReadContext& c) {
    float f[4];
    ReadFloats(f, 4, j, c, "[x, y, z, w]", "xyzw");
    v = {f[0], f[1], f[2], f[3]};
}
// The element count picks the meaning: three numbers are Euler angles in degrees, four are a
// quaternion. The latter is normalised, so rounded file values still give a unit rotation and four
// zeros give identity.
void FieldCodec<Quat>::Read(Quat& v, const Json& j, ReadContext& c) {
    if ((j.is_array() && j.size() == 3) || (j.is_object() && j.size() == 3)) {
        float f[3];
        ReadFloats(f, 3, j, c, "[x, y, z] degrees", "xyz");
        v = Euler(f[0], f[1], f[2]);
        return;
    }
    float f[4];
    ReadFloats(f, 4, j, c, "[x, y, z] degrees or [x, y, z, w]", "xyzw");
    v = Quat{f[0], f[1], f[2], f[3]}.normalized();
}

void FieldCodec<Color>::Read(Color& v, const Json& j, ReadContext& c) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        // Alpha starts at 255, so the six-digit form is opaque: "#ff8000" gives about (1, 0.502,
        // 0, 1).
        unsigned r = 0, g = 0, b = 0, a = 255;
        bool ok = s.size() >= 7 && s[0] == '#' &&
                  ((s.size() == 7 && std::sscanf(s.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3) ||
                   (s.size() == 9 && std::sscanf(s.c_str() + 1, "%2x%2x%2x%2x", &r, &g, &b, &a) == 4));
        if (!ok) detail::Expected(c, "a colour \"#rrggbb\" or \"#rrggbbaa\"", j);
        v = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
        return;
    }
    if (j.is_array() && j.size() == 3) {
        float f[3];
        ReadFloats(f, 3, j, c, "[r, g, b]", "rgb");
        v = {f[0], f[1], f[2], 1};
        return;
    }
    float f[4];
    ReadFloats(f, 4, j, c, "[r, g, b, a]", "rgba");
    v = {f[0], f[1], f[2], f[3]};
}

// Reads one of three forms, tried in the order linear, easeInOut, keys; when several are present
// the first of these wins and the others are ignored.
void FieldCodec<AnimationCurve>::Read(AnimationCurve& v, const Json& j, ReadContext& c) {
    const size_t base = c.path.size();
    // The key must exist, as the callers check beforehand, because indexing a const JSON object
    // does not add a missing one.
    auto four = [&](const char* key) {
        c.path += '/';
        c.path += key;
        float f[4];
        ReadFloats(f, 4, j[key], c, "[t0, v0, t1, v1]", "abcd");
        c.path.resize(base);
        return std::array<float, 4>{f[0], f[1], f[2], f[3]};
    };
    if (j.is_object() && j.contains("linear")) {
        auto f = four("linear");
        v = AnimationCurve::Linear(f[0], f[1], f[2], f[3]);
    } else if (j.is_object() && j.contains("easeInOut")) {
        auto f = four("easeInOut");
        v = AnimationCurve::EaseInOut(f[0], f[1], f[2], f[3]);
    } else if (j.is_object() && j.contains("keys") && j["keys"].is_array()) {
        std::vector<Keyframe> keys;
        for (size_t i = 0; i < j["keys"].size(); ++i) {
            // Goes back to the curve's own path for each key, so the second one is reported as
            // /keys/1 and not below /keys/0.
            c.path.resize(base);
            c.path += "/keys";
            detail::AppendIndex(c.path, i);
            const Json& k = j["keys"][i];
            // A key of two numbers fills only time and value; its tangents stay 0, which makes the
            // curve flat there.
            float f[4] = {0, 0, 0, 0};
            if (k.is_array() && k.size() == 2) {
                ReadFloats(f, 2, k, c, "[time, value] or [time, value, in, out]", "tv");
            } else {
                ReadFloats(f, 4, k, c, "[time, value] or [time, value, in, out]", "tvio");
            }
            keys.push_back({f[0], f[1], f[2], f[3]});
        }
        c.path.resize(base);
        v = AnimationCurve(std::move(keys));
    } else {
        detail::Expected(c, "a curve {\"keys\": [...]}, {\"linear\": [...]} or {\"easeInOut\": [...]}", j);
    }
}

// Writes the keys form whichever form was read, in the order that Read expects: time, value, in,
// out. A linear curve thus comes back as two keys with their tangents spelled out.
Json FieldCodec<AnimationCurve>::Write(const AnimationCurve& v, WriteContext&) {
    Json keys = Json::array();
    for (auto& k : v.keys) keys.push_back({k.time, k.value, k.inTangent, k.outTangent});
    return Json{{"keys", keys}};
}

// A number is taken as the raw bits, so -1 selects all 32 layers. A list sets one bit for each
// name: layers 0 and 3 give 1 + 8 = 9, and an empty list gives 0.
void FieldCodec<LayerMask>::Read(LayerMask& v, const Json& j, ReadContext& c) {
    if (j.is_number_integer() || j.is_number_unsigned()) {
        int64_t x = j.get<int64_t>();
        v.value = uint32_t(x);
        return;
    }
    if (j.is_array()) {
        uint32_t bits = 0;
        for (size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_string()) detail::Expected(c, "a list of layer names", j);
            int idx = c.LayerIndex(j[i].get<std::string>());
            if (idx < 0)
                throw FieldError{c.path + "/" + std::to_string(i),
                                 "unknown layer '" + j[i].get<std::string>() + "'"};
            bits |= 1u << idx;
        }
        // Assigned only after each name has resolved, so an unknown layer leaves the old mask in
        // place.
        v.value = bits;
        return;
    }
    detail::Expected(c, "a layer mask (number or list of layer names)", j);
}

// Null clears the handle, but a reference that resolves to nothing is an error, so a broken link
// is not mistaken for an empty one.
void FieldCodec<Handle<GameObject>>::Read(Handle<GameObject>& v, const Json& j, ReadContext& c) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (!j.is_object() || !(j.contains("ref") || j.contains("live")))
        detail::Expected(c, "an object reference {\"ref\": id}", j);
    GameObject* o = c.ResolveObject(j);
    if (!o) throw FieldError{c.path, "no object with id " + j.dump() + " in this file"};
    v = Handle<GameObject>(o);
}

namespace {
// Writes an object reference as the object's name, or null for none. That suits looking at a
// value, but the handle codec does not read a bare name back.
struct NullWriteContext : WriteContext {
    Json RefTo(const GameObject* obj) override { return obj ? Json(obj->name) : Json(); }
};
} // namespace

// Gives JSON null for a component without a type and for an unknown field. An empty object
// reference also comes out as null, so the result alone does not tell these cases apart.
Json ReadFieldValue(const Component& c, std::string_view field) {
    if (!c.type()) return nullptr;
    const FieldInfo* f = c.type()->FindField(field);
    if (!f) return nullptr;
    NullWriteContext ctx;
    return f->write(&c, ctx);
}

} // namespace fr
