/*
 * Turns a watch expression into a JSON value read from the running engine. Parse splits the text
 * once into a kind plus object, component and field names, and Read then works from those stored
 * strings alone. No pointer into the engine is kept between reads, so an expression can be parsed
 * before its object exists and still works after that object is replaced. Bad syntax is reported
 * by Parse, while a name that matches nothing shows up only in Read, as JSON null.
 */
#include "platform/runner/Watch.h"

#include <charconv>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/store/PrefStore.h"

namespace fr {

namespace {
Json VecJson(Vec3 v) { return Json{{"x", v.x}, {"y", v.y}, {"z", v.z}}; }
Json QuatJson(const Quat& q) { return Json{{"x", q.x}, {"y", q.y}, {"z", q.z}, {"w", q.w}}; }

// "#Tag" or "#Tag/Child/Grandchild": the tagged object, then its children by name.
GameObject* FindObject(Engine& e, const std::string& name) {
    // An empty name has no first character to test, so it takes the plain lookup too.
    if (name.empty() || name[0] != '#') return e.Find(name);
    const std::string_view path = std::string_view(name).substr(1);
    const size_t slash = path.find('/');
    // Without a slash, substr(0, npos) takes the whole path as the tag. For #Player/Arm/Hand the
    // tag is Player, and Arm/Hand goes to Transform::Find in one call.
    GameObject* tagged = e.FindWithTag(path.substr(0, slash));
    if (!tagged || slash == std::string_view::npos) return tagged;
    Transform* child = tagged->transform().Find(path.substr(slash + 1));
    return child ? &child->gameObject() : nullptr;
}

Json TransformField(const Transform& t, const std::string& f) {
    if (f == "position") return VecJson(t.position());
    if (f == "rotation") return QuatJson(t.rotation());
    if (f == "eulerAngles") return VecJson(t.eulerAngles());
    if (f == "localPosition") return VecJson(t.localPosition());
    if (f == "localRotation") return QuatJson(t.localRotation());
    if (f == "localEulerAngles") return VecJson(t.localEulerAngles());
    if (f == "localScale") return VecJson(t.localScale());
    if (f == "forward") return VecJson(t.forward());
    if (f == "up") return VecJson(t.up());
    if (f == "right") return VecJson(t.right());
    return nullptr;
}

Json ObjectField(const GameObject& o, const std::string& f) {
    if (f == "active") return o.activeSelf();
    if (f == "activeInHierarchy") return o.activeInHierarchy();
    if (f == "name") return o.name;
    if (f == "tag") return o.tag;
    if (f == "layer") return o.layer;
    return nullptr;
}
} // namespace

bool WatchExpr::Parse(const std::string& text, std::string& error) {
    text_ = text;
    if (text == "@time")
        kind_ = Kind::Time;
    else if (text == "@timeScale")
        kind_ = Kind::TimeScale;
    else if (text == "@scene")
        kind_ = Kind::Scene;
    else if (text == "@frames")
        kind_ = Kind::Frames;
    else if (text == "@steps")
        kind_ = Kind::Steps;
    else if (text.rfind("store:", 0) == 0 && text.size() > 6) {
        // The prefix is six characters long and the key is everything after it, colons included. A
        // bare "store:" does not get here: it falls through to the object branch and fails there
        // for want of Component.field.
        kind_ = Kind::Store;
        field_ = text.substr(6);
    } else if (text[0] == '@') {
        error = "--watch: unknown value '" + text + "' (known: @time @timeScale @scene @frames @steps)";
        return false;
    } else {
        // Splitting at the last colon lets an object name hold colons itself:
        // A:B:Transform.position gives the object A:B.
        size_t colon = text.rfind(':');
        if (colon == std::string::npos || colon == 0) {
            error = "--watch: '" + text + "' is not OBJECT:Component.field, store:KEY or @value";
            return false;
        }
        object_ = text.substr(0, colon);
        std::string rest = text.substr(colon + 1);
        size_t dot = rest.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == rest.size()) {
            error = "--watch: '" + text + "' needs Component.field after the ':'";
            return false;
        }
        component_ = rest.substr(0, dot);
        std::string path = rest.substr(dot + 1);
        size_t p = 0;
        // The bound is <= so that a trailing dot is caught: for "a." the second pass starts at p =
        // 2, equal to the size, and finds an empty part. Otherwise p ends at size + 1 and the loop
        // stops.
        while (p <= path.size()) {
            size_t q = path.find('.', p);
            if (q == std::string::npos) q = path.size();
            std::string part = path.substr(p, q - p);
            if (part.empty()) {
                error = "--watch: '" + text + "' has an empty part";
                return false;
            }
            parts_.push_back(part);
            p = q + 1;
        }
        // The first part names the field and the rest are steps into its value: position.x leaves
        // position in field_ and x in parts_.
        field_ = parts_.front();
        parts_.erase(parts_.begin());
        kind_ = Kind::Field;
    }
    return true;
}

Json WatchExpr::Read(Engine& e) const {
    switch (kind_) {
    case Kind::Time:
        return e.time.time;
    case Kind::TimeScale:
        return e.time.timeScale;
    case Kind::Scene:
        return e.activeSceneName();
    case Kind::Frames:
        return e.time.frameCount;
    case Kind::Steps:
        return e.time.stepCount;
    case Kind::Store: {
        // An int stays a JSON number and anything else is fetched as a string. An unsaved key
        // gives null, which a reader can tell from a saved 0 or empty string.
        for (auto& [k, v] : Prefs().All())
            if (k == field_) {
                if (auto* i = std::get_if<int>(&v)) return *i;
                return std::get<std::string>(v);
            }
        return nullptr;
    }
    case Kind::Field:
        break;
    }
    GameObject* o = FindObject(e, object_);
    if (!o) return nullptr;
    Json v;
    // These two names are matched before the component list is searched, so they never reach
    // ReadFieldValue.
    if (component_ == "Transform") {
        v = TransformField(o->transform(), field_);
    } else if (component_ == "GameObject") {
        v = ObjectField(*o, field_);
    } else {
        const Component* found = nullptr;
        // The first match wins where an object has several components of one type. One that is
        // being destroyed is passed over, so its replacement is found even while both are listed.
        for (auto& c : o->components())
            if (c->type() && c->type()->name == component_ && !c->destroying()) {
                found = c.get();
                break;
            }
        if (!found) return nullptr;
        v = ReadFieldValue(*found, field_);
    }
    // Each part goes one level deeper, by key in an object or by index in an array. An index equal
    // to the array's size, a word used as an index, or a step into a plain number gives null.
    for (const std::string& part : parts_) {
        if (v.is_object() && v.contains(part)) {
            v = v[part];
        } else if (v.is_array()) {
            size_t idx = 0;
            auto r = std::from_chars(part.data(), part.data() + part.size(), idx);
            if (r.ec != std::errc() || idx >= v.size()) return nullptr;
            v = v[idx];
        } else {
            return nullptr;
        }
    }
    return v;
}

} // namespace fr
