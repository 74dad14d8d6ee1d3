#!/bin/sh
# The README's screenshots, made with `ropeshot shot` (simulation, software renderer, no display):
#   tools/art/make_screenshots.sh [build/ropeshot]
# Level1's passed frame plays the level's own "solution" timeline; the aiming frame holds a drag
# from the bow; the failed frame shoots an arrow at the boy; the paused frame presses Escape; the
# cut frame is caught just after the solution's arrow goes through the rope; the map is caught
# mid-drag; the 4:3 frame shows the sky filling the bar above the view.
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
printf '{"events": [{"t": 0.3, "pointer": "down", "pos": [960, 400]}, {"t": 0.4, "pointer": "move", "pos": [960, 470]}, {"t": 0.5, "pointer": "move", "pos": [960, 530]}]}\n' >"$TMP/drag.json"
shot level_map_scrolling --scene LevelMap --input "$TMP/drag.json" --at 0.6
if [ -f content/levels/Level1.json ]; then
    shot level1_start --scene Level1 --at 0.5
    printf '{"events": [{"t": 0.5, "key": "Escape"}]}\n' >"$TMP/pause.json"
    shot level1_paused --scene Level1 --input "$TMP/pause.json" --at 1.0
    "$BIN" shot --size 1024x768 --out "$OUT/level1_4x3.png" --scene Level1 --at 0.5
    echo "$OUT/level1_4x3.png"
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
    cut=$("$BIN" sim --scene Level1 --input "$TMP/solution.json" --seconds 30 --trace - |
        python3 -c 'import json,sys
t = [json.loads(l)["t"] for l in sys.stdin if json.loads(l).get("type") == "rope_cut"]
print(round(t[0] + 0.1, 3) if t else 30)')
    shot level1_cut --scene Level1 --input "$TMP/solution.json" --at "$cut"
    if [ -f tools/art/level1_fail.json ]; then
        shot level1_failed --scene Level1 --input tools/art/level1_fail.json --at 5
    fi
fi
