#!/usr/bin/env python3
"""Prints the tables of docs/levels.md from the level files: the chapters, and every idea with
its lesson and the levels that use it.

    tools/levels/level_notes.py            # markdown on stdout
    tools/levels/level_notes.py --write    # into docs/levels.md, between its markers
"""
import contextlib
import io
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_levels as M  # noqa: E402


def levels():
    for n in range(1, M.MAX_LEVEL + 1):
        with open(os.path.join(M.LEVELS, f"Level{n}.json")) as f:
            yield n, json.load(f)["meta"]


def spans(ns):
    """1, 2, 3, 5 -> '1-3, 5'."""
    out, start, prev = [], None, None
    for n in ns:
        if start is None:
            start = prev = n
        elif n == prev + 1:
            prev = n
        else:
            out.append(f"{start}" if start == prev else f"{start}-{prev}")
            start = prev = n
    if start is not None:
        out.append(f"{start}" if start == prev else f"{start}-{prev}")
    return ", ".join(out)


def main():
    metas = dict(levels())
    designed = {n: m for n, m in metas.items() if "idea" in m}
    print("| Chapter | Levels | Opener | Hint on screen |")
    print("|---|---|---|---|")
    for first, (idea, hint) in sorted(M.OPENERS.items()):
        c = M.chapter_of(first)
        state = f"`{idea}`" if first in designed else f"`{idea}` (planned)"
        print(f"| {c} | {first}-{first + M.CHAPTER - 1} | {state} | {hint if first in designed else ''} |")
    print()
    print("| Idea | Arrows | Lesson | Levels |")
    print("|---|---|---|---|")
    use = {}
    for n, m in designed.items():
        use.setdefault(m["idea"], []).append(n)
    pools = [(1, M.ONE_IDEAS), (2, M.TWO_IDEAS), (3, M.THREE_IDEAS)]
    for arrows, pool in pools:
        for name in sorted(pool, key=lambda k: (min(use.get(k, [999])), k)):
            ns = use.get(name, [])
            print(f"| `{name}` | {arrows} | {M.LESSONS[name]} | {spans(ns) if ns else 'not in the set'} |")
    print()
    print(f"{len(M.ONE_IDEAS) + len(M.TWO_IDEAS) + len(M.THREE_IDEAS)} ideas in the generator; "
          f"{len(use)} of them in the {len(designed)} levels.")


DOC = os.path.join(M.ROOT, "docs", "levels.md")
BEGIN, END = "<!-- level_notes:begin -->", "<!-- level_notes:end -->"


def write():
    buf = io.StringIO()
    with contextlib.redirect_stdout(buf):
        main()
    with open(DOC) as f:
        text = f.read()
    a, b = text.index(BEGIN) + len(BEGIN), text.index(END)
    with open(DOC, "w") as f:
        f.write(text[:a] + "\n" + buf.getvalue() + text[b:])


if __name__ == "__main__":
    write() if "--write" in sys.argv[1:] else main()
