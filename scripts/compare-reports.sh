#!/usr/bin/env bash
# Rebuilds the game and runs the proving ground headless for every vehicle and a few seeds, then
# compares each report byte for byte with the one recorded before a change.
#
#   scripts/compare-reports.sh record [DIR]    # write the reference reports (default build/reports-ref)
#   scripts/compare-reports.sh [DIR]           # rebuild, run again, compare with DIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
mode=compare
if [[ ${1:-} == record ]]; then
    mode=record
    shift
fi
ref=${1:-build/reports-ref}
out=$ref
[[ $mode == compare ]] && out=build/reports-now

cmake --build build -j6 --target fuelrush >/dev/null
rm -rf "$out"
mkdir -p "$out"

watch=(--watch '#Player:Transform.position' --watch '#Player:Transform.rotation'
       --watch '#Player:Autopilot.speed' --watch '#Player:Autopilot.laps' --watch '#Player:StuntDetect.score'
       --watch 'Coupe AI:Transform.position' --watch 'Pickup AI:Transform.position'
       --watch 'Hatchback AI:Transform.position' --watch @steps --trace 0.5)
run() {
    local name=$1
    shift
    build/fuelrush --headless --store :memory: "$@" "${watch[@]}" --report "$out/$name.json" \
        >/dev/null 2>&1 || echo "exit $? ($name)" >"$out/$name.status"
}
for vehicle in 0 1 2 3 4; do
    for seed in 1 7; do
        run "proving-v$vehicle-s$seed" --scene ProvingGround --autopilot --seconds 60 --seed "$seed" \
            --set "VehicleIndex=$vehicle"
    done
done
run proving-fps50 --scene ProvingGround --autopilot --seconds 60 --fps 50 --set VehicleIndex=1
run proving-soak --scene ProvingGround --autopilot --soak --seconds 30 --seed 5
# resident memory differs from run to run; the rest of the soak's verdict does not
sed -i -E 's/"(peakRssKb|rssKb)": [0-9]+/"\1": 0/' "$out/proving-soak.json"
run sandbox --scene-file assets/scenes/PhysicsSandbox.json --seconds 10

[[ $mode == record ]] && { echo "recorded $(ls "$out" | wc -l) reports in $out"; exit 0; }
status=0
for f in "$ref"/*; do
    n=$(basename "$f")
    if ! cmp -s "$f" "$out/$n"; then
        echo "DIFFERS: $n"
        status=1
    fi
done
for f in "$out"/*; do
    [[ -e $ref/$(basename "$f") ]] || { echo "NEW: $(basename "$f")"; status=1; }
done
[[ $status == 0 ]] && echo "all $(ls "$ref" | wc -l) reports identical"
exit $status
