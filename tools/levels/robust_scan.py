#!/usr/bin/env python3
"""Replays each level's stored solution the way a person would repeat it, slightly off.

Every release (a shot, or a tap on a stick) is moved alone by 1, 2 and 3 frames earlier and
later, every shot's pull point is moved alone by 0.1 world units in eight directions and with its
release 3 frames early or late, all releases together are moved 3 frames earlier and 3 later,
and all pull points together in the eight directions. A solution is one a person can
repeat when every such variant still passes the level with its best score.

    tools/levels/robust_scan.py --ropeshot build/ropeshot [--only 11 280] [--jobs 8]

Prints `Level<N>: fragile (<k> of <m> variants fail: ...)` for each level whose solution does
not hold, and exits 1 if there is any.
"""
import argparse
import copy
import json
import math
import os
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_levels  # noqa: E402
import solve_levels  # noqa: E402

FRAME = 1.0 / 60.0
FRAMES = [-3, -2, -1, 1, 2, 3]
NUDGE = 0.1
DIRECTIONS = [(math.cos(k * math.pi / 4), math.sin(k * math.pi / 4)) for k in range(8)]


def releases(events):
    """The releases of a timeline: each shot, and each tap as its press and release together.
    Returns lists of event indices that move together."""
    out, k = [], 0
    while k < len(events):
        e = events[k]
        if e.get("pointer") == "down" and k + 1 < len(events) and events[k + 1].get("pointer") == "up":
            out.append([k, k + 1])
            k += 2
            continue
        if "shot" in e:
            out.append([k])
        k += 1
    return out


def shifted(events, idx, dt):
    ev = copy.deepcopy(events)
    for k in idx:
        ev[k]["t"] = round(max(ev[k]["t"] + dt, 0.0), 4)
    return sorted(ev, key=lambda e: e["t"])


def variants(events):
    """(label, timeline) pairs: each release moved alone, each pull point moved alone and with
    its release moved by the largest step, and all releases and all pulls moved together."""
    groups = releases(events)
    for g, idx in enumerate(groups):
        for f in FRAMES:
            yield f"release {g + 1} {f:+d} frames", shifted(events, idx, f * FRAME)
        if "shot" in events[idx[0]]:
            for d, (ux, uy) in enumerate(DIRECTIONS):
                ev = copy.deepcopy(events)
                x, y = ev[idx[0]]["shot"]
                ev[idx[0]]["shot"] = [round(x + NUDGE * ux, 4), round(y + NUDGE * uy, 4)]
                yield f"pull {g + 1} moved {45 * d} deg", ev
        if "shot" in events[idx[0]]:
            # Late or early and off the mark at once, the way `ropeshot check` tries it.
            for f in (-3, 3):
                for d, (ux, uy) in enumerate(DIRECTIONS):
                    ev = copy.deepcopy(events)
                    x, y = ev[idx[0]]["shot"]
                    ev[idx[0]]["shot"] = [round(x + NUDGE * ux, 4), round(y + NUDGE * uy, 4)]
                    yield f"release {g + 1} {f:+d} frames and pull moved {45 * d} deg", shifted(ev, idx, f * FRAME)
    everything = [k for idx in groups for k in idx]
    for f in (-3, 3):
        yield f"all releases {f:+d} frames", shifted(events, everything, f * FRAME)
    shots = [idx[0] for idx in groups if "shot" in events[idx[0]]]
    if len(shots) > 1:
        for d, (ux, uy) in enumerate(DIRECTIONS):
            ev = copy.deepcopy(events)
            for k in shots:
                x, y = ev[k]["shot"]
                ev[k]["shot"] = [round(x + NUDGE * ux, 4), round(y + NUDGE * uy, 4)]
            yield f"every pull moved {45 * d} deg", ev


def scan(ropeshot, n, jobs, events=None):
    with open(os.path.join(solve_levels.LEVELS, f"Level{n}.json")) as f:
        doc = json.load(f)
    events = events if events is not None else doc.get("solution", {}).get("events", [])
    if not events:
        return ["no solution"], 0
    arrows = doc["meta"]["arrows"]
    tries = list(variants(events))

    def one(item):
        label, ev = item
        end = solve_levels.run(ropeshot, n, ev, ev[-1]["t"] + 14.0)
        ok = end.get("result") == "pass" and end.get("score") == 300 and end.get("shots", 99) <= arrows
        return None if ok else label

    with ThreadPoolExecutor(jobs) as ex:
        failed = [x for x in ex.map(one, tries) if x]
    return failed, len(tries)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--ropeshot", default=os.path.join(solve_levels.ROOT, "build", "ropeshot"))
    ap.add_argument("--only", type=int, nargs="*")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    args = ap.parse_args()
    bad = 0
    for n in args.only or range(1, make_levels.MAX_LEVEL + 1):
        failed, total = scan(args.ropeshot, n, args.jobs)
        if failed:
            print(f"Level{n}: fragile ({len(failed)} of {total} variants fail: {', '.join(failed[:4])})", flush=True)
            bad += 1
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
