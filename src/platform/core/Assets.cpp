/*
 * Locates the folder with the game's data and loads templates from it. The folder search runs once
 * and its result is kept, while FUELRUSH_ASSETS is read again on every call and wins over it.
 * LoadTemplate turns a name into a path, reads and parses the file, merges it onto its base if it
 * names one, and caches the finished result. The TemplateRef codec goes through LoadTemplate, so
 * components naming the same template share one object.
 */
#include "platform/core/Assets.h"

#include "platform/core/Files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/core/SceneLoader.h"
#include "platform/core/TemplateData.h"

namespace fr {

namespace {

namespace fs = std::filesystem;

bool HoldsAssets(const fs::path& dir) {
    // The error_code form makes a folder that can't be examined count as "no" instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(dir / "settings" / "build.json", ec);
}

fs::path ExecutableDir() {
    std::error_code ec;
    // This link exists on Linux. Where it can't be read the path is empty, and Search leaves out
    // both folders relative to the binary.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

struct AssetSearch {
    std::string dir;                ///< the first folder that holds the game's data, or empty
    std::vector<std::string> tried; ///< every folder looked at, in order
};

AssetSearch Search() {
    AssetSearch s;
    std::vector<fs::path> candidates;
    if (fs::path exe = ExecutableDir(); !exe.empty()) {
        candidates.push_back(exe / "assets");                    // the build tree
        candidates.push_back(exe / ".." / "share" / "fuelrush"); // an installed game
    }
    if (const char* data = std::getenv("FUELRUSH_DATA"); data && *data) candidates.emplace_back(data);
#ifdef FR_ASSETS_DIR
    candidates.emplace_back(FR_ASSETS_DIR); // tools built beside the game (the fuzz targets)
#endif
    for (const fs::path& c : candidates) {
        // Tidies the text only, without touching the disk: /opt/game/bin/../share/fuelrush becomes
        // /opt/game/share/fuelrush.
        fs::path clean = c.lexically_normal();
        s.tried.push_back(clean.string());
        // The first match wins, but the loop goes on so that `tried` lists every candidate.
        if (s.dir.empty() && HoldsAssets(clean)) s.dir = clean.string();
    }
    return s;
}

const AssetSearch& Found() {
    static const AssetSearch s = Search();
    return s;
}

} // namespace

std::string AssetsDir() {
#if defined(__ANDROID__)
    return {}; // the package's own assets: SDL's file streams read paths relative to them
#else
    const char* env = std::getenv("FUELRUSH_ASSETS");
    // Returned unchecked, even if the folder holds no data; AssetsFound makes that check.
    if (env && *env) return env;
    const AssetSearch& s = Found();
    // With nothing found, falls back to `assets` under the working directory.
    return s.dir.empty() ? std::string("assets") : s.dir;
#endif
}

bool AssetsFound() {
#if defined(__ANDROID__)
    return true; // packed into the application package by the build
#else
    const char* env = std::getenv("FUELRUSH_ASSETS");
    if (env && *env) return HoldsAssets(env);
    return !Found().dir.empty();
#endif
}

std::vector<std::string> AssetFoldersTried() {
    const char* env = std::getenv("FUELRUSH_ASSETS");
    if (env && *env) return {env};
    return Found().tried;
}

std::string AssetPath(std::string_view relative) {
    const std::string dir = AssetsDir();
    // An empty folder must not add a slash, which would turn the relative path into an absolute
    // one.
    return dir.empty() ? std::string(relative) : dir + "/" + std::string(relative);
}

std::shared_ptr<const TemplateData> LoadTemplate(std::string_view name, std::string* error) {
    // Template names are plain names: no folders, so a file can't reach outside assets/templates.
    if (name.empty() || name.find('/') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos || name.find("..") != std::string_view::npos) {
        if (error) *error = "bad template name '" + std::string(name) + "'";
        return nullptr;
    }
    // Kept by path, so a run that points the assets elsewhere never gets another folder's template.
    static std::map<std::string, std::shared_ptr<const TemplateData>, std::less<>> cache;
    std::string path = AssetPath("templates/" + std::string(name) + ".json");
    // Only successes are stored, so a template that failed to load is read afresh on the next
    // request.
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    auto t = std::make_shared<TemplateData>();
    t->name = std::string(name);
    t->path = path;
    std::string text, err;
    bool missing = false;
    if (!ReadDataFile(t->path, text, err, kMaxDataFileBytes, &missing)) {
        if (error) *error = missing ? t->path + ": no such template" : err;
        return nullptr;
    }
    if (!ParseJsonText(text, t->path, t->doc, err)) {
        if (error) *error = err;
        return nullptr;
    }
    if (t->doc.is_object() && t->doc.contains("base")) {
        // A template can rest on another: its entries change, add or remove the base's objects.
        static std::set<std::string, std::less<>> resolving;
        if (!t->doc["base"].is_string()) {
            if (error) *error = t->path + ": at /base: expected a template name";
            return nullptr;
        }
        std::string baseName = t->doc["base"].get<std::string>();
        // `resolving` holds the names whose bases are being loaded. If A rests on B and B on A,
        // the second visit to A finds its name here and fails, instead of recursing for ever.
        if (!resolving.insert(t->name).second) {
            if (error) *error = t->path + ": at /base: the template rests on itself";
            return nullptr;
        }
        // The base goes through this same function, so it arrives already merged with its own
        // base, and chains of several templates work.
        auto base = LoadTemplate(baseName, &err);
        // Removed whether or not the base loaded; otherwise a later attempt would be taken for a
        // cycle.
        resolving.erase(t->name);
        if (!base) {
            if (error) *error = t->path + ": at /base: " + err;
            return nullptr;
        }
        // A separate result, because t->doc is still an input to the merge. The base belongs to
        // the cache and stays unchanged.
        Json merged;
        if (!MergeOntoBase(base->doc, t->doc, merged, err)) {
            if (error) *error = t->path + ": " + err;
            return nullptr;
        }
        t->doc = std::move(merged);
    }
    cache.emplace(t->path, t);
    return t;
}

void FieldCodec<TemplateRef>::Read(TemplateRef& v, const Json& j, ReadContext& c) {
    if (j.is_null()) {
        v = {};
        return;
    }
    std::string name;
    if (j.is_string())
        name = j.get<std::string>();
    else if (j.is_object() && j.contains("template") && j["template"].is_string())
        name = j["template"].get<std::string>();
    else
        detail::Expected(c, "a template name", j);
    std::string err;
    auto data = LoadTemplate(name, &err);
    // Thrown before v is touched, so a failed read keeps the earlier reference.
    if (!data) throw FieldError{c.path, err};
    v.name = name;
    v.data = data;
}

Json FieldCodec<TemplateRef>::Write(const TemplateRef& v, WriteContext&) {
    // An empty reference becomes null, which Read turns back into an empty one. The {"template":
    // name} form is written back as the plain name.
    return v.name.empty() ? Json() : Json(v.name);
}

} // namespace fr
