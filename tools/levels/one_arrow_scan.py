#!/usr/bin/env python3
"""Tries hard to pass two- and three-arrow levels with one arrow, and prints what passes.

A denser search than `ropeshot solve`'s: one arrow aimed at five points along every rope of the
level (from near the hook to near what hangs on it), at launch speeds 11 to 22 units a second,
flat and lofted, released at 0.5, 1.7 and 2.9 s, each played in the game with `ropeshot sim`.
A level whose layout asks for more than one arrow should let none of them pass.

    tools/levels/one_arrow_scan.py --ropeshot build/ropeshot [--only 4 24] [--jobs 8]

Prints `Level<N>: <k> of <m> one-arrow tries pass` for every level, and exits 1 if any passes.
"""
import argparse
import json
import os
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_levels  # noqa: E402
import solve_levels  # noqa: E402

FRACTIONS = [0.1, 0.3, 0.5, 0.7, 0.85]
SPEEDS = [float(s) for s in range(11, 23)]
RELEASES = [0.5, 1.7, 2.9]


def candidates(doc):
    by_id = {o.get("id"): o for o in doc["objects"] if o.get("id")}
    out = []
    for rope in (o for o in doc["objects"] if o.get("template") == "templates/rope"):
        hx, hy = rope["position"]
        end = by_id[rope["components"][0]["boy"][1:]]["position"]
        for f in FRACTIONS:
            point = (hx + f * (end[0] - hx), hy + f * (end[1] - hy))
            for speed in SPEEDS:
                for lofted in (False, True):
                    v = solve_levels.launch_velocity(make_levels.BOW, point, speed, lofted)
                    if v:
                        out += [(t, v) for t in RELEASES]
    return out


def scan(ropeshot, n, jobs):
    with open(os.path.join(solve_levels.LEVELS, f"Level{n}.json")) as f:
        doc = json.load(f)
    tries = candidates(doc)

    def one(c):
        t, v = c
        return solve_levels.run(ropeshot, n, [solve_levels.shot_event(t, v)], t + 12.0).get("result") == "pass"

    with ThreadPoolExecutor(jobs) as ex:
        passed = sum(ex.map(one, tries))
    return passed, len(tries)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--ropeshot", default=os.path.join(solve_levels.ROOT, "build", "ropeshot"))
    ap.add_argument("--only", type=int, nargs="*")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = ap.parse_args()
    levels = args.only or [n for n in range(1, make_levels.MAX_LEVEL + 1) if make_levels.arrows_for(n) > 1]
    bad = 0
    for n in levels:
        passed, total = scan(args.ropeshot, n, args.jobs)
        print(f"Level{n}: {passed} of {total} one-arrow tries pass", flush=True)
        bad += passed > 0
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
