#!/usr/bin/env bash
# The long soak: the autopilot drives the proving ground with random pedal, steering, boost and
# frame-time spikes; every physics step is checked and object counts and memory are compared.
# Usage: scripts/soak.sh [seconds, default 3600] [seed, default 1]   (report: build/soak-report.json)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-3600}
seed=${2:-1}
"$here/scripts/setup.sh" build
"$here/build/fuelrush" --headless --scene ProvingGround --autopilot --soak --seconds "$secs" --seed "$seed" \
  --report "$here/build/soak-report.json"
