#!/usr/bin/env bash
# Sets up and starts the game. Extra arguments go to the game.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" build
exec "$here/build/fuelrush" "$@"
