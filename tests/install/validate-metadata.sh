#!/usr/bin/env bash
# The desktop entry (as configured for the install) and the AppStream metadata pass their validators.
# Usage: validate-metadata.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
desktop-file-validate "$build/fuelrush.desktop"
appstreamcli validate --no-net --pedantic "$src/packaging/linux/org.fuelrush.fuelrush.metainfo.xml"
