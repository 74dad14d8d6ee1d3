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

import make_levels as M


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


# What a player does in a level, from its idea and its plan: each action and how it shows.
ACTIONS = [
    ("cut a rope", lambda m: True),
    ("tap a stick", lambda m: bool(m.get("taps"))),
    (
        "wait for the moment",
        lambda m: any(w in m["idea"] for w in ("swing", "carrier", "board"))
        or any(c.get("kills") for c in m.get("plan", [])),
    ),
    (
        "one arrow through two ropes",
        lambda m: any(w in m["idea"] for w in ("vee", "in_path")),
    ),
    ("aim low, under a roof", lambda m: "roof" in m["idea"]),
    ("leave a rope alone", lambda m: "decoy" in m["idea"]),
    ("cuts in order", lambda m: m.get("arrows", 1) > 1),
    ("three arrows", lambda m: m.get("arrows", 1) > 2),
]


def actions_table(designed):
    """One row an action, one column a chapter: how many of the chapter's levels ask for it."""
    chapters = sorted({M.chapter_of(n) for n in designed})
    print("| Action | " + " | ".join(f"Ch. {c}" for c in chapters) + " |")
    print("|---|" + "---|" * len(chapters))
    for name, asks in ACTIONS:
        counts = [sum(1 for n, m in designed.items() if M.chapter_of(n) == c and asks(m)) for c in chapters]
        print(f"| {name} | " + " | ".join(str(k) for k in counts) + " |")
    print(
        "| distinct actions | "
        + " | ".join(
            str(
                sum(
                    1
                    for _, asks in ACTIONS[1:]
                    if any(asks(m) for n, m in designed.items() if M.chapter_of(n) == c)
                )
                + 1
            )
            for c in chapters
        )
        + " |"
    )


TABLE = os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
    "docs",
    "levels-difficulty.tsv",
)


def thoughtless_shares():
    """{level: share} from the thoughtless column of docs/levels-difficulty.tsv, when it has one."""
    if not os.path.exists(TABLE):
        return {}
    with open(TABLE) as f:
        head = f.readline().rstrip("\n").split("\t")
        if "thoughtless" not in head:
            return {}
        rows = [dict(zip(head, line.rstrip("\n").split("\t"))) for line in f]
    return {int(r["level"]): float(r["thoughtless"]) for r in rows if r.get("thoughtless")}


def thoughtless_table(metas):
    """Per chapter: how often a thoughtless player passes its levels past the opener."""
    shares = thoughtless_shares()
    if not shares:
        return
    print("How often a thoughtless player passes (`ropeshot check --only thoughtless`, 200 tries a")
    print("level; openers left out; the rule it is measured against is at most 5%):")
    print()
    print("| Chapter | Levels | Over 5% | 30% or more | Median | Highest |")
    print("|---|---|---|---|---|---|")
    rows = []
    for first, _ in sorted(M.OPENERS.items()):
        c = M.chapter_of(first)
        ns = [
            n
            for n in metas
            if M.chapter_of(n) == c and n != first and not metas[n].get("opener") and n in shares
        ]
        rows += ns
        v = sorted(shares[n] for n in ns)
        if not v:
            continue
        top = max(ns, key=lambda n: shares[n])
        print(
            f"| {c} | {len(ns)} | {sum(x > 0.05 for x in v)} | {sum(x >= 0.3 for x in v)} | "
            f"{100 * v[len(v) // 2]:.1f}% | {100 * shares[top]:.1f}% (Level {top}) |"
        )
    v = [shares[n] for n in rows]
    print(
        f"| all | {len(v)} | {sum(x > 0.05 for x in v)} | {sum(x >= 0.3 for x in v)} | "
        f"{100 * sorted(v)[len(v) // 2]:.1f}% | {100 * max(v):.1f}% |"
    )
    print()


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
    thoughtless_table(metas)
    print("What the levels of each chapter ask a player to do (a level can ask for several):")
    print()
    actions_table(designed)
    print()
    print(
        f"{len(M.ONE_IDEAS) + len(M.TWO_IDEAS) + len(M.THREE_IDEAS)} ideas in the generator; "
        f"{len(use)} of them in the {len(designed)} levels."
    )


DOC = os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
    "docs",
    "levels.md",
)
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
