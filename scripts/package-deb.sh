#!/usr/bin/env bash
# Builds the Debian package and checks it: dpkg-deb --info and lintian.
# Usage: scripts/package-deb.sh [build-dir]   (default build-deb; the package is left in it)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-deb}
# Debian keeps games in /usr/games; the game finds its data from there too (../share/fuelrush).
"$here/scripts/setup.sh" "$build" -DFR_BUILD_TESTS=OFF -DFR_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games
cd "$here/$build"
rm -f fuelrush_*.deb
cpack -G DEB >/dev/null
deb=$(ls fuelrush_*.deb)
echo "== $deb"
dpkg-deb --info "$deb"
if command -v lintian >/dev/null; then
    echo "== lintian"
    # Warnings we accept are explained in README.md (Packaging).
    lintian --tag-display-limit 0 "$deb" || true
fi
echo "$here/$build/$deb"
