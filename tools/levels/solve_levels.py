#!/usr/bin/env python3
"""Finds a reference solution for each level and writes it under the level's "solution".

Each level's "meta" holds its plan (tools/levels/make_levels.py): the ropes to cut in order,
a point on each rope to aim at and a window of release times. For every cut this tool aims
analytically from the bow through that point at a few launch speeds (for a rope on a moving
carrier, at where the hook will be when the arrow arrives), replays the candidates in the game
with `ropeshot sim`, and keeps the first sequence that passes the level with the best score of
its scale. Levels without a plan, or whose plan finds nothing, are left to `ropeshot solve`.

    tools/levels/solve_levels.py --ropeshot build/ropeshot [--only 1 2 3] [--jobs 8] [--force]
"""
import argparse
import json
import math
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LEVELS = os.path.join(ROOT, "content", "levels")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_levels  # noqa: E402

G = 9.81
BOW_FORCE = 1.5     # templates/level/bow: Bow.force
ARROW_MASS = 0.2    # templates/arrow: its body's mass
HOLD = 0.25         # seconds a scripted drag takes before the release
SPEEDS = [17.0, 15.0, 19.0, 13.0, 21.0, 11.0]


def launch_velocity(frm, to, speed, lofted=False):
    """One of the two launch velocities of `speed` that pass through `to`: the flat one, or
    the lofted one that climbs over what stands in the way."""
    dx, dy = to[0] - frm[0], to[1] - frm[1]
    s2 = speed * speed
    disc = s2 * s2 - G * (G * dx * dx + 2 * dy * s2)
    if disc < 0 or dx <= 0:
        return None
    root = math.sqrt(disc)
    th = math.atan2(s2 + root if lofted else s2 - root, G * dx)
    return speed * math.cos(th), speed * math.sin(th)


def flight_time(frm, to, v):
    return (to[0] - frm[0]) / v[0]


def shuttle(frm, to, speed, t):
    """Where a carrier that starts at `frm` heading for `to` is after t seconds."""
    length = math.dist(frm, to)
    if speed <= 0 or length == 0:
        return frm
    period = 2 * length / speed
    s = (t % period) * speed
    f = s / length if s <= length else 2 - s / length
    return frm[0] + (to[0] - frm[0]) * f, frm[1] + (to[1] - frm[1]) * f


def shot_event(release, v):
    """A timeline shot that releases at `release` with launch velocity v."""
    # The arrow's velocity is (bow - pointer) * force / mass: the pointer's world point follows.
    px = make_levels.BOW[0] - v[0] * ARROW_MASS / BOW_FORCE
    py = make_levels.BOW[1] - v[1] * ARROW_MASS / BOW_FORCE
    return {"t": round(release, 4), "shot": [round(px, 4), round(py, 4)]}


def aim(cut, release, speed, lofted=False):
    target = cut["aim"]
    if "carrier" in cut:
        c = cut["carrier"]
        offset = c["offset"]
        # The carrier's first target is `to`; it starts at `from`.
        arrive = release
        for _ in range(4):
            hook = shuttle(c["from"], c["to"], c["speed"], arrive)
            # The hook's own position: the carrier and the hook move together.
            target = (hook[0] + offset[0], hook[1] + offset[1])
            v = launch_velocity(make_levels.BOW, target, speed, lofted)
            if v is None:
                return None
            arrive = release + flight_time(make_levels.BOW, target, v)
        return v
    return launch_velocity(make_levels.BOW, target, speed, lofted)


def sim(ropeshot, level, events, seconds, trace=False):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump({"events": events}, f)
        path = f.name
    try:
        cmd = [ropeshot, "sim", "--scene", f"Level{level}", "--input", path, "--seconds", str(seconds)]
        out = subprocess.run(cmd + (["--trace", "-"] if trace else []), capture_output=True, text=True, timeout=120)
    finally:
        os.unlink(path)
    return out


def cut_alone(ropeshot, level, events, release, cut):
    """For a cut that must go alone: when the last shot of `events`, having cut its rope and
    no other within five seconds, gets done what the cut is for (the rope cut, or with "kills"
    the saw onto its enemy), or None."""
    out = sim(ropeshot, level, events, release + 5.0, trace=True)
    done = None
    for line in out.stdout.splitlines():
        if '"enemy_dead"' in line or '"rope_cut"' in line:
            e = json.loads(line)
            if e["type"] == "rope_cut" and e["t"] >= release:
                if e["rope"] != cut["rope"]:
                    return None
                if "kills" not in cut and done is None:
                    done = e["t"]
            if "kills" in cut and e.get("name") == cut["kills"] and done is None:
                done = e["t"]
    return done


def run(ropeshot, level, events, seconds):
    out = sim(ropeshot, level, events, seconds)
    for line in out.stdout.splitlines()[::-1]:
        try:
            e = json.loads(line)
        except ValueError:
            continue
        if e.get("type") == "end":
            return e
    return {"result": "error", "stderr": out.stderr[-400:]}


def windows(lo, hi, step=0.1):
    n = int(round((hi - lo) / step))
    return [round(lo + i * step, 3) for i in range(n + 1)]


def solve(ropeshot, level, doc):
    plan = doc["meta"].get("plan", [])
    arrows = doc["meta"]["arrows"]
    taps = doc["meta"].get("taps", [])
    if not plan:
        return None, 0
    tried = 0

    def extra_events(last_release):
        ev = []
        for tap in taps:
            # Screen point of the stick: 108 px per world unit, the view centred on (0, 0).
            x = 960 + tap["at"][0] * 108.0
            y = 540 + tap["at"][1] * 108.0
            t = round(last_release + tap["after"], 3)
            ev += [{"t": t, "pointer": "down", "pos": [x, y]}, {"t": round(t + 0.1, 3), "pointer": "up", "pos": [x, y]}]
        return ev

    def search(k, prefix, last_release, not_before=0.0):
        nonlocal tried
        if k == len(plan):
            return None
        cut = plan[k]
        lo, hi = cut["after"]
        # After a cut that must go alone, the window counts from when it got done (a lofted
        # arrow takes a while to arrive, a saw to fall).
        shift = max(0.0, round(not_before - last_release, 1))
        for dt in windows(lo + shift, hi + shift):
            release = last_release + dt
            for speed, lofted in [(sp, False) for sp in SPEEDS] + [(sp, True) for sp in SPEEDS]:
                v = aim(cut, release, speed, lofted)
                if v is None:
                    continue
                events = prefix + [shot_event(release, v)]
                done = None
                if "kills" in cut or cut.get("alone"):
                    done = cut_alone(ropeshot, level, events, release, cut)
                    if done is None:
                        continue  # not at this speed: another flight may pass
                if k + 1 < len(plan):
                    r = search(k + 1, events, release, done or 0.0)
                    if r:
                        return r
                    break  # the later cuts did not work from here: try the next release time
                full = events + extra_events(release)
                tried += 1
                end = run(ropeshot, level, full, release + 14.0)
                if end.get("result") == "pass" and end.get("score") == 300 and end.get("shots", 99) <= arrows:
                    return {"events": full}
            if tried > 400:
                return None
        return None

    return search(0, [], 0.0), tried


def shortcut(ropeshot, n):
    """Whether `ropeshot solve` passes the level with fewer arrows than its scale expects."""
    out = subprocess.run([ropeshot, "solve", "--level", str(n)], capture_output=True, text=True, timeout=900)
    return "unintended shortcut" in out.stdout


def work(args):
    ropeshot, n, force, shortcuts_ok = args
    path = os.path.join(LEVELS, f"Level{n}.json")
    with open(path) as f:
        doc = json.load(f)
    if "solution" in doc and not force:
        return n, "kept", 0
    sol, tried = solve(ropeshot, n, doc)
    if not sol:
        return n, "NOT FOUND", tried
    doc["solution"] = sol
    with open(path, "w") as f:
        f.write(make_levels.dump(doc))
    if not shortcuts_ok and doc["meta"]["arrows"] > 1 and shortcut(ropeshot, n):
        return n, "SHORTCUT", tried
    return n, "solved", tried


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--ropeshot", default=os.path.join(ROOT, "build", "ropeshot"))
    ap.add_argument("--only", type=int, nargs="*")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--force", action="store_true", help="search again where a solution exists")
    ap.add_argument("--shortcuts-ok", action="store_true",
                    help="keep a solution even when fewer arrows than the level's scale also pass it")
    ap.add_argument("--reroll", type=int, default=0, metavar="ROUNDS",
                    help="give levels without a clean solution a new layout, up to ROUNDS times")
    args = ap.parse_args()
    levels = args.only or list(range(1, make_levels.MAX_LEVEL + 1))
    for round_ in range(args.reroll + 1):
        bad = []
        with ProcessPoolExecutor(args.jobs) as ex:
            for n, what, tried in ex.map(work, [(args.ropeshot, n, args.force, args.shortcuts_ok) for n in levels]):
                if what != "solved" and what != "kept" or not args.reroll:
                    print(f"Level{n}: {what} ({tried} runs)", flush=True)
                if what in ("NOT FOUND", "SHORTCUT"):
                    bad.append(n)
        if not bad or round_ == args.reroll:
            break
        rerolls = dict(make_levels.REROLL)
        for n in bad:
            rerolls[n] = rerolls.get(n, 0) + 1
        with open(make_levels.REROLL_FILE, "w") as f:
            json.dump({str(k): v for k, v in sorted(rerolls.items())}, f, indent=0)
            f.write("\n")
        subprocess.run([sys.executable, make_levels.__file__, "--only"] + [str(n) for n in bad], check=True)
        make_levels.REROLL = rerolls
        levels, args.force = bad, True
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
