#!/bin/sh
# The README's screenshots, made with `ropeshot shot` (simulation, software renderer, no display):
#   tools/art/make_screenshots.sh [build/ropeshot]
# Level1's passed frame plays the level's own "solution" timeline; the aiming frame holds a drag
# from the bow; the failed frame shoots an arrow at the boy.
set -eu
cd "$(dirname "$0")/../.."
BIN=${1:-build/ropeshot}
OUT=docs/screenshots
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
mkdir -p "$OUT"

shot() {
    name=$1
    shift
    "$BIN" shot --size 1280x720 --out "$OUT/$name.png" "$@"
    echo "$OUT/$name.png"
}

shot loading --scene Startup --at 0.3
shot main_menu --scene MainMenu --at 1.5
shot level_map --scene LevelMap --at 1.5
if [ -f content/levels/Level1.json ]; then
    shot level1_start --scene Level1 --at 0.5
    # Pulling away from the bow (pressed at 1 s, let go at 3 s), caught mid-drag: the preview
    # dots are out.
    printf '{"events": [{"t": 3.0, "shot": [-8.6, -4.3], "hold": 2.0}]}\n' >"$TMP/aim.json"
    shot level1_aiming --scene Level1 --input "$TMP/aim.json" --at 2.6
    python3 - "$TMP/solution.json" <<'PY'
import json, sys
level = json.load(open("content/levels/Level1.json"))
json.dump(level["solution"], open(sys.argv[1], "w"))
PY
    end=$("$BIN" sim --scene Level1 --input "$TMP/solution.json" --seconds 30 --trace - |
        python3 -c 'import json,sys
t = [json.loads(l)["t"] for l in sys.stdin if json.loads(l).get("type") == "dialog_shown"]
print(t[0] + 1.5 if t else 30)')
    shot level1_passed --scene Level1 --input "$TMP/solution.json" --at "$end"
    if [ -f tools/art/level1_fail.json ]; then
        shot level1_failed --scene Level1 --input tools/art/level1_fail.json --at 5
    fi
fi
