#!/usr/bin/env bash
# Installs the game into a temporary prefix and runs the installed binary headless from another
# folder; then runs a copy of the game taken out of its build folder. Both must find their data,
# drive the proving ground and write a clean report; no source path may be compiled in.
# Usage: install-test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "install test: $*" >&2; exit 1; }

check_report() { # report file, what ran
    python3 - "$1" "$2" <<'PY'
import json, sys
path, what = sys.argv[1], sys.argv[2]
r = json.load(open(path))
problems = []
if r.get("scene") != "ProvingGround": problems.append(f"scene is {r.get('scene')!r}")
if r.get("errors"): problems.append(f"errors: {r['errors']}")
if not r.get("steps"): problems.append("no physics steps ran")
if problems:
    sys.exit(f"{what}: " + "; ".join(problems))
PY
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install failed"
for f in bin/fuelrush share/fuelrush/settings/build.json share/applications/fuelrush.desktop \
         share/metainfo/org.fuelrush.fuelrush.metainfo.xml share/icons/hicolor/256x256/apps/fuelrush.png \
         share/man/man6/fuelrush.6.gz; do
    [[ -e "$work/prefix/$f" ]] || fail "the install has no $f"
done

if strings "$work/prefix/bin/fuelrush" | grep -qF "$src"; then
    fail "the installed binary names the source folder $src"
fi

version=$("$work/prefix/bin/fuelrush" --version)
grep -qE '^fuelrush [0-9]+\.[0-9]+\.[0-9]+ \(commit [^)]+\)$' <<<"$version" || fail "--version printed '$version'"

mkdir -p "$work/elsewhere"
(cd "$work/elsewhere" && env -u FUELRUSH_ASSETS -u FUELRUSH_DATA "$work/prefix/bin/fuelrush" --headless \
    --scene ProvingGround --autopilot --seconds 3 --report "$work/installed.json") \
    || fail "the installed game exited with $?"
check_report "$work/installed.json" "installed game"

# The game out of its build folder: its data beside it, the build folder out of reach.
mkdir -p "$work/moved"
cp "$build/fuelrush" "$work/moved/fuelrush"
cp -rL "$build/assets" "$work/moved/assets"
(cd "$work/elsewhere" && env -u FUELRUSH_ASSETS -u FUELRUSH_DATA "$work/moved/fuelrush" --headless \
    --scene ProvingGround --autopilot --seconds 3 --report "$work/moved.json") \
    || fail "the moved game exited with $?"
check_report "$work/moved.json" "moved game"

# Data named by FUELRUSH_DATA when nothing beside the binary holds it; a clear message when none does.
mkdir -p "$work/bare"
cp "$build/fuelrush" "$work/bare/fuelrush"
(cd "$work/elsewhere" && env -u FUELRUSH_ASSETS FUELRUSH_DATA="$work/moved/assets" "$work/bare/fuelrush" \
    --headless --scene ProvingGround --seconds 1 --report "$work/data.json") \
    || fail "the game with FUELRUSH_DATA exited with $?"
check_report "$work/data.json" "game with FUELRUSH_DATA"
set +e
msg=$(cd "$work/elsewhere" && env -u FUELRUSH_ASSETS -u FUELRUSH_DATA "$work/bare/fuelrush" --headless --seconds 1 2>&1)
status=$?
set -e
[[ $status -ne 0 ]] || fail "the game without data exited with 0"
grep -qF "$work/bare/assets" <<<"$msg" || fail "the message without data does not say where it looked: $msg"
echo "install test: installed, moved and FUELRUSH_DATA runs all found their data"
