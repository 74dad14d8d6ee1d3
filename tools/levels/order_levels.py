#!/usr/bin/env python3
"""Orders the one-arrow levels of each redesigned chapter by measured difficulty, easiest first.

A chapter's opener stays first, and its levels of two or three arrows stay where the game's
rules put them; the other levels swap places so that, read in order, they get harder. The
figure is `ropeshot rate`'s difficulty (random shots per arrow through the game, with a fixed
seed); the ratings file holds one line a level as that command prints it:

    for n in $(seq 1 160); do build/ropeshot rate --level $n --samples 200 --seed 1 | head -1; done > ratings.jsonl
    tools/levels/order_levels.py --ratings ratings.jsonl
    tools/levels/make_levels.py        # writes each level to its new place, solution and all

Writes tools/levels/order.json ({file number: slot}, only the levels that moved).
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_levels as M  # noqa: E402


def meta_of(n):
    with open(os.path.join(M.LEVELS, f"Level{n}.json")) as f:
        return json.load(f)["meta"]


def movable(n):
    return M.arrows_for(n) == 1 and n not in M.OPENERS and not M.kept(n)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--ratings", required=True, help="JSON lines from ropeshot rate")
    args = ap.parse_args()
    difficulty = {}
    with open(args.ratings) as f:
        for line in f:
            if line.startswith("{"):
                r = json.loads(line)
                difficulty[r["level"]] = r["difficulty"]
    slot_of = {}
    for first in range(1, M.MAX_LEVEL + 1, M.CHAPTER):
        places = [n for n in range(first, first + M.CHAPTER) if movable(n)]
        missing = [n for n in places if n not in difficulty]
        if missing:
            raise SystemExit(f"no rating for Level{missing[0]}")
        # The file now at each place holds slot M.slot_of(n). Easiest first, ties by place,
        # but a level comes only after the level that brings its idea: an idea is shown
        # alone, or in its first form, before anything built on it.
        idea = {n: meta_of(n)["idea"] for n in range(first, first + M.CHAPTER) if not M.kept(n)}
        arrival = {n for n in places if M.ARRIVE.get(M.slot_of(n)) == idea[n]}
        shown = {i for m, i in M.ARRIVE.items() if m < first}
        left = list(places)
        placed = {n: idea[n] for n in idea if not movable(n)}  # place: the idea played there
        for place in places:
            shown |= {idea[n] for n in range(first, place) if n in idea and not movable(n)}
            # An idea whose arrival level was rolled into another idea is shown first
            # wherever it comes: with nothing else ready, anything left may come next.
            ready = [n for n in left if idea[n] in shown or n in arrival] or list(left)
            # Not the idea of either level just before, if another is ready: levels of one
            # idea rate alike and would otherwise come in a row.
            recent = {placed.get(place - 1), placed.get(place - 2)}
            fresh = [n for n in ready if idea[n] not in recent] or ready
            pick = min(fresh, key=lambda n: (difficulty[n], n))
            left.remove(pick)
            shown.add(idea[pick])
            placed[place] = idea[pick]
            slot_of[place] = M.slot_of(pick)
    moved = {str(f): s for f, s in sorted(slot_of.items()) if f != s}
    with open(M.ORDER_FILE, "w") as f:
        json.dump(moved, f, indent=0)
        f.write("\n")
    print(f"{len(moved)} levels change places")


if __name__ == "__main__":
    main()
