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
import functools
import json
import math
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor

import make_levels

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LEVELS = os.path.join(ROOT, "content", "levels")
ROPESHOT = os.path.join(ROOT, "build", "ropeshot")
SPEEDS = [17.0, 15.0, 19.0, 13.0, 21.0, 11.0]
# The robust check's hand (`ropeshot check --hand-frames/--hand-aim`); empty for its own.
HAND = []
# Full runs a level's search may take, per arrow squared, before it is given up.
BUDGET = 500


@functools.lru_cache(maxsize=None)
def game():
    """The game's numbers the solver aims with (gravity, the bow, the speed per unit of pull,
    the drag of a scripted shot, one frame), as `ropeshot check --numbers` reports them.
    """
    out = subprocess.run(
        [ROPESHOT, "check", "--numbers"],
        capture_output=True,
        text=True,
        check=True,
        timeout=120,
    )
    return json.loads(out.stdout.strip().splitlines()[-1])


def launch_velocity(frm, to, speed, lofted=False):
    """One of the two launch velocities of `speed` that pass through `to`: the flat one, or
    the lofted one that climbs over what stands in the way."""
    G = -game()["gravity"][1]
    dx, dy = to[0] - frm[0], to[1] - frm[1]
    s2 = speed * speed
    disc = s2 * s2 - G * (G * dx * dx + 2 * dy * s2)
    if disc < 0 or dx <= 0:
        return None
    root = math.sqrt(disc)
    th = math.atan2(s2 + root if lofted else s2 - root, G * dx)
    return speed * math.cos(th), speed * math.sin(th)


def arc_through(frm, p1, p2, most=23.0):
    """The launch velocity whose flight passes through p1 and then p2, or None."""
    G = -game()["gravity"][1]
    x1, y1 = p1[0] - frm[0], p1[1] - frm[1]
    x2, y2 = p2[0] - frm[0], p2[1] - frm[1]
    if x1 <= 0 or x2 <= x1 + 0.05:
        return None
    a = (y1 * x2 * x2 - y2 * x1 * x1) / (x1 * x2 * x2 - x2 * x1 * x1)
    k = (a * x1 - y1) / (x1 * x1)
    if k <= 0:
        return None
    vx = math.sqrt(G / (2 * k))
    v = (vx, a * vx)
    return v if math.hypot(*v) <= most else None


def on_line(line, f):
    (hx, hy), (ex, ey) = line["hook"], line["end"]
    return hx + f * (ex - hx), hy + f * (ey - hy)


THROUGH = [0.5, 0.65, 0.8, 0.9]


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
    # The arrow's velocity is (bow - pointer) times the speed per pull: the pointer's point follows.
    per_pull = game()["speed_per_pull"]
    bow = game()["bow"]
    px = bow[0] - v[0] / per_pull
    py = bow[1] - v[1] / per_pull
    return {"t": round(release, 4), "shot": [round(px, 4), round(py, 4)]}


def velocities(cut, release):
    """The launch velocities to try for a cut, best first."""
    if "through" in cut:
        a, b = sorted(cut["through"], key=lambda line: line["hook"][0])
        out = []
        for fa in THROUGH:
            for fb in THROUGH:
                v = arc_through(tuple(game()["bow"]), on_line(a, fa), on_line(b, fb))
                if v:
                    out.append(v)
        return out
    out = []
    if "over" in cut:
        # Just over what stands in the way and on to the rope: a gentle arc, not a steep lob.
        ox, oy = cut["over"]
        ax, ay = cut["aim"]
        for lift in (0.7, 1.0, 0.4, 1.4):
            for dy in (0.0, 0.3, -0.3):
                v = arc_through(tuple(game()["bow"]), (ox, oy + lift), (ax, ay + dy))
                if v:
                    out.append(v)
    order = [(sp, False) for sp in SPEEDS] + [(sp, True) for sp in SPEEDS]
    if cut.get("lofted"):
        order = order[len(SPEEDS) :] + order[: len(SPEEDS)]
    out += [v for v in (aim(cut, release, sp, lo) for sp, lo in order) if v]
    if "carrier" not in cut:
        # A little lower or higher on the rope: a shot whose neighbours all pass may lie
        # there, away from the stick or the edge that a near miss meets.
        for dy in AIM_SHIFTS:
            moved = dict(cut, aim=[cut["aim"][0], round(cut["aim"][1] + dy, 3)])
            out += [v for v in (aim(moved, release, sp, False) for sp in SPEEDS) if v]
    return out


AIM_SHIFTS = [-0.35, -0.7, 0.2]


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
            v = launch_velocity(tuple(game()["bow"]), target, speed, lofted)
            if v is None:
                return None
            arrive = release + flight_time(tuple(game()["bow"]), target, v)
        return v
    return launch_velocity(tuple(game()["bow"]), target, speed, lofted)


def sim(ropeshot, level, events, seconds, trace=False):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump({"events": events}, f)
        path = f.name
    try:
        cmd = [
            ropeshot,
            "sim",
            "--scene",
            f"Level{level}",
            "--input",
            path,
            "--seconds",
            str(seconds),
        ]
        out = subprocess.run(
            cmd + (["--trace", "-"] if trace else []),
            capture_output=True,
            text=True,
            timeout=120,
        )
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


def coarse_first(times):
    """Every fifth release time first, then the rest: a long window (a carrier, a board) is
    met after a few tries instead of after every early time has failed at every speed. The
    release found is moved to the middle of its window afterwards."""
    return times[::5] + [t for k, t in enumerate(times) if k % 5]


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
            # Screen point of the stick, as the game's camera maps it.
            (ox, oy), (sx, sy) = game()["screen_origin"], game()["pixels_per_unit"]
            x = ox + tap["at"][0] * sx
            y = oy + tap["at"][1] * sy
            t = round(last_release + tap["after"], 3)
            ev += [
                {"t": t, "pointer": "down", "pos": [x, y]},
                {"t": round(t + 0.1, 3), "pointer": "up", "pos": [x, y]},
            ]
        return ev

    step = 0.1
    budget = BUDGET * arrows * arrows

    def search(k, prefix, last_release, not_before=0.0):
        nonlocal tried
        if k == len(plan):
            return None
        cut = plan[k]
        lo, hi = cut["after"]
        # After a cut that must go alone, the window counts from when it got done (a lofted
        # arrow takes a while to arrive, a saw to fall).
        shift = max(0.0, round(not_before - last_release, 1))
        for dt in coarse_first(windows(lo + shift, hi + shift, step)):
            release = last_release + dt
            for v in velocities(cut, release):
                events = prefix + [shot_event(release, v)]
                done = None
                if "kills" in cut or cut.get("alone"):
                    done = cut_alone(ropeshot, level, events, release, cut)
                    if done is None:
                        continue  # not at this speed: another flight may pass
                if k + 1 < len(plan):
                    yield from search(k + 1, events, release, done or 0.0)
                    if tried > budget:
                        return
                    break  # the later cuts did not work from here: try the next release time
                full = events + extra_events(release)
                tried += 1
                if passes(full):
                    yield full
            if tried > budget:
                return

    def passes(events):
        end = run(ropeshot, level, events, events[-1]["t"] + 14.0)
        return end.get("result") == "pass" and end.get("score") == 300 and end.get("shots", 99) <= arrows

    def robust(events):
        nonlocal tried
        failed, runs = robust_failures(ropeshot, level, events)
        tried += runs
        return not failed

    for full in search(0, [], 0.0):
        # The pull first (cheap and often what fails), moved away from the side where a
        # sloppier pull fails; then the release window's middle.
        full, runs = aim_centred(ropeshot, level, full, passes)
        tried += runs
        if full is None:
            continue
        full = centred(full, passes)
        tried += 20
        # Nothing it sets moving may cross the level's caption, counter or buttons.
        if robust(full) and candidate_passes(ropeshot, level, full, "layout"):
            return {"events": full}, tried
        if tried > budget:
            break
    return None, tried


def robust_failures(ropeshot, level, events):
    """The variants of `ropeshot check`'s robust check that `events` fails, as rows (event index,
    frames, aim offset x and y, what was done), and the number of variants it played."""
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump({"events": events}, f)
        path = f.name
    try:
        out = subprocess.run(
            [
                ropeshot,
                "check",
                "--level",
                str(level),
                "--no-content",
                "--only",
                "robust",
                "--tsv",
                "--solution",
                path,
            ]
            + HAND,
            capture_output=True,
            text=True,
            timeout=900,
        )
    finally:
        os.unlink(path)
    rows = [line.split("\t") for line in out.stdout.splitlines()]
    variants = [r[2:] for r in rows if len(r) >= 9 and r[2] == "variant"]
    failed = [(int(v[2]), int(v[3]), float(v[4]), float(v[5]), v[6]) for v in variants if v[1] == "fail"]
    return failed, len(variants)


def candidate_passes(ropeshot, level, events, which):
    """Whether `ropeshot check`'s check `which` passes level `level` with `events` in place of
    its stored solution."""
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump({"events": events}, f)
        path = f.name
    try:
        out = subprocess.run(
            [ropeshot, "check", "--level", str(level), "--no-content", "--only", which, "--solution", path],
            capture_output=True,
            text=True,
            timeout=900,
        )
    finally:
        os.unlink(path)
    return out.returncode == 0


def aim_centred(ropeshot, level, events, passes, step=0.06, rounds=3):
    """The timeline with each shot's pull point moved, a step at a time, away from the
    directions in which the robust check's pull off its mark fails, until no pull alone fails.
    A flight that only just clears a hook or a stick, or only just meets its rope, has its
    margin on one side: this finds the pull in the middle. Returns (timeline or None, runs).
    """
    events = [dict(e) for e in events]
    runs = 0
    for _ in range(rounds + 1):
        failed, n = robust_failures(ropeshot, level, events)
        runs += n
        # The pulls moved alone, their releases kept.
        aims = [(k, dx, dy) for k, frames, dx, dy, _ in failed if k >= 0 and frames == 0 and (dx or dy)]
        if not aims:
            return events, runs
        moved = [dict(a) for a in events]
        for k in sorted({k for k, _, _ in aims}):
            off = [(dx, dy) for j, dx, dy in aims if j == k]
            if len(off) > 4:
                return None, runs
            away = (-sum(u for u, _ in off), -sum(v for _, v in off))
            norm = math.hypot(*away)
            if norm < 1e-6:
                return None, runs
            x, y = moved[k]["shot"]
            moved[k]["shot"] = [
                round(x + step * away[0] / norm, 4),
                round(y + step * away[1] / norm, 4),
            ]
        runs += 1
        if not passes(moved):
            return None, runs
        events = moved
    return None, runs


def centred(events, passes, stride=2, reach=36):
    """The timeline with each release moved alone to the middle of the run of release frames
    around it that still pass: a person's release lands anywhere in that window, and its
    middle leaves the most room either side."""
    events = [dict(e) for e in events]
    groups = [[k] for k, e in enumerate(events) if "shot" in e]
    for idx in groups:

        def moved(j):
            ev = [dict(e) for e in events]
            for k in idx:
                ev[k]["t"] = round(ev[k]["t"] + j * stride * game()["frame"], 4)
            if any(ev[a]["t"] > ev[a + 1]["t"] for a in range(len(ev) - 1)) or ev[idx[0]]["t"] < 0.3:
                return None
            return ev

        ends = []
        for sign in (1, -1):
            j = 0
            while j < reach:
                ev = moved(sign * (j + 1))
                if ev is None or not passes(ev):
                    break
                j += 1
            ends.append(sign * j)
        mid = (ends[0] + ends[1]) // 2
        if mid:
            events = moved(mid)
    return events


def level_check(ropeshot, n, which, hand=None):
    """Whether `ropeshot check` passes level n's check `which` (filler, robust, ...), with the
    robust check's hand `hand` (default: the one asked for)."""
    out = subprocess.run(
        [ropeshot, "check", "--level", str(n), "--only", which, "--no-content"]
        + (HAND if hand is None else hand),
        capture_output=True,
        text=True,
        timeout=900,
    )
    return out.returncode == 0


def work(args):
    global ROPESHOT, HAND, BUDGET
    ropeshot, n, force, shortcuts_ok, hand, keep, budget = args
    ROPESHOT, HAND, BUDGET = ropeshot, hand, budget
    path = os.path.join(LEVELS, f"Level{n}.json")
    with open(path) as f:
        before = f.read()
    doc = json.loads(before)
    if "solution" in doc and not force:
        return n, "kept", 0
    n, what, tried = solve_one(ropeshot, n, doc, path, shortcuts_ok)
    if what != "solved" and keep:
        with open(path, "w") as f:
            f.write(before)
    return n, what, tried


def solve_one(ropeshot, n, doc, path, shortcuts_ok):
    if not doc["meta"].get("opener") and not level_check(ropeshot, n, "filler"):
        return n, "FILLER", 0
    sol, tried = solve(ropeshot, n, doc)
    if not sol:
        return n, "NOT FOUND", tried
    doc["solution"] = sol
    with open(path, "w") as f:
        f.write(make_levels.dump(doc))
    # The verdict that counts is the level check's own, with the nudges it tries: with a wider
    # hand asked for, CI's own hand as well (a pull 0.1 off can fail where 0.15 passes).
    if not level_check(ropeshot, n, "robust") or HAND and not level_check(ropeshot, n, "robust", []):
        return n, "FRAGILE", tried
    if not shortcuts_ok and doc["meta"]["arrows"] > 1 and not level_check(ropeshot, n, "shortcut"):
        return n, "SHORTCUT", tried
    # A level held to the thoughtless rule keeps to it in a new layout too.
    if doc["meta"].get("thoughtful") and not level_check(ropeshot, n, "thoughtful"):
        return n, "THOUGHTLESS", tried
    return n, "solved", tried


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--ropeshot", default=ROPESHOT)
    ap.add_argument("--only", type=int, nargs="*")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--force", action="store_true", help="search again where a solution exists")
    ap.add_argument(
        "--shortcuts-ok",
        action="store_true",
        help="keep a solution even when fewer arrows than the level's scale also pass it",
    )
    ap.add_argument(
        "--reroll",
        type=int,
        default=0,
        metavar="ROUNDS",
        help="give levels without a clean solution a new layout, up to ROUNDS times",
    )
    ap.add_argument(
        "--hand-frames",
        type=int,
        help="the robust check's hand: frames a release may be off",
    )
    ap.add_argument(
        "--hand-aim",
        type=float,
        help="the robust check's hand: units a pull point may be off",
    )
    ap.add_argument(
        "--budget",
        type=int,
        default=BUDGET,
        help="full runs per arrow squared before a level is given up",
    )
    ap.add_argument(
        "--keep-fragile",
        action="store_true",
        help="where no solution holds, keep the level's file as it was (no reroll)",
    )
    args = ap.parse_args()
    hand = (["--hand-frames", str(args.hand_frames)] if args.hand_frames is not None else []) + (
        ["--hand-aim", str(args.hand_aim)] if args.hand_aim is not None else []
    )
    levels = args.only or list(range(1, make_levels.MAX_LEVEL + 1))
    for round_ in range(args.reroll + 1):
        bad = []
        with ProcessPoolExecutor(args.jobs) as ex:
            for n, what, tried in ex.map(
                work,
                [
                    (
                        args.ropeshot,
                        n,
                        args.force,
                        args.shortcuts_ok,
                        hand,
                        args.keep_fragile,
                        args.budget,
                    )
                    for n in levels
                ],
            ):
                if what != "solved" and what != "kept" or not args.reroll:
                    print(f"Level{n}: {what} ({tried} runs)", flush=True)
                if what in ("NOT FOUND", "SHORTCUT", "FILLER", "FRAGILE"):
                    bad.append(n)
        if not bad or round_ == args.reroll:
            break
        # Read the file again: another run may have rolled other levels meanwhile.
        with open(make_levels.REROLL_FILE) as f:
            rerolls = {int(k): v for k, v in json.load(f).items()}
        for n in bad:
            # A level's rolls are counted by the slot it is built in.
            slot = make_levels.slot_of(n)
            rerolls[slot] = rerolls.get(slot, 0) + 1
        with open(make_levels.REROLL_FILE, "w") as f:
            json.dump({str(k): v for k, v in sorted(rerolls.items())}, f, indent=0)
            f.write("\n")
        subprocess.run(
            [sys.executable, make_levels.__file__, "--only"] + [str(n) for n in bad],
            check=True,
        )
        make_levels.set_rerolls(rerolls)
        levels, args.force = bad, True
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
