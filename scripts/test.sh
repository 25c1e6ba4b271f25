#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
"$here/scripts/setup.sh" build
echo "== format check"
git ls-files '*.h' '*.cpp' | xargs -r clang-format --dry-run --Werror
echo "== tests"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600
