#!/usr/bin/env bash
# The include direction between folders, as the README's layout table gives it. The engine layer
# stands alone: no file under src/platform/ (nor its tests and benchmarks) includes a header from
# outside it; each game folder includes only the folders below it. Lists every offending line and
# fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
bad=$(git grep -nE '^\s*#\s*include\s*"[^"]*/' -- src/platform tests/platform bench/platform |
      grep -vE '#\s*include\s*"platform/' || true)
if [[ -n $bad ]]; then
    echo "the engine layer includes game headers:"
    echo "$bad"
    status=1
fi

# folder: the game folders it may include besides itself and platform/
declare -A allowed=(
    [world]=""
    [progress]=""
    [vehicle]="world progress physics"
    [physics]="world vehicle"
    [stunts]="world vehicle physics"
    [camera]="world vehicle"
    [track]="world progress vehicle physics camera"
    [race]="world progress vehicle physics stunts camera track menus ads effects settings"
    [menus]="world progress vehicle physics stunts camera track race ads effects settings"
    [ads]="world progress vehicle physics stunts camera track race menus effects settings"
    [effects]="world progress vehicle physics stunts camera track race menus ads settings"
    [settings]="world progress vehicle physics stunts camera track race menus ads effects"
    [autopilot]="world progress vehicle physics stunts camera track race menus ads effects settings"
)
for folder in "${!allowed[@]}"; do
    [[ -d src/$folder ]] || continue
    pattern="platform|$folder"
    for other in ${allowed[$folder]}; do pattern+="|$other"; done
    bad=$(git grep -nE '^\s*#\s*include\s*"[a-z]+/' -- "src/$folder" |
          grep -vE "#\s*include\s*\"($pattern)/" || true)
    if [[ -n $bad ]]; then
        echo "src/$folder/ includes a folder above it:"
        echo "$bad"
        status=1
    fi
done
for folder in src/*/; do
    folder=$(basename "$folder")
    [[ $folder == platform || -v allowed[$folder] ]] && continue
    echo "src/$folder/ has no include rule here (add it, with the README's layout table)"
    status=1
done
((status == 0)) && echo "every folder includes only what the layout table allows"
exit $status
