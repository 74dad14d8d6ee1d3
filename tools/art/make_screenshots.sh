#!/bin/sh
# The README's screenshots, made with `ropeshot shot` (simulation, software renderer, no display):
#   tools/art/make_screenshots.sh [build/ropeshot]
# Level1's passed frame plays the level's own "solution" timeline; the aiming frame holds a drag
# from the bow; the failed frame shoots an arrow at the boy; the paused frame presses Escape; the
# cut frame is caught just after the solution's arrow goes through the rope; the map is caught
# mid-drag; the 4:3 frame shows the sky filling the bar above the view. One level of each chapter
# shows its look; the map and the chapter-complete card are shot for a player part-way through.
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

# A player part-way through the journey: levels 1 to 170 passed with stars of every kind, and
# one who has just passed a chapter's last level (for the chapter-complete card).
progress() {
    mkdir -p "$1"
    python3 - "$1/progress.sqlite" "$2" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)")
last = int(sys.argv[2])
rows = [("currentLevel", last)] + [("Score_Level%d" % n, (100, 300, 200, 300, 300)[n % 5]) for n in range(1, last + 1)]
db.executemany("INSERT OR REPLACE INTO prefs VALUES (?, ?)", rows)
db.commit()
PY
}
progress "$TMP/journey" 170
shot level_map_journey --scene LevelMap --data-dir "$TMP/journey" --at 1.5
progress "$TMP/chapter_end" 160
shot chapter_complete --scene ChapterComplete --data-dir "$TMP/chapter_end" --at 1.0
# One level of each chapter, in the chapter's look.
for level in 14 50 90 121 161 215 241; do
    if [ -f "content/levels/Level$level.json" ]; then
        shot "chapter_level$level" --scene "Level$level" --at 0.5
    fi
done
# The level editor on a copy of Level 90 (the level buttons to 90, Copy level), a gunman chosen:
# the pieces, the tools, his path and the frame of the player's view.
if [ -f content/levels/Level90.json ]; then
    printf '{"events": [{"click": "CopyOn10", "t": 0.1}, {"click": "CopyOn10", "t": 0.2}, {"click": "CopyOn10", "t": 0.3}, {"click": "CopyOn10", "t": 0.4}, {"click": "CopyOn10", "t": 0.5}, {"click": "CopyOn10", "t": 0.6}, {"click": "CopyOn10", "t": 0.7}, {"click": "CopyOn10", "t": 0.8}, {"click": "CopyNext", "t": 0.9}, {"click": "CopyNext", "t": 1.0}, {"click": "CopyNext", "t": 1.1}, {"click": "CopyNext", "t": 1.2}, {"click": "CopyNext", "t": 1.3}, {"click": "CopyNext", "t": 1.4}, {"click": "CopyNext", "t": 1.5}, {"click": "CopyNext", "t": 1.6}, {"click": "CopyNext", "t": 1.7}, {"click": "CopyButton", "t": 1.8}, {"pointer": "down", "pos": [930, 420], "t": 2.5}, {"pointer": "up", "pos": [930, 420], "t": 2.6}]}\n' >"$TMP/editor.json"
    shot editor --scene Editor --input "$TMP/editor.json" --at 3.0
fi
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
