#!/usr/bin/env python3
"""Plays each level the thoughtless way and prints the levels that such play passes.

The thoughtless way: shoot every rope once, aimed a little below its hook, one after the
other in screen order (left to right, or right to left), 0.3 s or 1.5 s apart, the first
release at once (0.3 s) or after a fixed pause (1, 1.5, 2, 3 or 4 s). No sticks are tapped. A
level that any of these passes with its best score asks for no thought: it is filler, unless
it opens a chapter, where the one thing it teaches is the whole point.

    tools/levels/filler_scan.py --ropeshot build/ropeshot [--only 2 3] [--jobs 8]

Prints `Level<N>: filler (<k> of <m> thoughtless tries pass)` for each such level that is not
a chapter opener, and exits 1 if there is any.
"""
import argparse
import json
import os
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_levels  # noqa: E402
import solve_levels  # noqa: E402

FIRST = [0.3, 1.0, 1.5, 2.0, 3.0, 4.0]
GAPS = [0.3, 1.5]
BELOW_HOOK = 0.3
SPEEDS = [17.0, 15.0, 19.0, 13.0, 21.0]


def near_hook_shots(doc):
    """For each rope, in screen order from the left, a flat launch velocity through a point a
    little below its hook, towards what hangs on it."""
    by_id = {o.get("id"): o for o in doc["objects"] if o.get("id")}
    ropes = sorted((o for o in doc["objects"] if o.get("template") == "templates/rope"), key=lambda o: o["position"][0])
    shots = []
    for rope in ropes:
        hx, hy = rope["position"]
        ex, ey = by_id[rope["components"][0]["boy"][1:]]["position"]
        length = max(((ex - hx) ** 2 + (ey - hy) ** 2) ** 0.5, 1e-6)
        point = (hx + BELOW_HOOK * (ex - hx) / length, hy + BELOW_HOOK * (ey - hy) / length)
        v = next((v for v in (solve_levels.launch_velocity(make_levels.BOW, point, s) for s in SPEEDS) if v), None)
        if v:
            shots.append(v)
    return shots


def timelines(doc):
    shots = near_hook_shots(doc)
    orders = [shots] if len(shots) < 2 else [shots, shots[::-1]]
    gaps = GAPS if len(shots) > 1 else [0.0]
    for order in orders:
        for first in FIRST:
            for gap in gaps:
                yield [solve_levels.shot_event(first + k * gap, v) for k, v in enumerate(order)]


def passes_best(doc, end):
    return end.get("result") == "pass" and end.get("score") == 300 and end.get("shots", 99) <= doc["meta"]["arrows"]


def scan(ropeshot, n, jobs):
    with open(os.path.join(solve_levels.LEVELS, f"Level{n}.json")) as f:
        doc = json.load(f)
    tries = list(timelines(doc))

    def one(events):
        return passes_best(doc, solve_levels.run(ropeshot, n, events, events[-1]["t"] + 12.0))

    with ThreadPoolExecutor(jobs) as ex:
        passed = sum(ex.map(one, tries))
    return doc, passed, len(tries)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--ropeshot", default=os.path.join(solve_levels.ROOT, "build", "ropeshot"))
    ap.add_argument("--only", type=int, nargs="*")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    ap.add_argument("--all", action="store_true", help="print every level's count, openers too")
    args = ap.parse_args()
    bad = 0
    for n in args.only or range(1, make_levels.MAX_LEVEL + 1):
        doc, passed, total = scan(args.ropeshot, n, args.jobs)
        opener = doc["meta"].get("opener", False)
        if args.all or (passed and not opener):
            what = "opener" if opener else "filler" if passed else "needs thought"
            print(f"Level{n}: {what} ({passed} of {total} thoughtless tries pass)", flush=True)
        bad += bool(passed and not opener)
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
