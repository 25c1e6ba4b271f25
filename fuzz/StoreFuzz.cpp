// The store opening any bytes on disk: a file of ours, damaged or not, gives a working store (a
// damaged one is moved aside byte for byte); a file that is not ours is refused and left exactly as
// it was. The player's file is never destroyed either way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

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
    bool writable = false;
    {
        auto store = fr::OpenPrefStore(db.string());
        store->GetInt("TotalCash", 0);
        store->GetString("LEVEL_FAILED_REASON", "No Reason");
        writable = store->Writable();
        if (writable && !store->SetInt("TotalCash", 7))
            std::abort(); // a fresh or repaired store takes writes
    }
    if (!writable) { // refused: not a store of ours, and left byte for byte
        std::ifstream in(db, std::ios::binary);
        const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (kept.size() != size || (size > 0 && std::memcmp(kept.data(), data, size) != 0)) std::abort();
        for (auto& f : fs::directory_iterator(dir))
            if (f.path().filename().string().find("damaged") != std::string::npos) std::abort();
        fr::log::Clear();
        return 0;
    }
    // Whatever was there before is kept: as the store itself, or byte for byte under a "damaged" name.
    std::vector<fs::path> aside;
    for (auto& f : fs::directory_iterator(dir)) {
        if (f.path().filename().string().find("damaged") != std::string::npos) aside.push_back(f.path());
    }
    if (aside.size() > 1) std::abort(); // the input had no journal, so there is none to move along
    if (aside.size() == 1) {
        std::ifstream in(aside[0], std::ios::binary);
        const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (kept.size() != size || (size > 0 && std::memcmp(kept.data(), data, size) != 0)) std::abort();
    }
    if (fr::OpenPrefStore(db.string())->GetInt("TotalCash", 0) != 7) std::abort(); // the write that returned
    fr::log::Clear();
    return 0;
}
