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

The thoughtless column is the share of a thoughtless player's random tries that pass the level
(`ropeshot check --only thoughtless`); --thoughtless-only measures just that column and keeps the
rest of the table.

The plot is drawn as SVG and turned into a PNG by rsvg-convert (librsvg2-bin).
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
COLUMNS = [
    "level",
    "chapter",
    "idea",
    "arrows",
    "difficulty",
    "share",
    "arrow_shares",
    "windows",
    "thoughtless",
]


def meta_of(n):
    with open(os.path.join(LEVELS, f"Level{n}.json")) as f:
        return json.load(f).get("meta", {})


def rate(ropeshot, n, samples, seed):
    cmd = [
        ropeshot,
        "rate",
        "--level",
        str(n),
        "--samples",
        str(samples),
        "--seed",
        str(seed),
    ]
    out = subprocess.run(cmd, capture_output=True, text=True, timeout=3600)
    for line in out.stdout.splitlines():
        if line.startswith("{"):
            return json.loads(line)
    raise RuntimeError(f"Level{n}: ropeshot rate printed no result: {out.stderr.strip()[-300:]}")


def thoughtless(ropeshot, n, samples, seed):
    """The share of a thoughtless player's tries that pass level n, as `ropeshot check --only
    thoughtless` measures it."""
    cmd = [
        ropeshot,
        "check",
        "--level",
        str(n),
        "--no-content",
        "--only",
        "thoughtless",
        "--tsv",
        "--samples",
        str(samples),
        "--seed",
        str(seed),
    ]
    out = subprocess.run(cmd, capture_output=True, text=True, timeout=3600)
    for line in out.stdout.splitlines():
        f = line.split("\t")
        if len(f) >= 4 and f[1] == "thoughtless" and f[2] == "share":
            return f[3]
    raise RuntimeError(f"Level{n}: ropeshot check printed no thoughtless share: {out.stderr.strip()[-300:]}")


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


def plot_svg(rows):
    """The plot as an SVG drawing: one point a level (coloured by its arrows), a running mean
    over nine levels of a chapter, and a dashed line where each chapter begins."""
    W, H = 1400, 500
    left, right, top, bottom = 70, 20, 40, 50
    levels = [r["level"] for r in rows]
    diff = [float(r["difficulty"]) for r in rows]
    lo, hi = min(levels) - 1, max(levels) + 1
    ymax = max(diff + [1.0]) * 1.08

    def x(level):
        return left + (level - lo) / (hi - lo) * (W - left - right)

    def y(d):
        return H - bottom - d / ymax * (H - top - bottom)

    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}" '
        'font-family="sans-serif" font-size="13">',
        f'<rect width="{W}" height="{H}" fill="#ffffff"/>',
        f'<text x="{W / 2}" y="22" text-anchor="middle" font-size="16">'
        "Difficulty by level (ropeshot rate)</text>",
    ]
    # Axes, with a tick at every whole difficulty and every 20 levels.
    out.append(f'<path d="M{left} {top} V{H - bottom} H{W - right}" stroke="#000" fill="none"/>')
    for d in range(0, int(ymax) + 1):
        out.append(f'<path d="M{left - 5} {y(d):.1f} H{W - right}" stroke="#ddd"/>')
        out.append(f'<text x="{left - 8}" y="{y(d) + 4:.1f}" text-anchor="end">{d}</text>')
    for level in range(20, int(hi) + 1, 20):
        out.append(f'<path d="M{x(level):.1f} {H - bottom} v5" stroke="#000"/>')
        out.append(f'<text x="{x(level):.1f}" y="{H - bottom + 20}" text-anchor="middle">{level}</text>')
    out.append(f'<text x="{W / 2}" y="{H - 10}" text-anchor="middle">level</text>')
    out.append(
        f'<text transform="translate(18 {H / 2}) rotate(-90)" text-anchor="middle">'
        "difficulty: -log10(share of random shots that pass)</text>"
    )
    # Chapters.
    first = rows[0]["chapter"] if rows else ""
    if first != "":
        out.append(f'<text x="{x(levels[0]) + 4:.1f}" y="{top + 14}">ch. {first}</text>')
    for level, chapter in chapter_starts(rows):
        out.append(
            f'<path d="M{x(level - 0.5):.1f} {top} V{H - bottom}" stroke="#888" ' 'stroke-dasharray="6 4"/>'
        )
        out.append(f'<text x="{x(level) + 4:.1f}" y="{top + 14}">ch. {chapter}</text>')
    # The levels, then the trend over them.
    colours = {1: "#1f77b4", 2: "#ff7f0e", 3: "#d62728"}
    for r, d in zip(rows, diff):
        out.append(
            f'<circle cx="{x(r["level"]):.1f}" cy="{y(d):.1f}" r="3.2" '
            f'fill="{colours.get(r["arrows"], "#555")}"/>'
        )
    # The running mean stays inside each chapter, so the drop at a chapter's start shows.
    k = 4
    start = 0
    for i in range(1, len(rows) + 1):
        if i < len(rows) and rows[i]["chapter"] == rows[start]["chapter"]:
            continue
        part = diff[start:i]
        mean = [
            sum(part[max(0, j - k) : j + k + 1]) / len(part[max(0, j - k) : j + k + 1])
            for j in range(len(part))
        ]
        out.append(
            '<polyline fill="none" stroke="#000" stroke-width="1.5" points="'
            + " ".join(f"{x(l):.1f},{y(m):.1f}" for l, m in zip(levels[start:i], mean))
            + '"/>'
        )
        start = i
    # Legend.
    lx, ly = left + 14, top + 40
    out.append(f'<rect x="{lx - 8}" y="{ly - 14}" width="150" height="84" fill="#fff" stroke="#ccc"/>')
    for i, arrows in enumerate((1, 2, 3)):
        out.append(f'<circle cx="{lx}" cy="{ly + i * 18 - 4}" r="4" fill="{colours[arrows]}"/>')
        out.append(f'<text x="{lx + 12}" y="{ly + i * 18}">{arrows} arrow{"s" if arrows > 1 else ""}</text>')
    out.append(f'<path d="M{lx - 5} {ly + 50} h12" stroke="#000" stroke-width="1.5"/>')
    out.append(f'<text x="{lx + 12}" y="{ly + 54}">mean of 9 levels</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def plot(rows, path):
    """Writes the plot as a PNG through rsvg-convert (librsvg2-bin, as the art tools use)."""
    if not rows:
        return False
    svg = os.path.splitext(path)[0] + ".svg"
    with open(svg, "w") as f:
        f.write(plot_svg(rows))
    try:
        subprocess.run(["rsvg-convert", "-o", path, svg], check=True)
    except (OSError, subprocess.CalledProcessError) as e:
        print(
            f"rsvg-convert failed ({e}): the plot is left as {os.path.relpath(svg, ROOT)}",
            file=sys.stderr,
        )
        return False
    os.remove(svg)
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
    ap.add_argument(
        "--thoughtless-samples",
        type=int,
        default=200,
        help="thoughtless tries per level",
    )
    ap.add_argument(
        "--thoughtless-only",
        action="store_true",
        help="measure only the thoughtless column and keep the rest of the table",
    )
    args = ap.parse_args()
    levels = args.only or list(range(1, MAX_LEVEL + 1))
    kept = {}
    if args.thoughtless_only:
        with open(args.table) as f:
            head = f.readline().rstrip("\n").split("\t")
            for line in f:
                r = dict(zip(head, line.rstrip("\n").split("\t")))
                r["level"] = int(r["level"])
                kept[r["level"]] = r

    def one(n):
        share = thoughtless(args.ropeshot, n, args.thoughtless_samples, args.seed)
        if args.thoughtless_only:
            print(f"Level{n}: thoughtless {share}", flush=True)
            return dict(kept[n], thoughtless=share)
        r = rate(args.ropeshot, n, args.samples, args.seed)
        print(
            f"Level{n}: difficulty {r['difficulty']:.3f}, thoughtless {share}",
            flush=True,
        )
        return dict(row(n, meta_of(n), r), thoughtless=share)

    with ThreadPoolExecutor(args.jobs) as ex:
        rows = sorted(ex.map(one, levels), key=lambda r: r["level"])
    if args.only:
        fresh = {r["level"]: r for r in rows}
        rows = [fresh.get(n, r) for n, r in sorted(kept.items())] if kept else rows
    with open(args.table, "w") as f:
        f.write("\t".join(COLUMNS) + "\n")
        for r in rows:
            f.write("\t".join(str(r[c]) for c in COLUMNS) + "\n")
    print(f"wrote {os.path.relpath(args.table, ROOT)}")
    if not args.thoughtless_only and plot(rows, args.plot):
        print(f"wrote {os.path.relpath(args.plot, ROOT)}")


if __name__ == "__main__":
    main()
