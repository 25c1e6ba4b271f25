/*
 * Turns scene and template JSON into game objects, and a running tree of objects back into the
 * same JSON so that it can be copied. Text is parsed first, a document with a base is then merged
 * onto it as plain JSON, and BuildObjects creates the objects, building each template entry by
 * recursion. Ids belong to one document, so each template gets its own LoadContext, while the
 * object count and nesting depth are shared by the whole build. Mistakes travel as FieldError with
 * a JSON path until MergeOntoBase or BuildObjects turns them into an error string; a failed build
 * destroys what it made. Spare path buffers and working lists are kept per thread between loads.
 */
#include "platform/core/SceneLoader.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Files.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/core/TemplateData.h"

namespace fr {

std::string LineColumnOf(const std::string& text, size_t byte) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < text.size() && i + 1 < byte; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// "scenes/harbour.json" gives "harbour". A file called just ".json" keeps its name, since the
// length must exceed the ending's five characters, so cutting never leaves an empty name.
std::string SceneNameFromPath(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.size() > 5 && base.ends_with(".json")) base.resize(base.size() - 5);
    return base;
}

bool ReadJsonFile(const std::string& path, Json& out, std::string& error) {
    std::string text;
    if (!ReadDataFile(path, text, error)) return false;
    return ParseJsonText(text, path, out, error);
}

bool ParseJsonText(const std::string& text, const std::string& source, Json& out, std::string& error) {
    try {
        // Parsing finishes before the assignment, so `out` keeps its old value when the text is
        // bad. The parse_error handler must stay first: it derives from Json::exception, and only
        // it carries a byte position.
        out = Json::parse(text);
    } catch (const Json::parse_error& e) {
        std::string what = e.what();
        // Drops the library's prefix with its own position, because the source, line and column
        // are put in front below.
        if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
        error = source + ":" + LineColumnOf(text, e.byte) + ": " + what;
        return false;
    } catch (const Json::exception& e) { // e.g. a number that overflows
        std::string what = e.what();
        // Drops the bracketed exception name: "[json.exception.out_of_range.406] number overflow
        // parsing '1e999'" becomes "number overflow parsing '1e999'".
        if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
        error = source + ": " + what;
        return false;
    }
    return true;
}

namespace {

// ---- override entries (a template with a "base", a template entry's "override") --------------

std::string IdOf(const Json& entry) {
    // An empty string stands for "no id": a missing id, one that is not a string and "" are all
    // treated alike by the merge, as an entry that nothing can match.
    return entry.is_object() && entry.contains("id") && entry["id"].is_string()
               ? entry["id"].get<std::string>()
               : std::string();
}

// `"remove": false` counts the same as leaving the key out; `at` is the entry's path, used only
// for the message.
bool WantsRemoval(const Json& entry, const std::string& at) {
    if (!entry.contains("remove")) return false;
    if (!entry["remove"].is_boolean()) throw FieldError{at + "/remove", "expected true"};
    return entry["remove"].get<bool>();
}

// Every key but the skipped ones replaces the base's value whole; null drops it (back to the default).
void MergeKeys(Json& into, const Json& from, std::initializer_list<std::string_view> skip) {
    for (auto it = from.begin(); it != from.end(); ++it) {
        bool skipped = false;
        for (auto k : skip) skipped |= (k == it.key());
        if (skipped) continue;
        // Dropping a key works because Build only asks whether a key is there: `"parent": null` in
        // an override turns a child of the base into a root. Erasing a key the base lacks does
        // nothing.
        if (it.value().is_null())
            into.erase(it.key());
        else
            into[it.key()] = it.value();
    }
}

// The n-th entry of a type matches the base's n-th component of that type; past those, it is added.
Json MergeComponents(const Json& base, const Json& overrides, const std::string& at,
                     const std::string& objectId) {
    if (!overrides.is_array()) throw FieldError{at, "expected a list of components"};
    std::vector<Json> merged(base.begin(), base.end());
    // Removals are only marked here. Erasing at once would shift the later components and spoil
    // the count by which the following entries find their match.
    std::vector<bool> removed(merged.size(), false);
    std::vector<Json> added;
    std::map<std::string, size_t, std::less<>> seen; // entries of a type so far
    for (size_t k = 0; k < overrides.size(); ++k) {
        const Json& c = overrides[k];
        std::string cat = at + "/" + std::to_string(k);
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
            throw FieldError{cat, "expected a component {\"type\": name, ...fields}"};
        std::string type = c["type"].get<std::string>();
        // Entries that remove also use up a number. With the base [Collider, Light, Collider] and
        // three Collider entries, the first changes component 0, the second component 2, and the
        // third finds no match and is added.
        size_t nth = seen[type]++;
        size_t match = merged.size();
        // `count` goes up only for components of the wanted type, because the && chain stops
        // before it for the others. `match` left at merged.size() means the base has too few of
        // them.
        for (size_t b = 0, count = 0; b < merged.size(); ++b)
            if (merged[b].is_object() && merged[b].contains("type") && merged[b]["type"].is_string() &&
                merged[b]["type"].get<std::string>() == type && count++ == nth) {
                match = b;
                break;
            }
        bool remove = WantsRemoval(c, cat);
        if (match == merged.size()) {
            if (remove)
                throw FieldError{cat, "the base's object '" + objectId + "' has no " + type + " to remove"};
            added.push_back(c);
            continue;
        }
        if (remove)
            removed[match] = true;
        else
            MergeKeys(merged[match], c, {"type", "remove"});
    }
    // The surviving base components keep their order and the new ones follow in the order of the
    // override.
    Json out = Json::array();
    for (size_t b = 0; b < merged.size(); ++b)
        if (!removed[b]) out.push_back(std::move(merged[b]));
    for (Json& c : added) out.push_back(std::move(c));
    return out;
}

// Merges by id: an entry with a known id changes that object, one with `remove` drops it, and any
// other is added after the base's objects. The base is copied first and stays unchanged.
Json MergeObjectList(const Json& base, const Json& overrides, const std::string& at) {
    if (!base.is_array()) throw FieldError{"", "the base has no list of objects"};
    if (!overrides.is_array()) throw FieldError{at, "expected a list of objects"};
    std::vector<Json> merged(base.begin(), base.end());
    // Holds positions in `merged`, which stay valid because new entries go to `added` and `merged`
    // never grows.
    std::map<std::string, size_t, std::less<>> byId;
    for (size_t b = 0; b < merged.size(); ++b)
        if (std::string id = IdOf(merged[b]); !id.empty()) byId.emplace(id, b);
    std::set<std::string, std::less<>> removedIds;
    Json added = Json::array();
    for (size_t i = 0; i < overrides.size(); ++i) {
        const Json& e = overrides[i];
        std::string eat = at + "/" + std::to_string(i);
        if (!e.is_object()) throw FieldError{eat, "expected an object"};
        std::string id = IdOf(e);
        auto it = id.empty() ? byId.end() : byId.find(id);
        if (WantsRemoval(e, eat)) {
            if (it == byId.end())
                throw FieldError{eat, "the base has no object with id '" + id + "' to remove"};
            // The object stays in `merged` until all overrides are applied, so that the search for
            // its children below sees the final parents.
            removedIds.insert(id);
            continue;
        }
        if (it == byId.end()) {
            added.push_back(e);
            continue;
        }
        Json& target = merged[it->second];
        MergeKeys(target, e, {"id", "remove", "components"});
        // Components are left out of MergeKeys because there the override's list would replace the
        // whole list of the base; here they are matched one by one.
        if (e.contains("components"))
            target["components"] = MergeComponents(target.value("components", Json::array()), e["components"],
                                                   eat + "/components", id);
    }
    // a removed object takes its children along
    std::set<std::string, std::less<>> closure = removedIds;
    // Repeats until a pass adds nothing, since children may be listed before their parents. For
    // the list c (parent b), b (parent a), a with a removed, the first pass takes b, the second c,
    // and the third ends the loop. Parents are read after merging, so a child that an override
    // moved elsewhere is kept.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Json& m : merged) {
            std::string id = IdOf(m);
            if (id.empty() || closure.contains(id) || !m.contains("parent") || !m["parent"].is_string())
                continue;
            if (closure.contains(m["parent"].get<std::string>())) grew = closure.insert(id).second || grew;
        }
    }
    Json out = Json::array();
    for (Json& m : merged)
        if (!closure.contains(IdOf(m))) out.push_back(std::move(m));
    for (Json& e : added) out.push_back(std::move(e));
    return out;
}

} // namespace

bool MergeOntoBase(const Json& base, const Json& doc, Json& out, std::string& error) {
    try {
        if (!doc.is_object() || !doc.contains("objects"))
            throw FieldError{"/objects", "expected a list of objects"};
        // A base without a list passes null on, which MergeObjectList refuses with its own
        // message. The merge is finished before `out` is written, so a failure leaves `out` as it
        // was.
        Json objects =
            MergeObjectList(base.is_object() && base.contains("objects") ? base["objects"] : Json(),
                            doc["objects"], "/objects");
        // Everything but the objects comes from `doc`, its format and name included. "base" must
        // go, because Build refuses keys it does not know.
        out = doc;
        out.erase("base");
        out["objects"] = std::move(objects);
        return true;
    } catch (const FieldError& e) {
        error = "at " + (e.path.empty() ? "/" : e.path) + ": " + e.message;
        return false;
    }
}

namespace {

/// Path buffers handed from one load to the next, so that reading a template mid-race takes no
/// new string for the paths of its values.
std::vector<std::string>& SparePaths() {
    // One list per thread, so no lock is needed. Contexts nest when templates do, and the list
    // grows to the deepest nesting reached.
    static thread_local std::vector<std::string> spare;
    return spare;
}

// The reading state of one document. A template inside a file gets a context of its own, so its
// ids cannot clash with the file's and the same template can be used many times.
class LoadContext : public ReadContext {
  public:
    LoadContext() {
        std::vector<std::string>& spare = SparePaths();
        if (spare.empty()) {
            path.reserve(kPathRoom);
            return;
        }
        path = std::move(spare.back());
        spare.pop_back();
    }
    ~LoadContext() override {
        // clear() keeps the memory, so the next context starts with a buffer that already has its
        // room.
        path.clear();
        SparePaths().push_back(std::move(path));
    }
    LoadContext(const LoadContext&) = delete;
    LoadContext& operator=(const LoadContext&) = delete;

    static constexpr size_t kPathRoom = 256; ///< longer than the paths of any real asset

    std::map<std::string, GameObject*, std::less<>> ids;
    std::vector<std::function<void()>> deferred; ///< component references, run last
    bool liveRefs = false; ///< a copy of a running tree: {"live": id} names a running object

    // Null means "not found" and the caller words the error. A {"ref"} is looked up in this
    // document only, so an object inside an included template cannot be named from outside it.
    GameObject* ResolveObject(const Json& ref) override {
        if (ref.contains("ref") && ref["ref"].is_string()) {
            auto it = ids.find(ref["ref"].get<std::string>());
            return it == ids.end() ? nullptr : it->second;
        }
        if (liveRefs && ref.contains("live") && ref["live"].is_number_unsigned()) {
            // The low and high 32 bits of the id are handed over separately: 12884901895, which is
            // 3 * 2^32 + 7, becomes Get(7, 3). The dynamic_cast gives null when the id belongs to
            // something other than a game object.
            uint64_t id = ref["live"].get<uint64_t>();
            void* p = Registry::Get(uint32_t(id & 0xffffffffu), uint32_t(id >> 32));
            return p ? dynamic_cast<GameObject*>(static_cast<Tracked*>(p)) : nullptr;
        }
        return nullptr;
    }
    // A deferred function may hold the address of the field it will fill, as the codec for
    // component handles does, so components must stay where they are until Build runs the list.
    void Defer(std::function<void()> fn) override { deferred.push_back(std::move(fn)); }
    int LayerIndex(std::string_view name) override { return NameToLayer(name); }
};

// Counts the objects of the whole build, templates included, not those of each document. Exactly
// this many are allowed; the next one is refused.
constexpr size_t kMaxObjectsPerFile = 1'000'000;
constexpr int kMaxTemplateDepth = 16; // templates inside templates, deeper than any real asset

// Build refuses any key not listed here, so a new key has to be added to this list as well as to
// the code that reads it.
const std::vector<std::string_view> kObjectKeys = {"id",    "name",       "parent",   "tag",
                                                   "layer", "active",     "position", "rotation",
                                                   "scale", "components", "template", "override"};
/// The keys of a component entry that are not its fields.
const std::vector<std::string_view> kComponentKeys = {"type", "enabled"};

/// The working lists of one file's build, handed from one build to the next: a pickup made
/// mid-race takes no new lists.
struct BuildLists {
    std::vector<GameObject*> made;
    std::vector<size_t> parentOf, firstChild, children, fill, order;
    std::vector<std::pair<std::string_view, size_t>> index; ///< entry by id, sorted by id
};

// Lends one set of lists for the length of a Build and gives it back on every way out, a throw
// included. Builds nest through templates, so each level holds a set of its own; sharing one would
// overwrite the lists of the file still being built.
class ListsLease {
  public:
    ListsLease() {
        if (Spare().empty()) {
            lists_ = std::make_unique<BuildLists>();
            return;
        }
        lists_ = std::move(Spare().back());
        Spare().pop_back();
    }
    ~ListsLease() { Spare().push_back(std::move(lists_)); }
    ListsLease(const ListsLease&) = delete;
    ListsLease& operator=(const ListsLease&) = delete;
    BuildLists& operator*() const { return *lists_; }

  private:
    static std::vector<std::unique_ptr<BuildLists>>& Spare() {
        static thread_local std::vector<std::unique_ptr<BuildLists>> spare;
        return spare;
    }
    std::unique_ptr<BuildLists> lists_;
};

// State shared by a file and all templates built inside it. Build creates all objects, links
// parents, applies each object's own settings, adds components and last fills component
// references; each pass relies on the one before it.
struct Builder {
    Engine& engine;
    const std::string& file;
    std::vector<GameObject*>& staged;
    // How many templates enclose the entry being built. It is not lowered when an error is thrown,
    // as that ends the whole build.
    int depth = 0;

    size_t built = 0; ///< objects made so far, templates' included
    // The size of each template already counted, so one that is used a thousand times is walked
    // once.
    std::map<const TemplateData*, size_t> expansion;

    /// How many objects a document becomes, its templates expanded (saturating past the limit).
    size_t Expansion(const Json& doc, int level) {
        // A malformed document counts as nothing here; Build is the one that reports what is wrong
        // with it.
        if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) return 0;
        size_t n = 0;
        for (const Json& e : doc["objects"]) {
            if (n > kMaxObjectsPerFile) break;
            // An entry that cannot be expanded counts as one. The level limit also ends the
            // recursion for a template that includes itself.
            if (!e.is_object() || !e.contains("template") || !e["template"].is_string() || level > 16) {
                ++n;
                continue;
            }
            auto t = LoadTemplate(e["template"].get<std::string>(), nullptr);
            if (!t) {
                ++n;
                continue;
            }
            auto it = expansion.find(t.get());
            if (it == expansion.end()) it = expansion.emplace(t.get(), Expansion(t->doc, level + 1)).first;
            // The entry stands for the template's own root, so nothing is added for the entry
            // itself: a template with ten entries of a ten-object template counts 100. An empty
            // template still counts as one.
            n += std::max<size_t>(1, it->second);
        }
        return n;
    }

    GameObject* NewObject(std::string name) {
        // Templates that include each other several times multiply: a file may not expand forever.
        if (++built > kMaxObjectsPerFile)
            throw FieldError{"", "expands past " + std::to_string(kMaxObjectsPerFile) + " objects"};
        GameObject* o = engine.CreateObject(std::move(name));
        return o;
    }

    // Throws FieldError.
    GameObject* Build(const Json& doc, Transform* parent, LoadContext& ctx) {
        if (!doc.is_object()) throw FieldError{"", "expected an object with \"format\" and \"objects\""};
        // compared as the number it is: 4294967297 is not 1
        if (!doc.contains("format") || !doc["format"].is_number_integer() ||
            doc["format"].get<int64_t>() != kSceneFormatVersion)
            throw FieldError{"/format", "expected format version " + std::to_string(kSceneFormatVersion)};
        // "base" is not accepted either: a document that has one must go through MergeOntoBase
        // first, which takes the key out.
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "format" && it.key() != "objects" && it.key() != "name")
                throw FieldError{"/" + it.key(), "unknown key (expected \"format\", \"objects\", \"name\")"};
        if (doc.contains("name") && !doc["name"].is_string()) throw FieldError{"/name", "expected a string"};
        if (!doc.contains("objects") || !doc["objects"].is_array())
            throw FieldError{"/objects", "expected a list of objects"};
        const Json& list = doc["objects"];
        const ListsLease lease;
        BuildLists& lists = *lease;
        std::vector<GameObject*>& made = lists.made;
        made.assign(list.size(), nullptr);
        auto& index = lists.index; // ids point into the document, which outlives the build
        // Views left from an earlier build may point into a document that is gone, so they must be
        // dropped before anything reads the list.
        index.clear();
        GameObject* firstRoot = nullptr;

        // Objects first, so that references in any order resolve.
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& e = list[i];
            std::string at = "/objects/" + std::to_string(i);
            if (!e.is_object()) throw FieldError{at, "expected an object"};
            for (auto it = e.begin(); it != e.end(); ++it) {
                bool known = false;
                for (auto k : kObjectKeys) known |= (k == it.key());
                if (!known) throw FieldError{at + "/" + it.key(), "unknown key of an object"};
            }
            if (e.contains("name") && !e["name"].is_string())
                throw FieldError{at + "/name", "expected a string, got " + detail::TypeNameOf(e["name"])};
            std::string name = e.value("name", std::string());
            GameObject* o = nullptr;
            if (e.contains("template")) {
                if (!e["template"].is_string())
                    throw FieldError{at + "/template", "expected a template name"};
                std::string err;
                auto t = LoadTemplate(e["template"].get<std::string>(), &err);
                if (!t) throw FieldError{at + "/template", err};
                if (++depth > kMaxTemplateDepth)
                    throw FieldError{at + "/template",
                                     "templates nest too deep (a template includes itself?)"};
                // Checked before the template is built, so an explosive one is refused without
                // making its objects first. The count is of the template as written; objects added
                // by this entry's overrides are caught by NewObject.
                if (built + Expansion(t->doc, depth) > kMaxObjectsPerFile)
                    throw FieldError{at + "/template", t->path + ": the template expands past " +
                                                           std::to_string(kMaxObjectsPerFile) + " objects"};
                Json overridden;
                if (e.contains("override")) {
                    // Works on a copy, since the template's document serves other entries too. The
                    // copy lives past the inner Build, whose id index points into it.
                    overridden = t->doc;
                    overridden["objects"] =
                        MergeObjectList(t->doc["objects"], e["override"], at + "/override");
                }
                LoadContext inner;
                try {
                    // No parent is passed: the template's root is linked with the other entries of
                    // this file further down.
                    o = Build(e.contains("override") ? overridden : t->doc, nullptr, inner);
                } catch (const FieldError& inside) { // say which template, and where in it
                    throw FieldError{at + "/template", t->path + ": at " +
                                                           (inside.path.empty() ? "/" : inside.path) + ": " +
                                                           inside.message};
                }
                --depth;
                if (!o) throw FieldError{at + "/template", "the template has no objects"};
                // Without a name in the entry, the root keeps the name the template gave it.
                if (!name.empty()) o->name = name;
            } else {
                if (e.contains("override"))
                    throw FieldError{at + "/override", "only an entry with a \"template\" takes overrides"};
                o = NewObject(name);
                o->SetStaged(true);
                staged.push_back(o);
            }
            // For a template entry this is the template's first root, so the entry's position,
            // tag, components and so on are applied on top of what the template set.
            made[i] = o;
            if (e.contains("id")) {
                if (!e["id"].is_string()) throw FieldError{at + "/id", "expected a string"};
                if (!ctx.ids.emplace(e["id"].get<std::string>(), o).second)
                    throw FieldError{at + "/id", "the id '" + e["id"].get<std::string>() + "' is used twice"};
                index.emplace_back(e["id"].get_ref<const std::string&>(), i);
            }
        }
        std::sort(index.begin(), index.end()); // no two alike: a second use of an id was refused

        // Then the hierarchy, parents before children (each parent's children in file order): no link walks
        // a chain, and an entry that no root reaches hangs in a loop
        std::vector<size_t>& parentOf = lists.parentOf;
        parentOf.assign(list.size(), list.size()); // list.size(): a root of the file
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& e = list[i];
            if (!e.contains("parent")) continue;
            auto at = [i] { return "/objects/" + std::to_string(i) + "/parent"; };
            if (!e["parent"].is_string()) throw FieldError{at(), "expected an object id"};
            const std::string_view id = e["parent"].get_ref<const std::string&>();
            // The search gives the first id not less than the wanted one, which may be a
            // different, later id; hence the comparison after it.
            auto it =
                std::lower_bound(index.begin(), index.end(), id,
                                 [](const auto& entry, std::string_view key) { return entry.first < key; });
            if (it == index.end() || it->first != id)
                throw FieldError{at(), "no object with id '" + e["parent"].get<std::string>() + "'"};
            parentOf[i] = it->second;
        }
        // the children of entry p, in file order: children[firstChild[p] .. firstChild[p + 1])
        std::vector<size_t>& firstChild = lists.firstChild;
        std::vector<size_t>& children = lists.children;
        firstChild.assign(list.size() + 2, 0);
        children.assign(list.size(), 0);
        // A counting sort by parent, with the roots in bucket list.size(). For three entries where
        // 1 and 2 are children of 0, parentOf is {3, 0, 0} and the sums give firstChild {0, 2, 2,
        // 2, 3}: the children of 0 are slots 0 and 1, the root is slot 2.
        for (size_t p : parentOf) ++firstChild[p + 1];
        for (size_t k = 1; k < firstChild.size(); ++k) firstChild[k] += firstChild[k - 1];
        {
            // A second copy serves as the write position of each bucket, because firstChild is
            // still needed unchanged for the walk below.
            std::vector<size_t>& fill = lists.fill;
            fill.assign(firstChild.begin(), firstChild.end());
            for (size_t i = 0; i < list.size(); ++i) children[fill[parentOf[i]]++] = i;
        }
        std::vector<size_t>& order = lists.order; // the order they are linked: roots, then breadth first
        order.clear();
        order.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            if (parentOf[i] == list.size()) order.push_back(i);
        // `order` grows during the walk, so it is indexed rather than iterated. Each entry has one
        // parent and is appended at most once, which makes the walk end; entries in a loop are
        // never reached.
        for (size_t q = 0; q < order.size(); ++q) {
            const size_t p = order[q];
            for (size_t k = firstChild[p]; k < firstChild[p + 1]; ++k) {
                made[children[k]]->transform().SetParent(&made[p]->transform(), false);
                order.push_back(children[k]);
            }
        }
        if (order.size() != list.size()) {
            // The first unreached entry in file order is reported. It may hang below the loop
            // rather than be part of it: its chain of parents still never gets to a root.
            std::vector<bool> linked(list.size(), false);
            for (size_t i : order) linked[i] = true;
            for (size_t i = 0; i < list.size(); ++i)
                if (!linked[i])
                    throw FieldError{"/objects/" + std::to_string(i) + "/parent",
                                     "the parent chain makes a loop"};
        }

        // Then the transforms and the objects' own settings.
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& e = list[i];
            GameObject* o = made[i];
            std::string at = "/objects/" + std::to_string(i);
            ctx.path = at;
            // Only the document's roots go under the caller's parent; the rest already hang from
            // them. The first root in file order is what Build returns, null for an empty list.
            if (parentOf[i] == list.size()) {
                if (parent) o->transform().SetParent(parent, false);
                if (!firstRoot) firstRoot = o;
            }
            // As with the settings below, a missing key changes nothing: a new object keeps its
            // default and a template's root keeps the template's value.
            if (e.contains("tag")) {
                ctx.path = at;
                ctx.path += "/tag";
                FieldCodec<std::string>::Read(o->tag, e["tag"], ctx);
            }
            if (e.contains("layer")) {
                ctx.path = at;
                ctx.path += "/layer";
                const Json& l = e["layer"];
                if (l.is_string()) {
                    int idx = NameToLayer(l.get<std::string>());
                    if (idx < 0) throw FieldError{ctx.path, "unknown layer '" + l.get<std::string>() + "'"};
                    o->layer = idx;
                } else {
                    int idx = 0;
                    FieldCodec<int>::Read(idx, l, ctx);
                    if (idx < 0 || idx > 31) throw FieldError{ctx.path, "expected a layer 0..31"};
                    o->layer = idx;
                }
            }
            if (e.contains("active")) {
                bool a = true;
                ctx.path = at;
                ctx.path += "/active";
                FieldCodec<bool>::Read(a, e["active"], ctx);
                o->SetActive(a);
            }
            Transform& t = o->transform();
            if (e.contains("position")) {
                Vec3 p;
                ctx.path = at;
                ctx.path += "/position";
                FieldCodec<Vec3>::Read(p, e["position"], ctx);
                t.SetLocalPosition(p);
            }
            if (e.contains("rotation")) {
                Quat q;
                ctx.path = at;
                ctx.path += "/rotation";
                FieldCodec<Quat>::Read(q, e["rotation"], ctx);
                t.SetLocalRotation(q);
            }
            if (e.contains("scale")) {
                Vec3 s;
                ctx.path = at;
                ctx.path += "/scale";
                FieldCodec<Vec3>::Read(s, e["scale"], ctx);
                // Copies are let through because a running game may have scaled an object to 0,
                // and copying it must not fail.
                if (!ctx.liveRefs && (s.x == 0 || s.y == 0 || s.z == 0))
                    throw FieldError{ctx.path, "a scale of 0 flattens the object and everything under it"};
                t.SetLocalScale(s);
            }
        }

        // Then the components.
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& e = list[i];
            if (!e.contains("components")) continue;
            // The paths are built in place: a template made mid-race reads without new strings.
            ctx.path = "/objects/";
            ctx.path += std::to_string(i); // a short number: kept inside the string
            ctx.path += "/components";
            // Length of the path up to the component list. Each round cuts back to it, so one
            // buffer serves all components.
            const size_t at = ctx.path.size();
            if (!e["components"].is_array()) throw FieldError{ctx.path, "expected a list of components"};
            const Json& comps = e["components"];
            for (size_t k = 0; k < comps.size(); ++k) {
                const Json& cj = comps[k];
                ctx.path.resize(at);
                detail::AppendIndex(ctx.path, k);
                const size_t cat = ctx.path.size();
                if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                    throw FieldError{ctx.path, "expected a component {\"type\": name, ...fields}"};
                const std::string& type = cj["type"].get_ref<const std::string&>();
                // Looked up before the component is added, both to name an unknown type in the
                // error and to get the fields and rules used below.
                const TypeInfo* ti = TypeRegistry::Get().Find(type);
                if (!ti) throw FieldError{ctx.path + "/type", "unknown component type '" + type + "'"};
                Component* c = made[i]->AddComponent(type);
                if (cj.contains("enabled")) {
                    bool en = true;
                    ctx.path += "/enabled";
                    FieldCodec<bool>::Read(en, cj["enabled"], ctx);
                    c->SetEnabled(en);
                    // Back to the component's own path, from which ReadFields and the messages of
                    // the rules start.
                    ctx.path.resize(cat);
                }
                // Rules are checked only after all fields are read, since one may compare several
                // of them. Component references are still empty at that point, so a rule cannot
                // depend on them.
                ReadFields(c, ti->fields, cj, ctx, kComponentKeys);
                if (!ctx.liveRefs) // a copy holds what the game made, which a file may not
                    for (const FieldRule& rule : ti->rules)
                        if (std::string why = rule.check(c); !why.empty())
                            throw FieldError{ctx.path.substr(0, cat) + "/" + rule.field,
                                             type + "." + rule.field + ": " + why};
            }
        }

        // Last the references to components, now that every component exists.
        for (auto& fn : ctx.deferred) fn();
        ctx.deferred.clear();
        return firstRoot;
    }
};

} // namespace

// Appends the new objects to `staged` and returns true, or sets `error`, restores the list and
// returns false. An empty list of objects succeeds too and adds nothing. `liveRefs` is for
// documents from SerializeTree, which may refer to objects outside the copied tree.
bool BuildObjects(Engine& engine, const Json& doc, const std::string& file, Transform* parent,
                  std::vector<GameObject*>& staged, std::string& error, bool liveRefs) {
    // The list may already hold objects of earlier calls; everything below touches only those
    // after this mark.
    size_t before = staged.size();
    Builder b{engine, file, staged, 0, 0, {}};
    LoadContext ctx;
    ctx.liveRefs = liveRefs;
    try {
        GameObject* root = b.Build(doc, parent, ctx);
        // the file's first root leads the list, so callers can place it
        if (root) {
            // Objects are staged in file order, so a child listed before its root comes first.
            // With [x, child, root, other] and one object before the mark, the rotation gives [x,
            // root, child, other], the others keeping their order.
            auto it = std::find(staged.begin() + long(before), staged.end(), root);
            if (it != staged.end()) std::rotate(staged.begin() + long(before), it, it + 1);
        }
        return true;
    } catch (const FieldError& e) {
        error = file + ": at " + (e.path.empty() ? "/" : e.path) + ": " + e.message;
    } catch (const Json::exception& e) {
        error = file + ": " + e.what();
    }
    // Nothing half-loaded stays: the staged objects never saw a callback.
    std::vector<GameObject*> made(staged.begin() + long(before), staged.end());
    // The caller's list is cut back before anything is destroyed, so it never holds a pointer to a
    // destroyed object.
    staged.resize(before);
    // Cuts the new objects loose from the caller's parent, which must survive. An object whose
    // topmost ancestor is not one of the new ones hangs under it. If a child comes up before its
    // root it is cut loose on its own and becomes one more root to destroy.
    for (GameObject* o : made)
        if (!o->transform().parent() ||
            std::find(made.begin(), made.end(), &o->transform().root().gameObject()) == made.end())
            o->transform().SetParent(nullptr, false);
    // Roots first: destroying one takes its children with it, so the list must not be walked after.
    std::vector<GameObject*> roots;
    for (GameObject* o : made)
        if (!o->transform().parent()) roots.push_back(o);
    for (GameObject* r : roots) engine.DestroyImmediate(r);
    return false;
}

namespace {

// Writes references for a copy: those inside the tree as {"ref": "o3"}, which leads to the copied
// object, and those outside it as {"live": id}, which leads to the same running object as before.
class TreeWriter : public WriteContext {
  public:
    // Must hold the whole tree before the first field is written; otherwise a reference to an
    // object not yet entered would be written as live and the copy would point at the original.
    std::map<const GameObject*, std::string> ids;
    Json RefTo(const GameObject* obj) override {
        if (!obj) return nullptr;
        if (auto it = ids.find(obj); it != ids.end()) return Json{{"ref", it->second}};
        return Json{{"live", obj->instanceId()}};
    }
};

} // namespace

// The result is a plain document that Build accepts, with templates already expanded into their
// objects. Its {"live"} references resolve only when BuildObjects is called with liveRefs set.
Json SerializeTree(GameObject& root) {
    // The list is both queue and result: children are appended while it is walked, so it is
    // indexed, and parents come before their children.
    std::vector<GameObject*> tree{&root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (Transform* ch : tree[i]->transform().children()) tree.push_back(&ch->gameObject());
    TreeWriter w;
    for (size_t i = 0; i < tree.size(); ++i) {
        std::string id(1, 'o'); // (GCC 12 warns falsely on "o" + to_string)
        id += std::to_string(i);
        w.ids[tree[i]] = std::move(id);
    }
    Json objects = Json::array();
    for (GameObject* o : tree) {
        Json e;
        e["id"] = w.ids[o];
        e["name"] = o->name;
        // The root is written without a parent, even if it has one, so the copy goes wherever the
        // caller of BuildObjects puts it.
        if (o != &root) e["parent"] = w.ids[&o->transform().parent()->gameObject()];
        e["tag"] = o->tag;
        e["layer"] = o->layer;
        e["active"] = o->activeSelf();
        Transform& t = o->transform();
        Vec3 p = t.localPosition(), s = t.localScale();
        Quat q = t.localRotation();
        e["position"] = {p.x, p.y, p.z};
        // Four numbers are read back as a quaternion, so the rotation does not pass through Euler
        // angles.
        e["rotation"] = {q.x, q.y, q.z, q.w};
        e["scale"] = {s.x, s.y, s.z};
        Json comps = Json::array();
        for (auto& c : o->components()) {
            if (c->destroying()) continue;
            if (!c->type()) {
                LogWarning("instantiate", "a component without a registered type is not copied");
                continue;
            }
            Json cj = WriteFields(c.get(), c->type()->fields, w);
            // Set after the fields, as WriteFields makes the whole entry. "type" and "enabled"
            // belong to the entry itself, so a component cannot use them as field names.
            cj["type"] = c->type()->name;
            // Written only when off; without the key Build leaves the component as AddComponent
            // made it.
            if (!c->enabled()) cj["enabled"] = false;
            comps.push_back(std::move(cj));
        }
        if (!comps.empty()) e["components"] = std::move(comps);
        objects.push_back(std::move(e));
    }
    return Json{{"format", kSceneFormatVersion}, {"objects", objects}};
}

} // namespace fr
