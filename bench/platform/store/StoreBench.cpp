// Preference store costs: reads come from memory every physics step, writes sync to disk.
#include "platform/store/PrefStore.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string ScratchFolder() {
    // mkdtemp overwrites the six X's in place, so the template must be a writable string, and that
    // same string then holds the folder's real name. If the folder can't be made, the result is an
    // empty string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "fr-store-bench-XXXXXX").string();
    return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}

void BM_StoreReadInt(benchmark::State& state) {
    const std::string folder = ScratchFolder();
    auto store = fr::OpenPrefStore(folder + "/progress.db");
    const char* keys[] = {"TotalExp", "TotalCash", "RepairPickUp", "BoostRemaining", "GemPickUp",    "Sound",
                          "vIndex1",  "vIndex2",   "vIndex3",      "vIndex4",        "LevelCounter0"};
    // All eleven keys are stored, but the timed loop's i % 5 reads only the first five, TotalExp
    // to GemPickUp, so each read finds a stored int.
    for (int i = 0; i < 11; ++i) store->SetInt(keys[i], i);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->GetInt(keys[i % 5], 0));
        ++i;
    }
    // Lets go of the store before its folder is deleted from under it.
    store.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StoreReadInt);

void BM_StoreReadAbsentInt(benchmark::State& state) {
    auto store = fr::OpenPrefStore(fr::kMemoryStorePath);
    // Nothing is ever set in this store, so each read takes the path that falls back to the
    // default.
    for (auto _ : state) benchmark::DoNotOptimize(store->GetInt("LevelCounter2", 0));
}
BENCHMARK(BM_StoreReadAbsentInt);

void BM_StoreDurableWrite(benchmark::State& state) {
    const std::string folder = ScratchFolder();
    auto store = fr::OpenPrefStore(folder + "/progress.db");
    int v = 0;
    // Counting up gives 1, 2, 3 and so on, so no write repeats the value already stored.
    for (auto _ : state) benchmark::DoNotOptimize(store->SetInt("TotalCash", ++v));
    store.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StoreDurableWrite)->Unit(benchmark::kMicrosecond);

void BM_StoreUnchangedWrite(benchmark::State& state) {
    const std::string folder = ScratchFolder();
    auto store = fr::OpenPrefStore(folder + "/progress.db");
    // Stored once before timing, so even the first timed write finds 100 already there.
    store->SetInt("TotalExp", 100);
    for (auto _ : state) benchmark::DoNotOptimize(store->SetInt("TotalExp", 100));
    store.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StoreUnchangedWrite);

// Start-up cost of the open-time checks (header, schema, integrity, row checksums, rolled-back write):
// a store of range(0) keys, ten of them long strings, opened and closed.
void BM_StoreOpen(benchmark::State& state) {
    const std::string folder = ScratchFolder();
    const std::string path = folder + "/progress.db";
    {
        // The inner scope ends this store's life before the timed loop opens the same path.
        auto store = fr::OpenPrefStore(path);
        for (int i = 0; i < state.range(0); ++i) {
            const std::string key = "LevelCounter" + std::to_string(i);
            // With 20 keys the step is 2, so 0, 2 to 18 are strings; with 1000 it is 100. An Arg
            // below 10 would make the step zero and divide by it.
            if (i % (state.range(0) / 10) == 0) {
                store->SetString(key, std::string(2000, 'x'));
            } else {
                store->SetInt(key, i);
            }
        }
    }
    for (auto _ : state) {
        auto store = fr::OpenPrefStore(path);
        // Key 1 is an int for both Args, since 1 % 2 and 1 % 100 are not zero.
        benchmark::DoNotOptimize(store->GetInt("LevelCounter1", 0));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StoreOpen)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
