#include "platform/store/PrefStore.h"

#include "platform/core/Log.h"
#include "platform/store/PrefBackend.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace fr {

namespace {

constexpr int kSpareEntries = 32;      ///< new keys a store can take without allocating
constexpr size_t kSpareKeyLength = 32; ///< characters a spare entry's key holds without growing

bool IsAbsolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

class MemoryBackend final : public PrefBackend {
  public:
    bool Write(std::span<const PrefWrite>) override { return true; }
};

std::unique_ptr<PrefStore>& Current() {
    (void)log::Lines(); // the log must outlive the store: its destructor may still report unsaved values
    static std::unique_ptr<PrefStore> store;
    return store;
}

} // namespace

std::unique_ptr<PrefBackend> MakeMemoryBackend() { return std::make_unique<MemoryBackend>(); }

std::string PrefStorePathFrom(std::string_view xdgDataHome, std::string_view home) {
    // Relative XDG values are invalid by the base-directory rules and must be ignored.
    std::string base;
    if (IsAbsolute(xdgDataHome)) {
        base = std::string(xdgDataHome);
    } else if (IsAbsolute(home)) {
        base = std::string(home);
        if (base.back() != '/') base += '/';
        base += ".local/share";
    } else {
        return {};
    }
    if (base.back() != '/') base += '/';
    return base + "fuelrush/progress.db";
}

std::string DefaultPrefStorePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string path = PrefStorePathFrom(xdg ? xdg : "", home ? home : "");
    if (path.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) path = PrefStorePathFrom("", pw->pw_dir);
    }
    return path;
}

PrefStore::PrefStore(std::unique_ptr<PrefBackend> backend, std::unordered_map<std::string, PrefValue> entries,
                     std::string where)
    : backend_(std::move(backend)), writable_(backend_ != nullptr), where_(std::move(where)) {
    entries_.reserve(entries.size() + kSpareEntries);
    batch_.reserve(8);
    for (auto& [k, v] : entries) entries_.emplace(k, Entry{std::move(v), true});
    // A new player's first race writes its first cash, gems and experience from inside the physics
    // steps: those entries come from here.
    spare_.reserve(kSpareEntries);
    for (int i = 0; i < kSpareEntries; ++i) {
        std::string key;
        key.reserve(kSpareKeyLength);
        key.append(std::to_string(i));
        spare_.emplace(std::move(key), Entry{});
    }
}

PrefStore::~PrefStore() {
    if (unsaved_ > 0)
        LogError("store",
                 std::to_string(unsaved_) + " value(s) of this session were never saved to " + where_);
}

std::string PrefStore::GetString(std::string_view key, std::string_view def) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::string(def);
    const std::string* v = std::get_if<std::string>(&it->second.value);
    return v ? *v : std::string(def);
}

// An unchanged value that is already durable is not written again: the race rewrites clamped
// experience every physics step. Memory takes a changed value whatever storage does: the session
// plays on with what the player earned, and Unsaved() tells the report which values did not reach
// storage. A string key keeps its buffer, so a changed value of the same length allocates nothing.
bool PrefStore::SetInt(std::string_view key, int value) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        it = Add(key, value);
    } else {
        const int* v = std::get_if<int>(&it->second.value);
        if (v && *v == value && it->second.saved) return true;
        it->second.value = value;
    }
    return Write(it);
}

bool PrefStore::SetString(std::string_view key, std::string_view value) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        it = Add(key, std::string(value));
    } else if (std::string* s = std::get_if<std::string>(&it->second.value)) {
        if (*s == value && it->second.saved) return true;
        s->assign(value);
    } else {
        it->second.value = std::string(value);
    }
    return Write(it);
}

PrefStore::Entries::iterator PrefStore::Add(std::string_view key, PrefValue value) {
    if (spare_.empty()) return entries_.emplace(std::string(key), Entry{std::move(value), true}).first;
    auto node = spare_.extract(spare_.begin());
    node.key().assign(key);
    node.mapped() = Entry{std::move(value), true};
    return entries_.insert(std::move(node)).position;
}

bool PrefStore::Write(Entries::iterator changed) {
    if (changed->second.saved) ++unsaved_;
    changed->second.saved = false;
    if (!backend_) return false;

    // Earlier failed values go along, so storage catches up as soon as it accepts writes again.
    batch_.clear();
    batch_.reserve(unsaved_);
    batch_.push_back({changed->first, &changed->second.value});
    if (unsaved_ > 1) {
        for (const auto& [k, e] : entries_) {
            if (!e.saved && &e != &changed->second) batch_.push_back({k, &e.value});
        }
    }
    const bool ok = backend_->Write(batch_);
    batch_.clear();
    if (ok) {
        for (auto& [k, e] : entries_) e.saved = true;
        unsaved_ = 0;
    }
    writable_ = ok;
    return ok;
}

std::vector<std::pair<std::string, PrefValue>> PrefStore::All() const {
    std::vector<std::pair<std::string, PrefValue>> out;
    out.reserve(entries_.size());
    for (const auto& [k, e] : entries_) out.emplace_back(k, e.value);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

std::vector<std::string> PrefStore::Unsaved() const {
    std::vector<std::string> out;
    for (const auto& [k, e] : entries_) {
        if (!e.saved) out.push_back(k);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::unique_ptr<PrefStore> OpenPrefStore(std::string_view path) {
    if (path == kMemoryStorePath) {
        return std::make_unique<PrefStore>(MakeMemoryBackend(), std::unordered_map<std::string, PrefValue>{},
                                           std::string(kMemoryStorePath));
    }
    std::string file = path.empty() ? DefaultPrefStorePath() : std::string(path);
    if (file.empty()) {
        LogError("store",
                 "no home folder to keep progress in (HOME unset); this session's progress will not be "
                 "saved");
        return std::make_unique<PrefStore>(nullptr, std::unordered_map<std::string, PrefValue>{},
                                           "(nowhere: no home folder)");
    }
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) {
            LogError("store", "cannot create folder " + parent.string() + " for the progress store: " +
                                  ec.message() + "; this session's progress will not be saved");
            return std::make_unique<PrefStore>(nullptr, std::unordered_map<std::string, PrefValue>{}, file);
        }
    }
    SqliteOpenResult r = OpenSqliteStore(file);
    return std::make_unique<PrefStore>(std::move(r.backend), std::move(r.entries), file);
}

PrefStore& Prefs() {
    auto& store = Current();
    if (!store) store = OpenPrefStore(kMemoryStorePath);
    return *store;
}

std::unique_ptr<PrefStore> SetPrefs(std::unique_ptr<PrefStore> store) {
    std::unique_ptr<PrefStore> previous = std::move(Current());
    Current() = std::move(store);
    return previous;
}

} // namespace fr
