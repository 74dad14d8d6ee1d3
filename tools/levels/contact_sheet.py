#!/usr/bin/env python3
"""Draws every level at its start and lays the pictures out on one sheet, a chapter a block.

    tools/levels/contact_sheet.py --ropeshot build/ropeshot [--out docs/levels_contact_sheet.png]
                                  [--jobs 8] [--size 256x144]

Each picture is `ropeshot shot --scene Level<N> --at 0.5` (the caption shows the level's
number); ImageMagick's `montage` puts them ten to a row, so a chapter of forty is four rows.
"""
import argparse
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_levels  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--ropeshot", default=os.path.join(make_levels.ROOT, "build", "ropeshot"))
    ap.add_argument(
        "--out",
        default=os.path.join(make_levels.ROOT, "docs", "levels_contact_sheet.png"),
    )
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    ap.add_argument("--size", default="256x144")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        paths = [os.path.join(tmp, f"Level{n}.png") for n in range(1, make_levels.MAX_LEVEL + 1)]

        def shot(n):
            subprocess.run(
                [
                    args.ropeshot,
                    "shot",
                    "--scene",
                    f"Level{n}",
                    "--at",
                    "0.5",
                    "--size",
                    args.size,
                    "--out",
                    paths[n - 1],
                ],
                check=True,
                capture_output=True,
            )

        with ThreadPoolExecutor(args.jobs) as ex:
            list(ex.map(shot, range(1, make_levels.MAX_LEVEL + 1)))
        subprocess.run(
            [
                "montage",
                *paths,
                "-tile",
                "10x",
                "-geometry",
                "+3+3",
                "-background",
                "#333333",
                "-depth",
                "8",
                args.out,
            ],
            check=True,
        )
    print(args.out)


if __name__ == "__main__":
    main()
