#!/usr/bin/env python3
"""Rates every level with `ropeshot rate` and writes the table and the plot of difficulty by level.

`ropeshot rate` plays each arrow of a level's stored solution with random shots in its place (a
rope, a point along it, a launch speed, flat or lofted, a release time) and reports the share that
passes with the best score; a level's difficulty is -log10 of the product of its arrows' shares
(0 for a level every draw passes, 1 for one in ten, 2 for one in a hundred). The table has one row
a level, the plot one point a level with the chapters (meta.chapter) marked.

    tools/levels/rate_all.py --ropeshot build/ropeshot [--jobs 8] [--samples 200] [--seed 1]
                             [--only 1 2 3] [--table docs/levels-difficulty.tsv]
                             [--plot docs/levels-difficulty.png]

The plot needs matplotlib (Debian: python3-matplotlib); without it only the table is written.
"""
import argparse
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LEVELS = os.path.join(ROOT, "content", "levels")
MAX_LEVEL = 280
COLUMNS = ["level", "chapter", "idea", "arrows", "difficulty", "share", "arrow_shares", "windows"]


def meta_of(n):
    with open(os.path.join(LEVELS, f"Level{n}.json")) as f:
        return json.load(f).get("meta", {})


def rate(ropeshot, n, samples, seed):
    cmd = [ropeshot, "rate", "--level", str(n), "--samples", str(samples), "--seed", str(seed)]
    out = subprocess.run(cmd, capture_output=True, text=True, timeout=3600)
    for line in out.stdout.splitlines():
        if line.startswith("{"):
            return json.loads(line)
    raise RuntimeError(f"Level{n}: ropeshot rate printed no result: {out.stderr.strip()[-300:]}")


def row(n, meta, r):
    def windows(a):
        return " ".join(f"{lo:g}-{hi:g}" for lo, hi in a["windows"]) or "-"

    return {
        "level": n,
        "chapter": meta.get("chapter", ""),
        "idea": meta.get("idea", ""),
        "arrows": len(r["arrows"]),
        "difficulty": f"{r['difficulty']:.3f}",
        "share": f"{r['share']:.6f}",
        "arrow_shares": " ".join(f"{a['share']:.4f}" for a in r["arrows"]),
        "windows": " | ".join(windows(a) for a in r["arrows"]),
    }


def chapter_starts(rows):
    """Level numbers where a chapter begins (a change of meta.chapter), after the first."""
    starts, previous = [], None
    for r in rows:
        if r["chapter"] != "" and previous is not None and r["chapter"] != previous:
            starts.append((r["level"], r["chapter"]))
        previous = r["chapter"]
    return starts


def plot(rows, path):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed (Debian: python3-matplotlib): no plot written", file=sys.stderr)
        return False
    levels = [r["level"] for r in rows]
    diff = [float(r["difficulty"]) for r in rows]
    colours = {1: "tab:blue", 2: "tab:orange", 3: "tab:red"}
    fig, ax = plt.subplots(figsize=(14, 5), dpi=100)
    for arrows in (1, 2, 3):
        xs = [l for l, r in zip(levels, rows) if r["arrows"] == arrows]
        ys = [d for d, r in zip(diff, rows) if r["arrows"] == arrows]
        if xs:
            ax.scatter(xs, ys, s=12, color=colours[arrows], label=f"{arrows} arrow{'s' if arrows > 1 else ''}")
    # A running mean over nine levels shows the trend inside a chapter.
    k = 4
    mean = [sum(diff[max(0, i - k):i + k + 1]) / len(diff[max(0, i - k):i + k + 1]) for i in range(len(diff))]
    ax.plot(levels, mean, color="black", linewidth=1, label="mean of 9 levels")
    top = max(diff + [1.0]) * 1.08
    first = rows[0]["chapter"] if rows else ""
    if first != "":
        ax.text(levels[0], top, f"ch. {first}", fontsize=8, va="top")
    for level, chapter in chapter_starts(rows):
        ax.axvline(level - 0.5, color="grey", linestyle="--", linewidth=0.8)
        ax.text(level, top, f"ch. {chapter}", fontsize=8, va="top")
    ax.set_xlim(min(levels) - 1, max(levels) + 1)
    ax.set_ylim(0, top)
    ax.set_xlabel("level")
    ax.set_ylabel("difficulty: -log10(share of random shots that pass)")
    ax.set_title("Difficulty by level (ropeshot rate)")
    ax.legend(loc="upper left", fontsize=8, bbox_to_anchor=(0.0, 0.93))
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)
    return True


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--ropeshot", default=os.path.join(ROOT, "build", "ropeshot"))
    ap.add_argument("--only", type=int, nargs="*")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--samples", type=int, default=200, help="random shots per arrow")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--table", default=os.path.join(ROOT, "docs", "levels-difficulty.tsv"))
    ap.add_argument("--plot", default=os.path.join(ROOT, "docs", "levels-difficulty.png"))
    args = ap.parse_args()
    levels = args.only or list(range(1, MAX_LEVEL + 1))

    def one(n):
        r = rate(args.ropeshot, n, args.samples, args.seed)
        print(f"Level{n}: difficulty {r['difficulty']:.3f}", flush=True)
        return row(n, meta_of(n), r)

    with ThreadPoolExecutor(args.jobs) as ex:
        rows = sorted(ex.map(one, levels), key=lambda r: r["level"])
    with open(args.table, "w") as f:
        f.write("\t".join(COLUMNS) + "\n")
        for r in rows:
            f.write("\t".join(str(r[c]) for c in COLUMNS) + "\n")
    print(f"wrote {os.path.relpath(args.table, ROOT)}")
    if plot(rows, args.plot):
        print(f"wrote {os.path.relpath(args.plot, ROOT)}")


if __name__ == "__main__":
    main()
