"""Replays every level's recorded solution in the desktop build and in the browser build (its
wasm under node, the JavaScript engine of Chromium) and compares how each run ended.
    replay_compare.py --native build/ropeshot --web build-web [--jobs J]
Every end line (result, score, shots, frames) must be the same; traces may differ in the last
digits of positions, since the two maths libraries round differently: how many differ, and by
how much at most, is reported. Exits non-zero when any end line differs."""

import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def numbers(value, path=""):
    """Every number in a JSON value with where it is."""
    if isinstance(value, bool):
        return
    if isinstance(value, (int, float)):
        yield path, float(value)
    elif isinstance(value, dict):
        for k in sorted(value):
            yield from numbers(value[k], f"{path}.{k}")
    elif isinstance(value, list):
        for i, v in enumerate(value):
            yield from numbers(v, f"{path}[{i}]")


def shape(value):
    """The value with its numbers taken out: what must match exactly."""
    if isinstance(value, bool) or value is None or isinstance(value, str):
        return value
    if isinstance(value, (int, float)):
        return 0
    if isinstance(value, dict):
        return {k: shape(v) for k, v in value.items()}
    return [shape(v) for v in value]


def trace_difference(a_lines, b_lines):
    """None when the traces are the same; else (the events differ beyond their numbers, the
    largest difference of a boy position at the same frame, in metres)."""
    if a_lines == b_lines:
        return None
    a_events, b_events = [json.loads(l) for l in a_lines], [json.loads(l) for l in b_lines]
    events_differ = [shape(e) for e in a_events] != [shape(e) for e in b_events] or [
        (e.get("type"), e.get("frame")) for e in a_events
    ] != [(e.get("type"), e.get("frame")) for e in b_events]

    def positions(events):
        return {e["frame"]: (e["x"], e["y"]) for e in events if e.get("type") == "boy_position"}

    pa, pb = positions(a_events), positions(b_events)
    largest = max(
        (max(abs(pa[f][0] - pb[f][0]), abs(pa[f][1] - pb[f][1])) for f in pa.keys() & pb.keys()), default=0.0
    )
    return events_differ, largest


def run(level, native, web, scratch):
    with open(os.path.join(ROOT, "content", "levels", f"Level{level}.json")) as f:
        solution = json.load(f)["solution"]
    timeline = os.path.join(scratch, f"Level{level}.input.json")
    with open(timeline, "w") as f:
        json.dump(solution, f)
    native_trace = os.path.join(scratch, f"Level{level}.native.trace")
    web_trace = os.path.join(scratch, f"Level{level}.web.trace")
    scene = ["sim", "--scene", f"Level{level}"]
    a = subprocess.run(
        [native, *scene, "--input", timeline, "--trace", native_trace],
        capture_output=True,
        text=True,
        timeout=300,
    )
    # The browser build reads and writes the host's files under /host; node's own fetch is off, as
    # the page's loader expects to read its files from disk there.
    b = subprocess.run(
        [
            "node",
            "--no-experimental-fetch",
            os.path.join(web, "ropeshot.js"),
            *scene,
            "--input",
            "/host" + timeline,
            "--trace",
            "/host" + web_trace,
        ],
        capture_output=True,
        text=True,
        timeout=300,
        cwd=web,
    )
    end_a = a.stdout.strip().splitlines()[-1:] or [
        f"(no end line; exit {a.returncode}: {a.stderr.strip()[-200:]})"
    ]
    end_b = b.stdout.strip().splitlines()[-1:] or [
        f"(no end line; exit {b.returncode}: {b.stderr.strip()[-200:]})"
    ]
    lines = []
    for path in (native_trace, web_trace):
        try:
            with open(path) as f:
                lines.append(f.read().splitlines())
        except OSError:
            lines.append([])
    for path in (timeline, native_trace, web_trace):
        if os.path.exists(path):
            os.remove(path)
    return level, end_a[0], end_b[0], trace_difference(*lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--native", required=True)
    parser.add_argument("--web", required=True)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--levels", type=int, nargs="*", help="only these levels (default: all)")
    args = parser.parse_args()
    levels = args.levels or sorted(
        int(n[5:-5])
        for n in os.listdir(os.path.join(ROOT, "content", "levels"))
        if n.startswith("Level") and n.endswith(".json")
    )
    native, web = os.path.abspath(args.native), os.path.abspath(args.web)
    ends_differ, traces_differ, timing_differs, largest, where = [], 0, 0, 0.0, None
    with tempfile.TemporaryDirectory(prefix="ropeshot-replay-") as scratch:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for level, end_a, end_b, diff in pool.map(lambda n: run(n, native, web, scratch), levels):
                if end_a != end_b:
                    ends_differ.append(level)
                    print(
                        f"Level{level}: the end differs\n  desktop: {end_a}\n  browser: {end_b}", flush=True
                    )
                if diff is not None:
                    traces_differ += 1
                    timing_differs += diff[0]
                    if diff[1] > largest:
                        largest, where = diff[1], level
    print(
        f"replay: {len(levels)} levels; end lines differ in {len(ends_differ)}; traces differ in "
        f"{traces_differ}"
        + (
            f" (in {timing_differs} an event comes at another frame; the boy's "
            f"positions differ by {largest:.3g} m at most, Level{where})"
            if traces_differ
            else ""
        )
    )
    return 1 if ends_differ else 0


if __name__ == "__main__":
    sys.exit(main())
