#!/usr/bin/env bash
# The long soak: the autopilot drives the proving ground with random pedal, steering, boost and
# frame-time spikes; every physics step is checked and object counts and memory are compared.
# Usage: scripts/soak.sh [seconds, default 3600] [seed, default 1] [restart interval in seconds]
# (report: build/soak-report.json). With an interval (scripts/soak.sh 3600 1 60) the scene is also
# restarted that often, and the counts after each restart must match those after the first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-3600}
seed=${2:-1}
restarts=()
if [ -n "${3:-}" ]; then restarts=(--soak-restarts "$3"); fi
"$here/scripts/setup.sh" build
"$here/build/fuelrush" --headless --scene ProvingGround --autopilot --soak "${restarts[@]}" --seconds "$secs" \
  --seed "$seed" --report "$here/build/soak-report.json"
