// The store opening a damaged file: any bytes on disk give a working store, and the player's file
// is never destroyed (it is moved aside when it cannot be used).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/core/Log.h"
#include "platform/store/PrefStore.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path dir = fs::temp_directory_path() / ("fr_store_fuzz_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path db = dir / "progress.db";
    {
        std::ofstream out(db, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    {
        auto store = fr::OpenPrefStore(db.string());
        store->GetInt("TotalCash", 0);
        store->GetString("LEVEL_FAILED_REASON", "No Reason");
        if (!store->SetInt("TotalCash", 7)) std::abort(); // a fresh or repaired store takes writes
        if (store->GetInt("TotalCash", 0) != 7) std::abort();
    }
    size_t files = 0;
    uintmax_t bytes = 0;
    for (auto& f : fs::directory_iterator(dir)) {
        ++files;
        if (f.path().filename().string().find("damaged") != std::string::npos)
            bytes += fs::file_size(f.path());
    }
    (void)files;
    // whatever was there before is kept somewhere: as the store itself or under a "damaged" name
    if (size > 0 && bytes == 0) {
        auto reopened = fr::OpenPrefStore(db.string());
        if (reopened->GetInt("TotalCash", 0) != 7) std::abort();
    }
    fr::log::Clear();
    return 0;
}
