#!/usr/bin/env bash
# Sets up, builds and runs every test: the include check of the engine layer, the normal build, the
# engine layer built and tested alone, the sanitizer build (address and undefined behaviour), and a
# short bounded run of each fuzz target.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
jobs=$(nproc)
# The software GL driver starts a drawing thread per core in every test that draws, and the tests
# run one per core: two each are plenty. With one per core on a many-core machine, the leak
# checker's own thread walk at exit crashed in a drawing test (its scan of the driver's dynamic
# thread storage reads a bad range).
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

"$here/scripts/setup.sh" build

echo "== format check"
git ls-files '*.h' '*.cpp' | xargs -r clang-format --dry-run --Werror

echo "== the engine layer includes nothing of the game"
"$here/scripts/check-includes.sh"

echo "== tests"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 900

echo "== the engine layer built and tested alone (no game folder)"
# Unoptimised, with assertions on: the normal build already tests this code optimised, and this
# compiles in two thirds of the time.
"$here/scripts/setup.sh" build-engine -DFR_ENGINE_ONLY=ON -DFR_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0
ctest --test-dir build-engine --output-on-failure -j"$jobs" --timeout 900

echo "== tests under the address and undefined-behaviour sanitizers"
# -O1 with line tables only: the sanitizers' reports keep file and line, and the build takes half
# the time of -O2 -g.
"$here/scripts/setup.sh" build-asan -DFR_SANITIZE=ON -DFR_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
# The leak checker leaves thread storage out of its scan (use_tls=0). At exit it walks every live
# thread's storage, the graphics driver's drawing threads included, and that walk itself crashed
# ("Tracer caught signal 11") on a CI machine even with two drawing threads. None of our code keeps
# memory in thread storage past its thread's end (the main thread's is freed before the check).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions="$here/scripts/lsan.supp":print_suppressions=0:use_tls=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 1800

echo "== fuzzing, ${FR_FUZZ_SECONDS:-20} s a target"
"$here/scripts/fuzz.sh" "${FR_FUZZ_SECONDS:-20}"
