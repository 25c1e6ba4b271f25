#pragma once
// Storage behind PrefStore: a SQLite file on desktop, memory for tests; a phone backend drops in here.
#include "platform/store/PrefStore.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace fr {

struct PrefWrite {
    std::string_view key;
    const PrefValue* value = nullptr;
};

class PrefBackend {
  public:
    virtual ~PrefBackend() = default;
    /// Stores every entry in one transaction that is durable when this returns true. On false nothing
    /// of the batch is stored and the backend has logged why.
    virtual bool Write(std::span<const PrefWrite> batch) = 0;
};

/// Keeps nothing beyond the store's own memory; every write succeeds.
std::unique_ptr<PrefBackend> MakeMemoryBackend();

/// What opening a SQLite store produced: the backend (null when the file cannot be written) and the
/// entries it held.
struct SqliteOpenResult {
    std::unique_ptr<PrefBackend> backend;
    std::unordered_map<std::string, PrefValue> entries;
};
/// Opens or creates the SQLite store at `path` (its folder must exist). A damaged file is moved aside
/// and replaced by a fresh store (one warning); an unwritable one gives a null backend (one error).
SqliteOpenResult OpenSqliteStore(const std::string& path);

} // namespace fr
