#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time, after replaying every
# saved regression case. Usage: scripts/fuzz.sh [seconds per target, default 20] [target ...]
# A long run: scripts/fuzz.sh 3600 fuzz_scene
# A crash found goes to fuzz/regressions/<target>/ with its fix; until the fix lands it waits in
# fuzz/pending/<target>/, which is not replayed: every crash, leak, timeout or out-of-memory input a
# run finds is copied there before the temporary folder goes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-20}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(fuzz_scene fuzz_input_script fuzz_cmdline fuzz_store)
build="$here/build-fuzz"
CC=clang CXX=clang++ cmake -S "$here/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  echo "== $t: regressions"
  if [[ -d "$here/fuzz/regressions/$name" ]] && compgen -G "$here/fuzz/regressions/$name/*" >/dev/null; then
    "$build/$t" "$here"/fuzz/regressions/"$name"/* >"$work/$t.regress.log" 2>&1 || { cat "$work/$t.regress.log"; status=1; }
  fi
  echo "== $t: ${secs}s"
  mkdir -p "$work/corpus-$name"
  cp -r "$here/fuzz/corpus/$name/." "$work/corpus-$name/"
  mkdir -p "$work/found-$name"
  if ! (cd "$work" && "$build/$t" -max_total_time="$secs" -print_final_stats=1 \
        -artifact_prefix="$work/found-$name/" "$work/corpus-$name" >"$work/$t.log" 2>&1); then
    tail -n 60 "$work/$t.log"
    status=1
  fi
  if compgen -G "$work/found-$name/*" >/dev/null; then
    mkdir -p "$here/fuzz/pending/$name"
    cp "$work/found-$name"/* "$here/fuzz/pending/$name/"
    echo "$t: kept in fuzz/pending/$name/:" "$(cd "$work/found-$name" && ls)"
    status=1
  else
    grep -E "^Done|stat::number_of_executed_units" "$work/$t.log" | head -n 2
  fi
done
exit $status
