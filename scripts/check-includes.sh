#!/usr/bin/env bash
# The engine layer stands alone: no file under src/platform/ (nor its tests and benchmarks) includes
# a header from outside it. Lists every offending line and fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=$(git grep -nE '^\s*#\s*include\s*"[^"]*/' -- src/platform tests/platform bench/platform |
      grep -vE '#\s*include\s*"platform/' || true)
if [[ -n $bad ]]; then
    echo "the engine layer includes game headers:"
    echo "$bad"
    exit 1
fi
echo "the engine layer includes nothing outside src/platform/"
