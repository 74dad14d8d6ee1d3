#!/usr/bin/env python3
"""Writes the level scenes content/levels/Level1.json .. Level280.json.

Every level is built from a recipe: a main idea (what the player has to do), chosen by the
level's place in the difficulty curve and by its arrow scale, plus side pieces (spikes, targets,
enemies on other ledges, springs) whose number grows as the game goes on. Layout parameters come
from a random generator seeded with the level number, so the output is the same on every run;
`--check` verifies that the committed files still match.

A level also carries a "plan" under "meta": the ropes to cut in order, with the point to aim at
and a window of release times. tools/levels/solve_levels.py turns the plan into a reference
solution by replaying candidates in the game (`ropeshot sim`) and writes it under "solution".
Running this tool again keeps every solution whose level layout did not change.

World coordinates: the camera shows x in [-8.89, 8.89] and y in [-5, 5]; the ground's top is at
y = -4; ledges of the three heights have their tops at y = -2, -0.5 and 1; the bow stands at
(-7, -3).
"""
import argparse
import functools
import hashlib
import itertools
import json
import math
import os
import random
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LEVELS = os.path.join(ROOT, "content", "levels")

MAX_LEVEL = 280
ARROW2 = {
    223,
    224,
    225,
    226,
    227,
    228,
    229,
    230,
    231,
    234,
    235,
    236,
    237,
    238,
    239,
    240,
    241,
    242,
    198,
    202,
    203,
    204,
    205,
    206,
    207,
    208,
    209,
    210,
    211,
    213,
    214,
    217,
    218,
    219,
    220,
    222,
    4,
    181,
    23,
    24,
    25,
    57,
    62,
    63,
    111,
    112,
    110,
    151,
    179,
    180,
    52,
    70,
    192,
    193,
    243,
    244,
    10,
    268,
    269,
    270,
    271,
    272,
    273,
    274,
    275,
}
ARROW3 = {90, 212, 232, 233, 238, 239, 245}

GROUND_TOP = -4.0
LEDGE_TOP = {1: -2.0, 2: -0.5, 3: 1.0}
LEDGE_H = 0.5
BOW = (-7.0, -3.0)
LINK = 0.3077  # hinge spacing of one rope link
BOY_FEET = 1.24  # the boy's feet below his origin
BOY_GRIP = 0.3  # the rope grips the boy (and a saw) this far above the origin
POS_NAMES = {0: "Top", 1: "Ground", 3: "Level1", 4: "Level2", 5: "Level3"}


def arrows_for(n):
    if n in ARROW3:
        return 3
    if n in ARROW2:
        return 2
    return 1


def rnd(r, a, b, step=0.1):
    """A value in [a, b] on a grid, so that the files read well."""
    if b < a:
        a, b = b, a
    k = int(round((b - a) / step))
    return round(a + step * r.randint(0, k), 3)


# The pause and hint buttons came after the first four chapters were laid out. Those levels keep
# the rolls they had (`ropeshot check` measures what the real screen hides, and passes them);
# from the fifth chapter on the generator keeps clear of the pause button beside the shot
# counter, and keeps hooks right of the caption below the whole row of buttons.
NEW_BUTTONS = True


def hook_y(r, x, lo, hi):
    """A hook height in [lo, hi], kept under the level caption at the top middle of the view."""
    if abs(x) < 2.4:
        hi = min(hi, 3.1)
    elif x > 5.8:
        hi = min(hi, 3.4)
    elif x > 3.25 and NEW_BUTTONS:
        hi = min(hi, 3.4)
    lo = min(lo, hi)
    return rnd(r, lo, hi)


def hang_drop(links):
    """How far below its hook the origin of a hanging boy or saw sits."""
    return (links - 0.5) * LINK + LINK / 2 - BOY_GRIP


def links_to_clear(hy, surface_y, r, lo=0.6, hi=2.4, least=5):
    """A link count that leaves a hanging boy's feet between lo and hi above a surface (at
    least `least` links, so that an arrow cutting near the hook clears his head)."""
    ok = [n for n in range(least, 23) if lo <= hy - hang_drop(n) - BOY_FEET - surface_y <= hi]
    if not ok:
        ok = [n for n in range(3, 12) if lo <= hy - hang_drop(n) - BOY_FEET - surface_y <= hi]
    return r.choice(ok) if ok else least


class Level:
    def __init__(self, number, r):
        self.n = number
        self.r = r
        self.objects = []
        self.names = {}
        self.notes = []
        self.plan = []  # cuts in order: {"rope", "aim": [x, y], "after": [lo, hi]}
        self.taps = []  # presses on sticks: {"at": [x, y], "after": s}
        self.busy = []  # x ranges on the ground taken by pieces: (x0, x1)
        self.bow_clear = True
        self.unfit = False  # the layout's own pieces could not be placed
        self.idea = ""
        self.hint = ""

    def name(self, base):
        k = self.names.get(base, 0) + 1
        self.names[base] = k
        return base if k == 1 else f"{base}{k}"

    def add(self, obj):
        self.objects.append(obj)
        return obj

    def point(self, base, x, y):
        """An empty object whose position a moving piece reads (a waypoint)."""
        nm = self.name(base)
        self.add({"name": nm, "id": nm, "position": [round(x, 3), round(y, 3)]})
        return "@" + nm

    def mover(self, base, x0, x1, y):
        """A moving piece's name and its two waypoints `<name>From` (x0, y) and `<name>To` (x1, y)."""
        ident = self.name(base)
        return ident, self.point(ident + "From", x0, y), self.point(ident + "To", x1, y)

    # ---- terrain ----
    def ground(self):
        self.add({"template": "templates/terrain/ground", "name": "Ground"})

    def ledge(self, height, x0, x1, rtl=False):
        kind = f"ledge_rtl_level{height}" if rtl else f"ledge_level{height}"
        w = round(x1 - x0, 3)
        tag = f"Level{height}RightToLeft" if rtl else f"Level{height}"
        return self.add(
            {
                "template": f"templates/terrain/{kind}",
                "name": self.name(tag),
                "position": [round((x0 + x1) / 2, 3), LEDGE_TOP[height] - LEDGE_H / 2],
                "components": [
                    {"type": "SpriteRenderer", "size": [w, LEDGE_H]},
                    {"type": "BoxCollider2D", "size": [w, LEDGE_H]},
                ],
            }
        )

    def goal(self, x, surface_y):
        self.add(
            {
                "template": "templates/goal",
                "name": "Goal",
                "position": [round(x, 3), round(surface_y + 0.8, 3)],
            }
        )

    def spikes(self, x, surface_y, width=2.0):
        k = round(width / 2.0, 3)
        self.add(
            {
                "template": "templates/spikes",
                "name": self.name("Spikes"),
                "position": [round(x, 3), round(surface_y + 0.25, 3)],
                "scale": [k, 1, 1],
            }
        )

    def circle(self, x, y):
        self.add(
            {
                "template": "templates/circle",
                "name": self.name("Circle"),
                "position": [round(x, 3), round(y, 3)],
            }
        )

    def spring(self, x, surface_y, small=False):
        t = "templates/spring_small" if small else "templates/spring"
        self.add(
            {
                "template": t,
                "name": self.name("Spring"),
                "position": [round(x, 3), round(surface_y + 0.3, 3)],
            }
        )

    # ---- ropes ----
    def rope(self, hook_x, hook_y, links, holds, name=None, aim_frac=0.12, after=(1.0, 1.0)):
        nm = name or self.name("Rope")
        dist = round((links - 0.5) * LINK, 4)
        self.add(
            {
                "template": "templates/rope",
                "name": nm,
                "id": nm,
                "position": [round(hook_x, 3), round(hook_y, 3)],
                "components": [
                    {
                        "type": "Rope",
                        "boy": "@" + holds,
                        "links": links,
                        "RopeDistance": dist,
                    }
                ],
            }
        )
        # The point to aim at is worked out from the final layout (see aim_points): near the
        # hook by default, where the arrow passes well above what the rope holds.
        return {"rope": nm, "frac": aim_frac, "after": list(after)}

    def aim_points(self):
        """Points on each planned rope's line from its hook to what hangs on it."""
        by_id = {o.get("id"): o for o in self.objects if o.get("id")}
        for cut in self.plan:
            if "aim" in cut:
                cut.pop("frac", None)
                continue
            if "through" in cut:
                # One arrow through several ropes: the solver fits arcs through points on each.
                cut.pop("frac", None)
                cut["through"] = [self.rope_line(by_id, nm) for nm in cut["through"]]
                continue
            rope = by_id[cut["rope"]]
            hx, hy = rope["position"]
            end = by_id[rope["components"][0]["boy"][1:]]["position"]
            f = cut.pop("frac")
            ax, ay = hx + f * (end[0] - hx), hy + f * (end[1] - hy)
            ay = min(ay, hy - 0.25)
            cut["aim"] = [round(ax, 3), round(ay, 3)]
            if "carrier" in cut:
                cut["carrier"]["offset"] = [round(ax - hx, 3), round(ay - hy, 3)]

    def rope_line(self, by_id, name):
        """A rope's hook and the point it holds: the line an arrow has to cross."""
        rope = by_id[name]
        end = by_id[rope["components"][0]["boy"][1:]]["position"]
        return {
            "rope": name,
            "hook": rope["position"],
            "end": [end[0], round(end[1] + BOY_GRIP, 3)],
        }

    def boy(self, x, y):
        return self.add(
            {
                "template": "templates/boy",
                "id": "boy",
                "name": "Boy",
                "position": [round(x, 3), round(y, 3)],
            }
        )

    def hang_boy(self, hook_x, hook_y, links, dx=0.0, after=(1.0, 1.0), aim_frac=0.1):
        """The boy on one rope; `dx` starts him to one side so that he swings. Returns the cut."""
        drop = hang_drop(links)
        if dx:
            self.boy(hook_x + dx, hook_y - math.sqrt(max(drop * drop - dx * dx, 0.01)))
        else:
            self.boy(hook_x, hook_y - drop)
        return self.rope(hook_x, hook_y, links, "boy", after=after, aim_frac=aim_frac)

    def saw(self, hook_x, hook_y, links, after=(1.0, 1.0), kills=None, aim_frac=0.45):
        """A saw on a rope; `kills` names the enemy it is meant for, so that the solver can
        keep only release times at which the saw gets him."""
        ident = self.name("Saw")
        self.add(
            {
                "template": "templates/saw",
                "id": ident,
                "name": ident,
                "position": [round(hook_x, 3), round(hook_y - hang_drop(links), 3)],
            }
        )
        cut = self.rope(
            hook_x,
            hook_y,
            links,
            ident,
            name=self.name("SawRope"),
            after=after,
            aim_frac=aim_frac,
        )
        if kills:
            cut["kills"] = kills
        return cut

    # ---- enemies and movers ----
    def gunman(self, x0, x1, height, speed, at_right=False):
        """A gunman patrolling x0..x1; he starts at the left end walking right, or with
        `at_right` at the right end walking left. Returns his name."""
        y = (LEDGE_TOP[height] if height else GROUND_TOP) + 0.6
        ident, p1, p2 = self.mover("Gunman", x0, x1, y)
        self.add(
            {
                "template": "templates/gunman",
                "id": ident,
                "name": ident,
                "position": [round(x1 if at_right else x0, 3), round(y, 3)],
                "components": [
                    {
                        "type": "Enemy",
                        "Position1": p1,
                        "Position2": p2,
                        "StartPosition": p1 if at_right else p2,
                        "MovingSpeed": speed,
                        "EnemyCurrentPosition": POS_NAMES[height + 2 if height else 1],
                    }
                ],
            }
        )
        return ident

    def bear(self, x0, x1, height, speed):
        y = (LEDGE_TOP[height] if height else GROUND_TOP) + 0.47
        ident, p1, p2 = self.mover("Bear", x0, x1, y)
        self.add(
            {
                "template": "templates/bear",
                "id": ident,
                "name": ident,
                "position": [round(x0, 3), round(y, 3)],
                "components": [
                    {
                        "type": "Bear",
                        "Position1": p1,
                        "Position2": p2,
                        "StartPosition": p2,
                        "MovingSpeed": speed,
                        "BearCurrentPosition": POS_NAMES[height + 2 if height else 1],
                    }
                ],
            }
        )
        return ident

    def json(self):
        self.aim_points()
        meta = {
            "arrows": arrows_for(self.n),
            "chapter": chapter_of(self.n),
            "idea": self.idea,
            "about": "; ".join(self.notes),
            "plan": self.plan,
        }
        if self.hint:
            meta["opener"] = True
            meta["hint"] = self.hint
        if self.taps:
            meta["taps"] = self.taps
        return {
            "comment": f"Level {self.n}: " + meta["about"],
            "meta": meta,
            "include": ["templates/level/base", "templates/level/ui"],
            "objects": [
                {
                    "template": "templates/level/bow",
                    "name": "BowRig",
                    "position": list(BOW),
                }
            ]
            + self.objects,
        }


# ---------------------------------------------------------------------------------------------
# Main ideas. Each lays out the level around its lesson and records the cuts it needs.


def idea_drop(L, r):
    """One rope over the ground; the goal further right."""
    hx = rnd(r, -3.5, 3.0)
    hy = hook_y(r, hx, 3.0, 4.5)
    L.ground()
    L.plan.append(L.hang_boy(hx, hy, r.randint(5, 9)))
    L.goal(rnd(r, min(hx + 2.5, 7.5), 7.8), GROUND_TOP)
    L.notes.append("cut the rope and let him walk to the goal")
    return hx


def idea_ledge(L, r, height=None):
    """He lands on a ledge and walks along it, to a goal at its end or beyond."""
    h = height or r.choice([1, 2, 3])
    top = LEDGE_TOP[h]
    hx = rnd(r, -3.0, 2.0) if h < 3 else r.choice([rnd(r, -3.5, -2.5), rnd(r, 2.5, 3.0)])
    x0 = hx - rnd(r, 1.0, 2.0)
    x1 = min(hx + rnd(r, 3.0, 6.0), 8.6)
    L.ground()
    L.ledge(h, x0, x1)
    hy = hook_y(r, hx, 3.4, 4.6)
    L.plan.append(L.hang_boy(hx, hy, links_to_clear(hy, top, r)))
    if x1 > 7.0 or r.random() < 0.5:
        L.goal(x1 - 0.6, top)
        L.notes.append(f"land on the ledge of height {h} and walk to its end")
    else:
        L.goal(min(x1 + rnd(r, 1.2, 2.5), 8.4), GROUND_TOP)
        L.notes.append(f"land on the ledge of height {h}, walk off it and on to the goal")
    return hx


def idea_rtl(L, r):
    """A right-to-left ledge: he walks left, and the goal waits at its left end."""
    h = r.choice([1, 2, 3])
    top = LEDGE_TOP[h]
    hx = rnd(r, 0.5, 4.5) if h < 3 else rnd(r, 2.5, 4.5)
    x0 = max(hx - rnd(r, 3.0, 5.5), -5.0)
    x1 = min(hx + rnd(r, 1.0, 2.0), 8.6)
    L.ground()
    L.ledge(h, x0, x1, rtl=True)
    hy = hook_y(r, hx, 3.4, 4.6)
    L.plan.append(L.hang_boy(hx, hy, links_to_clear(hy, top, r)))
    L.goal(x0 + 0.6, top)
    L.notes.append(f"a right-to-left ledge of height {h}: he walks left to the goal")
    return hx


def idea_spikes(L, r):
    """Spikes on the ground behind him and in front: drop him between them."""
    hx = rnd(r, -2.0, 2.0)
    hy = hook_y(r, hx, 3.2, 4.5)
    L.ground()
    L.plan.append(L.hang_boy(hx, hy, r.randint(5, 8)))
    L.spikes(hx - rnd(r, 1.6, 2.6), GROUND_TOP, width=2.0)
    gx = rnd(r, min(hx + 2.5, 7.8), 7.8)
    L.goal(gx, GROUND_TOP)
    L.notes.append("spikes lie close by: drop him clear of them")
    return hx


def idea_swing(L, r):
    """He swings; drop him while he is over the far side of the spikes below."""
    hx = rnd(r, -1.0, 2.0)
    hy = hook_y(r, hx, 3.6, 4.6)
    links = r.randint(7, 9)
    L.ground()
    cut = L.hang_boy(hx, hy, links, dx=-rnd(r, 1.2, 1.8), after=(0.6, 5.0), aim_frac=0.1)
    L.plan.append(cut)
    L.spikes(hx - 0.6, GROUND_TOP, width=rnd(r, 2.4, 3.0, 0.2))
    L.goal(rnd(r, min(hx + 3.2, 7.8), 7.8), GROUND_TOP)
    L.notes.append("he swings over spikes: wait for the swing before the cut")
    return hx


def idea_spring(L, r):
    """He lands on a spring, which throws him up onto a ledge to the right."""
    hx = rnd(r, -3.5, -0.5)
    hy = hook_y(r, hx, 3.4, 4.4)
    L.ground()
    L.spring(hx, GROUND_TOP, small=r.random() < 0.5)
    L.plan.append(L.hang_boy(hx, hy, links_to_clear(hy, GROUND_TOP + 0.6, r, 0.5, 2.5)))
    x0 = hx + rnd(r, 1.4, 2.0)
    L.ledge(1, x0, min(x0 + rnd(r, 3.0, 5.0), 8.6))
    L.goal(min(x0 + 2.5, 8.0), LEDGE_TOP[1])
    L.notes.append("a spring throws him up onto the ledge")
    return hx


def board_layout(L, r):
    """A board moving to and fro between two waypoints over spikes, and the ledge it carries
    him to, with the goal. Returns the middle of its path and the height of its top."""
    h = r.choice([1, 2])
    top = LEDGE_TOP[h]
    bx0 = rnd(r, -4.0, -1.5)
    bx1 = rnd(r, 2.0, 3.0)
    by = top - 0.15
    tag = f"MovingBoardLevel{h}"
    L.ground()
    ident, p1, p2 = L.mover("Board", bx0, bx1, by)
    L.add(
        {
            "template": "templates/board",
            "name": ident,
            "id": ident,
            "tag": tag,
            "position": [bx0, round(by, 3)],
            "components": [
                {
                    "type": "MovingBoard",
                    "Position1": p1,
                    "Position2": p2,
                    "StartPosition": p2,
                    "MovingSpeed": r.choice([1, 2]),
                }
            ],
        }
    )
    L.add(
        {
            "template": "templates/endpoint",
            "name": L.name("EndPoint"),
            "position": [round(bx1 + 1.0, 3), round(by, 3)],
        }
    )
    # Flush with the board at the end of its path: he steps across, and no gap catches a foot.
    lx0 = bx1 + 1.5
    L.ledge(h, lx0, 8.6)
    L.spikes(rnd(r, -1.0, 1.0), GROUND_TOP, width=2.0)
    L.goal(min(lx0 + 2.5, 8.0), top)
    return round((bx0 + bx1) / 2, 3), top


def idea_board(L, r):
    """He drops onto a moving board that carries him to a ledge and tells him to walk on."""
    mid, top = board_layout(L, r)
    hy = hook_y(r, mid, 3.6, 4.6)
    L.plan.append(L.hang_boy(mid, hy, links_to_clear(hy, top, r, 0.6, 1.6), after=(0.5, 8.0)))
    L.notes.append("ride the moving board to the ledge")
    return mid


def idea_board_vee(L, r):
    """Two ropes in a V hold him over the board's path: one arrow through both, at the moment
    the board passes under him."""
    mid, top = board_layout(L, r)
    twist_vee(L, r, mid, top, 1)
    L.plan[-1]["after"] = [0.5, 8.0]
    L.notes.append("a V over a moving board: one arrow through both as it passes under him")
    return mid


def idea_carrier(L, r):
    """A carrier moves his rope to and fro over spikes; drop him over the ledge."""
    h = r.choice([1, 2])
    top = LEDGE_TOP[h]
    cx0 = rnd(r, -3.5, -2.0)
    cx1 = rnd(r, 2.5, 4.0)
    cy = 3.2  # the carrier crosses the middle of the view: it runs below the caption
    L.ground()
    ident, p1, p2 = L.mover("Carrier", cx0, cx1, cy)
    links = links_to_clear(cy, top, r, 0.6, 1.8)
    cut = L.hang_boy(cx0, cy, links, after=(0.6, 6.0), aim_frac=0.1)
    L.add(
        {
            "template": "templates/carrier",
            "name": ident,
            "id": ident,
            "position": [cx0, cy],
            "components": [
                {
                    "type": "MovingPlayer",
                    "Position1": p1,
                    "Position2": p2,
                    "StartPosition": p2,
                    "MovingSpeed": r.choice([1, 2]),
                    "Rope1": "@" + cut["rope"],
                }
            ],
        }
    )
    cut["carrier"] = {
        "from": [cx0, cy],
        "to": [cx1, cy],
        "speed": L.objects[-1]["components"][0]["MovingSpeed"],
    }
    L.plan.append(cut)
    L.spikes(cx0 + 0.5, GROUND_TOP, width=2.0)
    L.spikes(cx0 + 2.5, GROUND_TOP, width=2.0)
    lx0 = cx1 - 1.0
    L.ledge(h, lx0, 8.6)
    L.goal(min(lx0 + 3.0, 8.0), top)
    L.notes.append("the carrier moves him: drop him over the ledge")
    return cx0


def idea_stick(L, r):
    """A stick stands in his way; tap it and it slides out of the path."""
    hx = rnd(r, -3.0, 0.0)
    hy = hook_y(r, hx, 3.2, 4.4)
    L.ground()
    L.plan.append(L.hang_boy(hx, hy, r.randint(5, 8)))
    sx = hx + rnd(r, 1.6, 2.6)
    L.add(
        {
            "template": "templates/stick",
            "name": L.name("Stick"),
            "position": [round(sx, 3), round(GROUND_TOP + 1.5, 3)],
            "rotation": 90,
        }
    )
    if "StickManager" not in L.names:
        L.names["StickManager"] = 1
        L.add({"name": "StickManager", "components": [{"type": "StickManager"}]})
    L.taps.append({"at": [round(sx, 3), round(GROUND_TOP + 1.5, 3)], "after": 3.0})
    L.goal(rnd(r, min(sx + 2.0, 7.8), 7.8), GROUND_TOP)
    L.notes.append("a stick blocks the way: tap it and it slides away")
    return hx


def links_reaching(length):
    """The links of a rope whose hold hangs `length` below its hook (at least three)."""
    return max(3, int(round((length + BOY_GRIP - LINK / 2) / LINK + 0.5)))


def where_ropes_meet(ax, ha, da, bx, hb, db):
    """Where a boy held by two ropes hangs: `da` below the hook (ax, ha) and `db` below the hook
    (bx, hb), under and between them."""
    d = math.hypot(bx - ax, hb - ha)
    l = (da * da - db * db + d * d) / (2 * d)
    hgt = math.sqrt(max(da * da - l * l, 0.25))
    ux, uy = (bx - ax) / d, (hb - ha) / d
    return ax + l * ux + hgt * uy, ha + l * uy - hgt * ux


def idea_two_ropes(L, r):
    """Two ropes hold him over spikes: the left one from a low hook, the right one from a high
    hook. Cut the right one first (its arrow passes over the low hook): he swings left on the
    other, and the second cut drops him onto a right-to-left ledge that walks him to the goal.
    An arrow always crosses ropes from left to right, so one arrow through both cuts the left
    rope first: he swings right, never left of where he hung, and falls on the spikes.
    """
    h = r.choice([1, 2])
    top = LEDGE_TOP[h]
    ax = rnd(r, -0.5, 1.0)
    ha = rnd(r, 3.2, 3.5)
    bx_ = max(ax + rnd(r, 2.8, 3.4), 2.5)
    # High on the right, so that the first arrow, aimed near the top of its rope, passes well
    # over the low hook on its way up.
    hb = rnd(r, 4.3, 4.6)
    # The lowest point of the swing under the left hook stays clear of the ledge.
    la = links_to_clear(ha, top, r, 0.5, 1.0, least=5)
    da = hang_drop(la)
    spread = rnd(r, 1.2, 1.7)
    py = ha - math.sqrt(max(da * da - spread * spread, 0.25))
    lb = links_reaching(math.hypot(bx_ - ax - spread, hb - py))
    db = hang_drop(lb)
    boy_x, boy_y = where_ropes_meet(ax, ha, da, bx_, hb, db)
    L.ground()
    L.boy(boy_x, boy_y)
    first = L.rope(bx_, hb, lb, "boy", after=(1.0, 1.0), aim_frac=0.12)
    first["alone"] = True
    L.plan.append(first)
    L.plan.append(L.rope(ax, ha, la, "boy", after=(0.6, 3.0), aim_frac=0.3))
    # He lands about as far left of the low hook as he hung to its right.
    land = 2 * ax - boy_x
    x0 = max(land - rnd(r, 1.8, 2.6), -5.0)
    L.ledge(h, x0, ax + 0.2, rtl=True)
    L.goal(x0 + 0.5, top)
    for k in range(3):
        L.spikes(boy_x + 2.0 * k, GROUND_TOP, width=2.0)
    L.notes.append("two ropes hold him over spikes: the right one first, then swing him onto the ledge")
    return boy_x


def low_boy(L, r, bx, surface, gap=(0.3, 0.6), links=None):
    """The boy from a low hook, his feet `gap` above the surface: arrows for the saws further
    right pass over him. His rope is long enough that an arrow a little off its aim still
    crosses it. Returns his cut."""
    links = links or r.choice([5, 6])
    hb = surface + rnd(r, gap[0], gap[1]) + BOY_FEET + hang_drop(links)
    return L.hang_boy(bx, round(hb, 3), links, after=(0.8, 1.6), aim_frac=0.5)


# How far the blade of a hanging saw reaches below the saw's origin, and the room it keeps over
# the head of the enemy it hangs above.
SAW_REACH = 1.2
SAW_CLEARS = 0.5


def keep_clear(L, hook_y, links, victim):
    """A saw whose blade hangs into the way of the enemy walking under it kills him with no
    arrow shot, and one arrow at the boy's rope then does the level's work: such a roll does
    not fit."""
    o = next(o for o in L.objects if o.get("id") == victim)
    head = o["position"][1] + SIZES[o["template"]][1] / 2
    if hook_y - hang_drop(links) - SAW_REACH < head + SAW_CLEARS:
        L.unfit = True


def saw_then_boy(L, r, bx, surface, enemy, gap=(0.3, 0.6)):
    """The boy hangs low near the left end of the surface, the saw high over the enemy's patrol
    further right. An arrow always crosses ropes from left to right, so one arrow through both
    drops the boy first: his fall is short, the saw's long, and the enemy gets him before the
    saw arrives. The saw has to go first, on an arrow of its own that passes over the boy: he
    hangs on a short rope from a low hook, so the level asks for two arrows in that order.

    And the saw has to wait: the enemy walks slowly right from the left end of his beat and
    the saw hangs near its right end, so he is under it only some nine seconds in. A saw cut
    at once, or after a pause of a few seconds, falls behind him."""
    ex0 = bx + rnd(r, 1.3, 1.6)
    speed = rnd(r, 0.5, 0.6, 0.05)
    # The saw's hook stays left of the buttons, where it may be high: a long rope, an easy
    # mark.
    ex1 = min(ex0 + 9.0 * speed, 5.9)
    speed = round((ex1 - ex0) / 9.0, 3)
    sx = round(ex1 - rnd(r, 0.2, 0.4), 3)
    hs = hook_y(r, sx, 4.3, 4.6)
    victim = enemy(ex0, ex1, speed)
    cut = L.saw(sx, hs, 8, after=(6.0, 11.0), kills=victim, aim_frac=0.35)
    keep_clear(L, hs, 8, victim)
    L.plan.append(cut)
    L.plan.append(low_boy(L, r, bx, surface, gap))
    # The saw's arrow arcs over the boy's hook.
    cut["over"] = [bx, L.objects[-1]["position"][1] + 0.3]
    L.goal(rnd(r, max(ex1 + 0.6, 6.0), 8.2), surface)


def idea_saw_gunman(L, r):
    """A gunman patrols the ledge he will land on: drop the saw on the gunman first."""
    h = r.choice([1, 2])
    top = LEDGE_TOP[h]
    # On the higher ledge he hangs higher too: nearer the middle, the arrows for the saw are
    # higher when they pass him.
    bx = rnd(r, -2.5, 0.0) if h == 1 else rnd(r, -0.5, 0.5)
    L.ground()
    L.ledge(h, bx - rnd(r, 1.0, 2.0), 8.6)
    saw_then_boy(L, r, bx, top, lambda a, b, v: L.gunman(a, b, h, v))
    L.notes.append("a gunman guards the ledge: drop the saw on him, then the boy")
    return bx


def idea_saw_bear(L, r):
    """A bear roams the ground or the lowest ledge below him: the saw first, then the boy."""
    bx = rnd(r, -2.5, 0.0)
    h = 1 if r.random() < 0.5 else 0
    top = LEDGE_TOP[h] if h else GROUND_TOP
    L.ground()
    if h:
        L.ledge(h, bx - rnd(r, 1.0, 2.0), 8.6)
    saw_then_boy(L, r, bx, top, lambda a, b, v: L.bear(a, b, h, v), gap=(0.3, 0.8))
    L.notes.append(
        "a bear roams below: drop the saw on it, then the boy"
        if not h
        else "a bear roams the ledge: drop the saw on it, then the boy"
    )
    return bx


def idea_saw_gunmen(L, r):
    """Two gunmen patrol one long ledge, each under a saw, and the boy hangs low over its far
    right, near the goal: he must not land while either lives. They walk in step, slowly, one
    beat apart, so they never come near each other: a saw that falls on one, and rolls on, never
    gets the other. The left saw hangs near the right end of its gunman's beat, the right one near
    the left end of his: the two gunmen are meant to pass under their saws half a round apart.
    The saws' arrows fly high over the boy's low hook; his own arrow flies under the saws' hooks.
    Three arrows: the left saw, then the right one as its gunman comes back, then the boy.

    Not yet true of every roll: `ropeshot solve` passes each level of this idea with two arrows.
    One lob through both saw ropes can get both gunmen; and one flight through the right saw's
    rope and then the boy's drops the saw first, whose short fall (its hook is kept low under the
    caption) gets its gunman before the boy lands and the gunman can draw."""
    h = 1
    top = LEDGE_TOP[h]
    x0 = rnd(r, -5.6, -5.0)
    beat = rnd(r, 2.6, 3.0)
    a0 = x0 + rnd(r, 0.3, 0.6)
    # Beats far enough apart that the first saw, wherever it rolls after its gunman, stays out
    # of the other one's way.
    b0 = a0 + beat + rnd(r, 1.2, 1.5)
    L.ground()
    L.ledge(h, x0, 8.6)
    # Slow walkers, both starting at the left ends of their beats.
    g1 = L.gunman(a0, a0 + beat, h, 0.6)
    g2 = L.gunman(b0, b0 + beat, h, 0.6)
    s1 = round(a0 + beat - rnd(r, 0.3, 0.4), 3)
    s2 = round(b0 + rnd(r, 0.3, 0.4), 3)
    # Long saw ropes: an arrow a little off its aim still crosses them.
    h1 = hook_y(r, s1, 4.3, 4.6)
    c1 = L.saw(s1, h1, 8, kills=g1, aim_frac=0.35)
    keep_clear(L, h1, 8, g1)
    h2 = hook_y(r, s2, 4.3, 4.6)
    c2 = L.saw(s2, h2, 8, kills=g2, aim_frac=0.35)
    keep_clear(L, h2, 8, g2)
    # When each gunman is under his saw: the left one reaches his near the end of his first
    # walk right, the right one comes back to his near the end of his walk back. A saw takes
    # about a second from the release to him; the solver's windows sit around those moments
    # (the second counts from when the first saw got its man).
    first = (beat - 0.35) / 0.6
    second = (2 * beat - 0.35) / 0.6
    c1["after"] = [round(max(0.5, first - 2.2), 1), round(first - 0.2, 1)]
    c2["after"] = [
        round(max(0.3, second - first - 2.2), 1),
        round(second - first + 0.2, 1),
    ]
    L.plan += [c1, c2]
    bx = round(b0 + beat + rnd(r, 1.2, 1.5), 3)
    L.plan.append(low_boy(L, r, bx, top))
    # Far enough that a gunman left alive gets him before he is there.
    L.goal(rnd(r, min(bx + 3.0, 8.2), 8.2), top)
    L.notes.append("two gunmen guard the ledge: a saw for each, then the boy")
    return bx


def idea_stairs(L, r):
    """Three ledges step down to the right: he lands on the top one and walks down them."""
    a = rnd(r, -4.2, -3.5)
    w3, w2 = rnd(r, 2.6, 3.2), rnd(r, 2.4, 3.0)
    L.ground()
    L.ledge(3, a, a + w3)
    L.ledge(2, a + w3 + 0.3, a + w3 + 0.3 + w2)
    x1 = a + w3 + w2 + 0.6
    L.ledge(1, x1, 8.6)
    L.spikes(rnd(r, a + 1.0, a + 3.0), GROUND_TOP, width=2.0)
    L.spikes(rnd(r, x1 - 1.0, x1 + 2.0), GROUND_TOP, width=2.0)
    hx = a + rnd(r, 0.5, 1.2)
    hy = hook_y(r, hx, 4.3, 4.6)
    L.plan.append(L.hang_boy(hx, hy, links_to_clear(hy, LEDGE_TOP[3], r, 0.5, 1.4)))
    L.goal(rnd(r, x1 + 2.0, 8.0), LEDGE_TOP[1])
    L.notes.append("three ledges step down to the goal")
    return hx


def idea_spring_rtl(L, r):
    """A spring throws him onto a right-to-left ledge; he walks back left to the goal."""
    hx = rnd(r, -3.5, -1.0)
    hy = hook_y(r, hx, 3.4, 4.4)
    L.ground()
    small = r.random() < 0.5
    L.spring(hx, GROUND_TOP, small=small)
    L.plan.append(L.hang_boy(hx, hy, links_to_clear(hy, GROUND_TOP + 0.6, r, 0.5, 2.5)))
    # The throw clears the ledge's near edge about 1.2 (small spring: 1.35) to the right and
    # comes down about 2.5 (3.6) to the right: the goal waits between the two.
    x0 = hx + (rnd(r, 1.35, 1.5) if small else rnd(r, 1.2, 1.4))
    L.ledge(1, x0, x0 + rnd(r, 4.0, 5.0), rtl=True)
    L.goal(x0 + 0.4, LEDGE_TOP[1])
    L.spikes(min(x0 + 6.0, 7.6), GROUND_TOP, width=2.0)
    L.notes.append("a spring throws him onto a right-to-left ledge")
    return hx


# ---------------------------------------------------------------------------------------------
# Where he lands and how he gets to the goal: the ground, a ledge, a right-to-left ledge, or a
# spring that throws him onto a ledge. Each returns the height he lands on under x = hx and the
# way he walks from there (+1 right, -1 left).


def land_ground(L, r, hx):
    L.ground()
    L.spikes(hx - rnd(r, 2.0, 2.6), GROUND_TOP, width=2.0)
    L.goal(rnd(r, min(hx + 2.8, 7.6), 7.8), GROUND_TOP)
    return GROUND_TOP, 1


def land_ledge(L, r, hx, h=None):
    h = h or r.choice([1, 2])
    top = LEDGE_TOP[h]
    x1 = min(hx + rnd(r, 3.5, 5.5), 8.6)
    L.ground()
    L.ledge(h, hx - rnd(r, 1.0, 1.6), x1)
    L.spikes(min(x1 + 1.2, 7.8), GROUND_TOP, width=2.0) if x1 < 6.2 else None
    L.goal(x1 - 0.6, top)
    return top, 1


def land_rtl(L, r, hx, h=None):
    h = h or r.choice([1, 2])
    top = LEDGE_TOP[h]
    x0 = max(hx - rnd(r, 3.5, 5.0), -5.0)
    L.ground()
    L.ledge(h, x0, min(hx + rnd(r, 1.0, 1.6), 8.6), rtl=True)
    L.goal(x0 + 0.6, top)
    L.spikes(hx + rnd(r, 2.4, 3.0), GROUND_TOP, width=2.0)
    return top, -1


def land_spring(L, r, hx):
    L.ground()
    small = r.random() < 0.5
    L.spring(hx, GROUND_TOP, small=small)
    x0 = hx + (rnd(r, 1.35, 1.5) if small else rnd(r, 1.2, 1.4))
    L.ledge(1, x0, min(x0 + rnd(r, 3.5, 5.0), 8.6))
    L.goal(min(x0 + 2.8, 8.0), LEDGE_TOP[1])
    return GROUND_TOP + 0.6, 1


def land_stairs(L, r, hx):
    """Three ledges step down to the right from under him; the goal waits on the lowest."""
    a = hx - rnd(r, 0.7, 1.0)
    w3, w2 = rnd(r, 2.8, 3.2), rnd(r, 2.2, 2.8)
    L.ground()
    L.ledge(3, a, a + w3)
    L.ledge(2, a + w3 + 0.3, a + w3 + 0.3 + w2)
    x1 = a + w3 + w2 + 0.6
    L.ledge(1, x1, 8.6)
    L.spikes(rnd(r, a + 1.0, a + 2.4), GROUND_TOP, width=2.0)
    L.goal(rnd(r, min(x1 + 1.6, 7.8), 8.0), LEDGE_TOP[1])
    return LEDGE_TOP[3], 1


def land_springback(L, r, hx):
    """A spring under him throws him onto a right-to-left ledge, which walks him back left."""
    L.ground()
    small = r.random() < 0.5
    L.spring(hx, GROUND_TOP, small=small)
    # The throw clears the ledge's near edge about 1.2 (small spring: 1.35) to the right and
    # comes down about 2.5 (3.6) to the right: the goal waits between the two.
    x0 = hx + (rnd(r, 1.35, 1.5) if small else rnd(r, 1.2, 1.4))
    L.ledge(1, x0, x0 + rnd(r, 4.0, 5.0), rtl=True)
    L.goal(x0 + 0.4, LEDGE_TOP[1])
    L.spikes(min(x0 + 6.0, 7.6), GROUND_TOP, width=2.0)
    return GROUND_TOP + 0.6, 1


LANDINGS = {
    "ground": land_ground,
    "ledge": land_ledge,
    "rtl": land_rtl,
    "spring": land_spring,
    "stairs": land_stairs,
    "springback": land_springback,
}
WHERE = {
    "ground": "he walks on to the goal",
    "ledge": "he lands on the ledge",
    "rtl": "he walks back left along a ledge",
    "spring": "the spring throws him onto the ledge",
    "stairs": "he walks down three steps to the goal",
    "springback": "a spring throws him back onto a ledge going left",
}


def hang_over(L, r, hx, surface, lo=0.8, hi=2.0, top=4.4, **kw):
    """The boy on one rope over x = hx, his feet lo..hi above the surface he lands on."""
    hy = hook_y(r, hx, 3.4, top)
    return L.hang_boy(hx, hy, links_to_clear(hy, surface, r, lo, hi), **kw)


# ---------------------------------------------------------------------------------------------
# The insight of a level: what the player has to see. Each `twist_*` adds the boy's rope(s) and
# what makes the thoughtless shot fail, over the landing laid out before it.


def twist_plain(L, r, hx, surface, way):
    L.plan.append(hang_over(L, r, hx, surface))


def twist_roof(L, r, hx, surface, way):
    """A roof shields the top of his rope from the bow: an arrow aimed near the hook stops in
    it (it holds arrows as the ground does). A flat arrow aimed low on the rope, just above
    his head, passes under it."""
    hy = hook_y(r, hx, 3.6, 4.6)
    cut = L.hang_boy(hx, hy, links_to_clear(hy, surface, r, 0.6, 1.6, least=8), aim_frac=0.7)
    L.plan.append(cut)
    # The roof ends a little left of the rope, across the path of a flat arrow aimed at the
    # rope's top, where that path still climbs: it meets the roof from below.
    x1 = hx - rnd(r, 0.5, 0.7)
    dx, dy = hx - BOW[0], hy - 0.3 - BOW[1]
    s2 = 17.0 * 17.0
    th = math.atan2(
        s2 - math.sqrt(max(s2 * s2 - 9.81 * (9.81 * dx * dx + 2 * dy * s2), 0.0)),
        9.81 * dx,
    )
    u = x1 - 0.8 - BOW[0]
    roof_y = round(BOW[1] + u * math.tan(th) - 9.81 * u * u / (2 * (17.0 * math.cos(th)) ** 2), 2)
    L.add(
        {
            "template": "templates/terrain/roof",
            "name": L.name("Roof"),
            "position": [round(x1 - 1.5, 3), roof_y],
        }
    )


def stick(L, x, y, rotation):
    L.add(
        {
            "template": "templates/stick",
            "name": L.name("Stick"),
            "position": [round(x, 3), round(y, 3)],
            "rotation": rotation,
        }
    )
    if "StickManager" not in L.names:
        L.names["StickManager"] = 1
        L.add({"name": "StickManager", "components": [{"type": "StickManager"}]})


def twist_gate(L, r, hx, surface, way):
    """A stick stands across his way: tap it and it slides up out of the path."""
    L.plan.append(hang_over(L, r, hx, surface))
    gate_stick(L, r, hx, surface, way)


def gate_stick(L, r, hx, surface, way):
    # Past the end of a stick he lands on, if there is one.
    near = (
        2.1
        if any(o.get("rotation") in (0, 180) for o in L.objects if o.get("template") == "templates/stick")
        else 1.4
    )
    sx = hx + way * rnd(r, near, near + 0.6)
    sy = surface + 1.5
    stick(L, sx, sy, 90)
    # After the stick he lands on, if any: two presses at one moment would be one.
    L.taps.append({"at": [round(sx, 3), round(sy + 0.8, 3)], "after": 2.5 if near < 2 else 3.5})


def twist_trapdoor(L, r, hx, surface, way):
    """He lands on a stick that holds him above where he should be: tap it away under him."""
    sy = surface + rnd(r, 0.9, 1.3)
    L.plan.append(hang_over(L, r, hx, sy + 0.25, 0.6, 1.4))
    stick(L, hx - way * 0.3, sy, 180 if way > 0 else 0)
    L.taps.append({"at": [round(hx - way * 1.1, 3), round(sy, 3)], "after": 2.5})


def twist_vee(L, r, hx, surface, way):
    """Two ropes hold him in a V: one rope cut alone leaves him hanging from the other, and
    two arrows cost a star. One arrow, just above his head, crosses both."""
    w = rnd(r, 0.9, 1.5)
    hy = hook_y(r, hx - w, 3.4, 4.2)
    hy2 = hook_y(r, hx + w, 3.4, 4.2)
    drop = min(hy, hy2) - surface - BOY_FEET - rnd(r, 0.8, 1.6)
    by = min(hy, hy2) - drop
    L.boy(hx, by)
    la = max(3, int(round((math.hypot(w, hy - by) + BOY_GRIP - LINK / 2) / LINK + 0.5)))
    lb = max(3, int(round((math.hypot(w, hy2 - by) + BOY_GRIP - LINK / 2) / LINK + 0.5)))
    L.rope(hx - w, hy, la, "boy", name="RopeLeft")
    L.rope(hx + w, hy2, lb, "boy", name="RopeRight")
    L.plan.append({"through": ["RopeLeft", "RopeRight"], "after": [1.0, 1.0]})


def twist_swing(L, r, hx, surface, way):
    """He starts to one side and swings; spikes lie under the middle of the swing, so the cut
    has to wait until he is over the far side."""
    hy = hook_y(r, hx, 3.8, 4.4)
    links = links_to_clear(hy, surface, r, 0.5, 1.6, least=7)
    L.plan.append(L.hang_boy(hx, hy, links, dx=way * -rnd(r, 1.4, 1.9), after=(0.5, 6.0), aim_frac=0.3))
    L.spikes(hx - way * 0.4, surface if surface > GROUND_TOP + 0.1 else GROUND_TOP, width=2.0)


TWISTS = {
    "plain": twist_plain,
    "roof": twist_roof,
    "gate": twist_gate,
    "trapdoor": twist_trapdoor,
    "vee": twist_vee,
    "swing": twist_swing,
}
LESSON = {
    "plain": "cut the rope",
    "roof": "a roof shields the top of his rope: cut it low, under the roof",
    "gate": "a stick bars his way: tap it away (taps cost no arrow)",
    "trapdoor": "he lands on a stick: tap it away under him",
    "vee": "two ropes in a V: one arrow just above his head cuts both",
    "swing": "he swings over spikes: cut when he is over the far side",
}


def combined(twist, landing, gate=False):
    """An idea made of an insight and a landing (and, with `gate`, a stick across his way)."""

    def idea(L, r):
        if landing == "spring":
            hx = rnd(r, -3.0, -0.5)
        elif landing == "rtl":
            hx = rnd(r, 0.5, 3.5)
        else:
            hx = rnd(r, -2.5, 1.5)
        if twist == "roof":
            # Right of the caption, where the hook may be high: a long rope under the roof.
            hx = rnd(r, 2.6, 4.4)
        if twist == "swing" and landing == "rtl":
            hx = rnd(r, 1.5, 3.5)
        if landing == "stairs":
            hx = rnd(r, -4.0, -2.8)
        elif landing == "springback":
            hx = rnd(r, -3.5, -1.0)
        surface, way = LANDINGS[landing](L, r, hx)
        if twist == "swing" and landing == "spring":
            # Over the spring he must land on it: the spikes lie beside it.
            surface = GROUND_TOP
        TWISTS[twist](L, r, hx, surface, way)
        if gate:
            gate_stick(L, r, hx, surface, way)
        L.notes.append(idea.lesson)
        return hx

    idea.__name__ = f"idea_{twist}_{'gate_' if gate else ''}{landing}"
    idea.lesson = f"{LESSON[twist]}; {WHERE[landing]}" + ("; tap away the stick in his way" if gate else "")
    return idea


def gate_and(base):
    """A stick across his way shortly before the goal: the idea's own moves, and a tap."""

    def idea(L, r):
        hx = base(L, r)
        goal = [o for o in L.objects if o.get("template") == "templates/goal"][-1]
        top = goal["position"][1] - 0.8
        sx = goal["position"][0] - 1.3
        stick(L, sx, top + 1.5, 90)
        L.taps.append({"at": [round(sx, 3), round(top + 2.3, 3)], "after": 0.5})
        L.notes.append("tap away the stick before the goal")
        return hx

    idea.__name__ = base.__name__ + "_gate"
    return idea


def decoy_and(base):
    """A saw on a short rope hangs over his way to the goal, high enough that he walks under
    it. Its rope is a decoy: cut it, and the saw lands on his path. A level that falls to
    shooting every rope in sight loses here; the arrows for the other ropes pass under or over
    its hook."""

    def idea(L, r):
        hx = base(L, r)
        goal = [o for o in L.objects if o.get("template") == "templates/goal"][-1]
        gx, surface = goal["position"][0], goal["position"][1] - 0.8
        ltr = gx > hx
        dx = gx - rnd(r, 1.2, 1.8) if ltr else gx + rnd(r, 1.2, 1.8)
        # Clear of the other ropes' hooks, and far enough along his way that he lands first.
        hooks = [o["position"][0] for o in L.objects if o.get("template") == "templates/rope"]
        if (dx - hx) * (1 if ltr else -1) < 1.0 or any(abs(dx - x) < 1.8 for x in hooks):
            L.unfit = True
        # Under the buttons and the caption the hook hangs low; between them it may be high.
        top = 3.4 if dx > 3.25 else 3.35 if abs(dx) < 2.05 else 4.5
        for links in (4, 3, 2):
            # The saw's lowest point above his head as he walks under it.
            if top - hang_drop(links) - 1.2 >= surface + 2.1:
                break
        else:
            L.unfit = True
        L.saw(dx, top, links)
        L.notes.append("leave the saw over his path alone")
        return hx

    idea.__name__ = base.__name__ + "_decoy"
    idea.lesson = "a saw hangs over his way: cutting its rope loses, so the arrows go around it"
    return idea


def idea_saw_in_path(L, r):
    """A saw hangs low on his way to the goal: it has to fall before he gets there. His rope
    and the saw's are far apart, and two arrows cost a star: one arrow along an arc through
    both."""
    hx = rnd(r, -2.5, 0.0)
    L.ground()
    L.spikes(hx - rnd(r, 2.0, 2.6), GROUND_TOP, width=2.0)
    hy = hook_y(r, hx, 3.0, 3.3)
    L.hang_boy(hx, hy, links_to_clear(hy, GROUND_TOP, r, 0.8, 1.6))
    sx = hx + rnd(r, 2.0, 3.0)
    hs = hook_y(r, sx, 3.0, 3.4)
    links = int(round((hs - (GROUND_TOP + 1.0 + 0.75) + BOY_GRIP - LINK / 2) / LINK + 0.5))
    L.saw(sx, hs, links)
    L.goal(rnd(r, min(sx + 2.0, 7.6), 7.8), GROUND_TOP)
    L.plan.append({"through": ["Rope", "SawRope"], "after": [1.0, 1.0]})
    L.notes.append("a saw hangs on his way: one arrow through his rope and the saw's")
    return hx


def idea_swing_right(L, r):
    """Two ropes hold him over spikes: the left one from a high hook, the right one from a low
    hook. Cut the left one first, with an arrow that passes over the low hook: he swings right
    on the other, and the second cut, when he is over the ledge, drops him there. One arrow
    through both ropes cuts them a moment apart: he falls almost straight onto the spikes.
    """
    h = r.choice([1, 2])
    top = LEDGE_TOP[h]
    bx_ = rnd(r, 0.5, 2.0)  # the low hook, on the right
    ax = bx_ - rnd(r, 2.8, 3.4)  # the high hook, on the left
    ha = hook_y(r, ax, 4.0, 4.5)
    # A long right rope: he takes well over a second to swing over to the right, longer than
    # any one arrow, however high it loops, takes from the left rope to the right one.
    lb = r.choice([7, 8])
    db = hang_drop(lb)
    hb = round(top + rnd(r, 0.5, 0.8) + BOY_FEET + db, 3)
    spread = min(rnd(r, 1.0, 1.4), db * 0.8)
    py = hb - math.sqrt(max(db * db - spread * spread, 0.25))
    la = links_reaching(math.hypot(bx_ - spread - ax, ha - py))
    da = hang_drop(la)
    boy_x, boy_y = where_ropes_meet(ax, ha, da, bx_, hb, db)
    L.ground()
    L.boy(boy_x, boy_y)
    first = L.rope(ax, ha, la, "boy", name="RopeLeft", after=(1.0, 1.0), aim_frac=0.3)
    first["alone"] = True
    L.plan.append(first)
    L.plan.append(L.rope(bx_, hb, lb, "boy", name="RopeRight", after=(0.4, 2.4), aim_frac=0.3))
    land = 2 * bx_ - boy_x
    # The ledge starts just short of the far end of his swing: cut too early, while he is still
    # on his way over, and he comes down on the spikes.
    x0 = min(land - 0.3, bx_ + 0.9)
    L.ledge(h, x0, 8.6)
    L.goal(rnd(r, min(x0 + 2.5, 7.8), 8.0), top)
    for k in range(2):
        L.spikes(boy_x - 2.0 * k, GROUND_TOP, width=2.0)
    L.notes.append("two ropes hold him over spikes: the left one first, then drop him onto the ledge")
    return boy_x


ONE_IDEAS = {}
for tw in ["roof", "gate", "trapdoor", "vee"]:
    for la in ["ground", "ledge", "rtl", "spring"]:
        ONE_IDEAS[f"{tw}_{la}"] = combined(tw, la)
# A swing alone is timing only, and its windows come round every period: some pause always
# meets one. Across his way a stick asks for a tap as well.
for tw, la in [
    ("roof", "ledge"),
    ("roof", "rtl"),
    ("vee", "ground"),
    ("vee", "rtl"),
    ("swing", "ledge"),
    ("swing", "ground"),
    ("swing", "rtl"),
    ("roof", "ground"),
    ("vee", "ledge"),
    ("vee", "spring"),
]:
    ONE_IDEAS[f"{tw}_gate_{la}"] = combined(tw, la, gate=True)
# Steps to walk down; a spring that throws him back onto a ledge going left.
for tw, la in [("gate", "stairs"), ("trapdoor", "springback"), ("vee", "springback")]:
    ONE_IDEAS[f"{tw}_{la}"] = combined(tw, la)
# Two sticks: one to drop him through, one that bars his way.
for tw, la in [
    ("trapdoor", "ground"),
    ("trapdoor", "ledge"),
    ("trapdoor", "rtl"),
    ("trapdoor", "spring"),
]:
    ONE_IDEAS[f"{tw}_gate_{la}"] = combined(tw, la, gate=True)
ONE_IDEAS.update(
    {
        "swing_spikes": idea_swing,
        "board": idea_board,
        "carrier": idea_carrier,
        "board_gate": gate_and(idea_board),
        "carrier_gate": gate_and(idea_carrier),
        "board_vee": idea_board_vee,
        "board_vee_gate": gate_and(idea_board_vee),
        "saw_in_path": idea_saw_in_path,
    }
)
TWO_IDEAS = {
    "two_ropes": idea_two_ropes,
    "saw_gunman": idea_saw_gunman,
    "saw_bear": idea_saw_bear,
    "swing_right": idea_swing_right,
    "saw_gunman_gate": gate_and(idea_saw_gunman),
    "saw_bear_gate": gate_and(idea_saw_bear),
}
THREE_IDEAS = {
    "saw_gunmen": idea_saw_gunmen,
    "saw_gunmen_gate": gate_and(idea_saw_gunmen),
}
# Decoys: the idea as it was, and a saw over his way whose rope must stay.
DECOYS = {
    1: [
        "board",
        "vee_ledge",
        "carrier",
        "trapdoor_ground",
        "roof_ledge",
        "vee_ground",
        "trapdoor_ledge",
        "roof_ground",
        "vee_rtl",
        "trapdoor_rtl",
        "board_vee",
    ],
    2: ["saw_gunman", "saw_bear"],
    3: ["saw_gunmen"],
}
for _k, _names in DECOYS.items():
    _ideas = ONE_IDEAS if _k == 1 else TWO_IDEAS if _k == 2 else THREE_IDEAS
    for _name in _names:
        _ideas[_name + "_decoy"] = decoy_and(_ideas[_name])
LESSONS = {
    k: getattr(f, "lesson", (f.__doc__ or "").split("\n")[0].strip())
    for k, f in {**ONE_IDEAS, **TWO_IDEAS, **THREE_IDEAS}.items()
}
LESSONS.update(
    {
        "swing_spikes": "he swings over spikes: wait for the swing before the cut",
        "board": "a moving board: drop him when it passes under him",
        "carrier": "the carrier moves his rope: cut when he is over the ledge",
        "board_gate": "ride the board, and tap away the stick that bars the ledge",
        "board_vee": "two ropes in a V over a moving board: one arrow through both as it passes under him",
        "board_vee_gate": "a V over a moving board, and a stick on the ledge to tap away",
        "carrier_gate": "cut when the carrier has him over the ledge, and tap the stick away",
        "saw_in_path": "a saw hangs on his way: one arrow along an arc through his rope and the saw's",
        "two_ropes": "two ropes: the right one first, then swing him onto the ledge",
        "saw_gunman": "a gunman guards the ledge: the saw on him first, then the boy",
        "saw_bear": "a bear roams below: the saw on it first, then the boy",
        "saw_gunmen": "two gunmen: a saw for each at the right moment, then the boy",
        "swing_right": "two ropes: the left one first, then drop him onto the ledge",
        "saw_gunman_gate": "the saw on the gunman, the boy, and a stick to tap away",
        "saw_bear_gate": "the saw on the bear, the boy, and a stick to tap away",
        "saw_gunmen_gate": "a saw for each gunman, the boy, and a stick to tap away",
    }
)
for _names in DECOYS.values():
    for _name in _names:
        LESSONS[_name + "_decoy"] = LESSONS[_name] + "; and leave the rope of the saw over his way alone"

# Chapters of forty levels. Each opens with a level that shows one thing alone, with a hint on
# screen; the chapter's new ideas arrive at the levels given, and the rest of the chapter draws
# from everything taught so far.
CHAPTER = 40
# Levels whose files this tool neither writes nor checks (tools/levels/kept.json): a level
# made by hand, or one whose layout has no solution a person can repeat yet. None at present.
KEPT_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kept.json")


@functools.lru_cache(maxsize=None)
def kept_levels():
    with open(KEPT_FILE) as f:
        return frozenset(json.load(f))


def kept(n):
    return n in kept_levels()


# Levels a thoughtless player was measured to fail (tools/levels/thoughtful.json): their files
# say so (meta.thoughtful), and `ropeshot check --design` holds each of them to it, so that a
# level once past him cannot fall back.
THOUGHTFUL_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "thoughtful.json")


@functools.lru_cache(maxsize=None)
def thoughtful_levels():
    with open(THOUGHTFUL_FILE) as f:
        return frozenset(json.load(f))


OPENERS = {
    1: ("plain_ground", "Drag back from the bow and let go: the arrow cuts the rope"),
    41: ("swing_spikes", "He swings: wait until he is over safe ground, then cut"),
    81: (
        "plain_stairs",
        "Steps: drop him on the top one and he walks down them to the goal",
    ),
    121: ("carrier", "The carrier moves his rope: cut when he is over the ledge"),
    161: ("board", "A moving board carries him: cut when it is under him"),
    201: ("saw_in_path", "One arrow can cut several ropes along its arc"),
    241: (
        "swing_right",
        "Two ropes: cut the left one first, then drop him as he swings over the ledge",
    ),
}
ONE_IDEAS["plain_ground"] = combined("plain", "ground")
ONE_IDEAS["plain_stairs"] = combined("plain", "stairs")
LESSONS["plain_ground"] = "cut the rope and let him walk to the goal"
LESSONS["plain_stairs"] = "cut the rope over the top step; he walks down three steps to the goal"
ARRIVE = {
    # chapter 1: one rope or two, sticks, and saws on enemies
    2: "vee_ground",
    3: "gate_ground",
    4: "saw_gunman",
    5: "trapdoor_ground",
    6: "vee_ledge",
    7: "gate_ledge",
    8: "trapdoor_ledge",
    9: "vee_rtl",
    10: "saw_bear",
    11: "gate_rtl",
    12: "trapdoor_rtl",
    14: "saw_in_path",
    16: "vee_spring",
    18: "gate_spring",
    20: "trapdoor_spring",
    23: "saw_gunman_gate",
    24: "saw_bear_gate",
    27: "vee_gate_ground",
    30: "vee_gate_rtl",
    # chapter 2 on: swings, roofs, boards, carriers
    42: "swing_gate_ground",
    44: "roof_ground",
    47: "swing_gate_ledge",
    50: "roof_ledge",
    55: "roof_gate_ledge",
    60: "roof_rtl",
    61: "vee_gate_ledge",
    65: "roof_spring",
    67: "swing_gate_rtl",
    70: "saw_bear_gate",
    72: "roof_gate_ground",
    75: "roof_gate_rtl",
    78: "vee_gate_spring",
    # chapter 3: stairs, springs that throw him back, two sticks
    82: "gate_stairs",
    83: "trapdoor_springback",
    84: "trapdoor_gate_ground",
    85: "vee_springback",
    88: "trapdoor_gate_ledge",
    90: "saw_gunmen",
    93: "trapdoor_gate_rtl",
    96: "trapdoor_gate_spring",
    111: "saw_gunman_gate",
    # chapter 4: carriers; chapter 5: moving boards
    122: "carrier_gate",
    162: "board_gate",
    164: "board_vee",
    165: "board_decoy",
    167: "board_vee_gate",
    170: "vee_ledge_decoy",
    174: "carrier_decoy",
    179: "saw_gunman_decoy",
    186: "trapdoor_ground_decoy",
    192: "saw_bear_decoy",
    # chapter 6: one arrow through several ropes, and more decoys
    212: "saw_gunmen_decoy",
    215: "trapdoor_ledge_decoy",
    216: "roof_ledge_decoy",
    221: "vee_ground_decoy",
    232: "saw_gunmen_gate",
    # chapter 7: the order of two cuts
    250: "roof_ground_decoy",
    255: "vee_rtl_decoy",
    260: "trapdoor_rtl_decoy",
    265: "board_vee_decoy",
}
for _n, (_idea, _hint) in OPENERS.items():
    ARRIVE[_n] = _idea


def ideas_of_scale(arrows):
    return ONE_IDEAS if arrows == 1 else TWO_IDEAS if arrows == 2 else THREE_IDEAS


def register(name, build, arrows, lesson=None, arrives=()):
    """Adds an idea as one unit: how it is built, the arrows its scale allows, its lesson (the
    first line of the builder's docstring unless given) and the levels it arrives at. Nothing
    else needs to know of it: the levels from its first arrival draw it, and only the chapters
    it arrives in and after are rolled anew."""
    ideas = ideas_of_scale(arrows)
    if name in ideas:
        raise SystemExit(f"the idea {name} is registered twice")
    ideas[name] = build
    LESSONS[name] = lesson or (build.__doc__ or "").split("\n")[0].strip()
    for n in arrives:
        if n in ARRIVE:
            raise SystemExit(f"Level{n}: {name} arrives where {ARRIVE[n]} already does")
        ARRIVE[n] = name


def check_arrivals():
    """Every arrival names a known idea of its level's scale: one that does not fit is an error,
    never a level quietly built from something else."""
    for n, name in sorted(ARRIVE.items()):
        if name not in ideas_of_scale(arrows_for(n)):
            scales = [k for k in (1, 2, 3) if name in ideas_of_scale(k)]
            what = f"a {scales[0]}-arrow idea" if scales else "no idea the generator knows"
            raise SystemExit(
                f"Level{n}: {name} arrives here, but it is {what} and the level is scored for "
                f"{arrows_for(n)} arrow{'s' if arrows_for(n) > 1 else ''}"
            )


def chapter_of(n):
    return (n - 1) // CHAPTER + 1


def pool_for(n):
    """The ideas of level n's arrow scale that have arrived by level n."""
    want = arrows_for(n)
    ideas = ONE_IDEAS if want == 1 else TWO_IDEAS if want == 2 else THREE_IDEAS
    seen = [i for m, i in sorted(ARRIVE.items()) if m <= n and i in ideas and not i.startswith("plain_")]
    if n > 2 * CHAPTER:
        # A lone swing is timing only, and some fixed pause always meets its window: from the
        # third chapter on it stays the opener of its own.
        seen = [i for i in seen if i != "swing_spikes"]
    # Two ropes cut left then right, far apart, is what a player tries anyway once a level has
    # two ropes: it opens the last chapter and is not drawn again.
    seen = [i for i in seen if i != "swing_right"]
    return sorted(set(seen)) or sorted(ideas)


def choose_idea(n, r):
    """The idea of level n: the one arriving there, or a draw from what has arrived. `r` is the
    level's fresh generator; the draw is its first use."""
    if n in ARRIVE and (n in OPENERS or rerolls().get(n, 0) < 3):
        return ARRIVE[n]
    pool = pool_for(n)
    if n > 2 * CHAPTER:
        # Later chapters lean on their own new ideas: half the draws come from those.
        first = (chapter_of(n) - 1) * CHAPTER + 1
        own = [a for m, a in sorted(ARRIVE.items()) if first <= m <= n and a in pool]
        if own and r.random() < 0.5:
            # In turn, not at random: a draw would give one of them five times running.
            return own[(n + rerolls().get(n, 0)) % len(own)]
    return r.choice(pool)


def decorate(L, r, n, hx):
    """Targets: rings high on the left that a trick shot may take down. They never sit on the
    line from the bow to a rope."""
    budget = 0 if n < 14 else min(2, 1 + n // 120)
    for _ in range(r.randint(0, budget)):
        L.circle(rnd(r, -5.5, -3.5), rnd(r, 2.6, 3.4))


# Levels whose first roll gave a layout without a clean solution, or one that fewer arrows than
# its scale can pass, get another roll: tools/levels/rerolls.json, kept by solve_levels.py --reroll.
REROLL_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rerolls.json")

_REROLL = None


def rerolls():
    """{slot: rolls} from tools/levels/rerolls.json, read once."""
    global _REROLL
    if _REROLL is None:
        _REROLL = {}
        if os.path.exists(REROLL_FILE):
            with open(REROLL_FILE) as f:
                _REROLL = {int(k): v for k, v in json.load(f).items()}
    return _REROLL


def set_rerolls(counts):
    """Builds from now on with these roll counts (the solver's --reroll raises them)."""
    global _REROLL
    _REROLL = dict(counts)


# The order of play within a chapter: a level is built in its slot (its seed, its roll, its
# place in the arrivals) and written to the file of the place it is played at, so that the
# one-arrow levels of a chapter get harder as it goes on. tools/levels/order_levels.py writes
# tools/levels/order.json from the measured difficulty: {file number: slot}, for the levels
# that moved. Openers, levels of more than one arrow and kept levels never move.
ORDER_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "order.json")


@functools.lru_cache(maxsize=None)
def slots():
    """{file number: slot} from tools/levels/order.json, read once."""
    if not os.path.exists(ORDER_FILE):
        return {}
    with open(ORDER_FILE) as f:
        return {int(k): v for k, v in json.load(f).items()}


def slot_of(n):
    """The slot whose level file n holds."""
    return slots().get(n, n)


def file_of(slot):
    return {v: k for k, v in slots().items()}.get(slot, slot)


def level_random(n, attempt=0):
    """The seeded generator a level is built with."""
    return random.Random(7919 * n + 17 + 1000003 * rerolls().get(n, 0) + 7777 * attempt)


# ---------------------------------------------------------------------------------------------
# Layout rules: every piece on screen and clear of the UI, the boy clear of every surface, and
# no level a near-copy of an earlier one.

# Screen rectangles of the level's UI in world units (x0, y0, x1, y1), from templates/level/ui
# and the shot counter's place in templates/level/bow, with a margin: the caption plate, the
# hint, replay and menu buttons, the shot counter and the pause button beside it.
UI_RECTS = [
    (-1.9, 3.55, 1.9, 5.0),
    (3.4, 3.6, 8.9, 5.0),
    (-8.9, 4.05, -6.7, 5.0),
    (-6.1, 3.6, -4.8, 5.0),
]
UI_RECTS_BEFORE_BUTTONS = [
    (-1.9, 3.55, 1.9, 5.0),
    (4.8, 3.6, 8.9, 5.0),
    (-8.9, 4.05, -6.7, 5.0),
]
VIEW = (-8.6, -4.9, 8.6, 4.9)
DECORATION = {"templates/circle"}
SAME_EVERYWHERE = {"templates/terrain/ground", "templates/level/bow"}
SIZES = {
    "templates/rope": (0.3, 0.3),
    "templates/terrain/roof": (3.2, 0.7),
    "templates/saw": (0.9, 2.1),
    "templates/stick": (3.0, 0.5),
    "templates/goal": (0.6, 1.6),
    "templates/gunman": (0.6, 1.2),
    "templates/bear": (1.4, 0.85),
    "templates/spring": (0.8, 0.6),
    "templates/spring_small": (0.8, 0.4),
    "templates/carrier": (0.8, 0.4),
}


def box(o):
    """The world box (x0, y0, x1, y1) of a piece that the player must see."""
    x, y = o["position"][:2]
    t = o.get("template", "")
    if t == "templates/saw":
        return (x - 0.45, y - 1.2, x + 0.45, y + 0.3)
    w, hgt = SIZES.get(t, (0.0, 0.0))
    if t in ("templates/stick", "templates/terrain/roof") and o.get("rotation") in (
        90,
        -90,
        270,
    ):
        w, hgt = hgt, w
    return (x - w / 2, y - hgt / 2, x + w / 2, y + hgt / 2)


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def surfaces(L):
    out = []
    for o in L.objects:
        t = o.get("template", "")
        if t == "templates/terrain/ground":
            out.append((-10, -5, 10, GROUND_TOP))
        elif (
            t.startswith("templates/terrain/ledge")
            or t == "templates/stick"
            or t == "templates/spring"
            or t == "templates/spring_small"
            or t == "templates/board"
            or t == "templates/terrain/roof"
        ):
            if t == "templates/board":
                w, hgt = 3.0, 0.3
            elif t.startswith("templates/terrain/ledge"):
                w, hgt = o["components"][0]["size"]
            else:
                b = box(o)
                out.append(b)
                continue
            x, y = o["position"]
            out.append((x - w / 2, y - hgt / 2, x + w / 2, y + hgt / 2))
    return out


def layout_faults(L):
    faults = ["pieces that do not fit"] if L.unfit else []
    rects = UI_RECTS if NEW_BUTTONS else UI_RECTS_BEFORE_BUTTONS
    for o in L.objects:
        t = o.get("template")
        if t in SIZES or t == "templates/saw":
            b = box(o)
            if any(overlaps(b, u) for u in rects):
                faults.append(f"{o['name']} under the UI")
            if b[0] < VIEW[0] or b[2] > VIEW[2] or b[1] < VIEW[1] or b[3] > VIEW[3]:
                faults.append(f"{o['name']} outside the view")
        if o.get("name", "").startswith(("CarrierFrom", "CarrierTo")):
            x, y = o["position"]
            if any(overlaps((x - 0.5, y - 0.3, x + 0.5, y + 0.3), u) for u in rects):
                faults.append(f"{o['name']} under the UI")
    for o in L.objects:
        if o.get("template") == "templates/boy":
            x, y = o["position"]
            body = (x - 0.25, y - BOY_FEET - 0.1, x + 0.25, y - 0.2)
            if any(overlaps(body, s) for s in surfaces(L)):
                faults.append("the boy starts touching a surface")
    return faults


def pieces(doc):
    """The pieces that make a layout, by kind: decoration, the ground and the bow (the same in
    every level) left out, and a rope told apart by what it holds."""
    template = {o.get("id"): o.get("template") for o in doc["objects"] if o.get("id")}
    kinds = {}
    for o in doc["objects"]:
        t = o.get("template")
        if t and t not in DECORATION and t not in SAME_EVERYWHERE and "position" in o:
            if t == "templates/rope":
                t += " holding " + str(template.get(o["components"][0]["boy"][1:]))
            kinds.setdefault(t, []).append(tuple(o["position"][:2]))
    return kinds


def layout_distance(a, b):
    """How far apart two layouts are: infinite unless they hold the same pieces kind for kind,
    else the largest distance between a piece and its partner, partners paired off to make
    that smallest."""
    if sorted((k, len(v)) for k, v in a.items()) != sorted((k, len(v)) for k, v in b.items()):
        return math.inf
    worst = 0.0
    for k, pa in a.items():
        pb = b[k]
        if len(pa) > 6:
            pa, pb = sorted(pa), sorted(pb)
            best = max(math.dist(p, q) for p, q in zip(pa, pb))
        else:
            best = min(max(math.dist(p, q) for p, q in zip(pa, perm)) for perm in itertools.permutations(pb))
        worst = max(worst, best)
    return worst


TWIN = 1.01  # no two layouts closer than this, piece by piece, in world units


def build(n, earlier=None):
    """Level n: the first roll of its seed whose layout keeps the rules and is no near-copy of
    an earlier level's."""
    global NEW_BUTTONS
    NEW_BUTTONS = n > 160
    for attempt in range(400):
        r = level_random(n, attempt)
        L = Level(n, r)
        L.idea = choose_idea(n, r)
        f = {**ONE_IDEAS, **TWO_IDEAS, **THREE_IDEAS}[L.idea]
        if n in OPENERS:
            L.hint = OPENERS[n][1]
        hx = f(L, r)
        decorate(L, r, n, hx)
        if layout_faults(L):
            continue
        doc = L.json()
        if earlier is not None:
            mine = pieces(doc)
            if any(layout_distance(mine, p) < TWIN for p in earlier):
                continue
        return L, doc
    raise SystemExit(f"Level{n}: no roll keeps the layout rules")


def layout_key(doc, placed=True):
    """A hash of the level without its solution (and, unless `placed`, without the comment
    that names its place, its about line and the mark that it is held to the thoughtless
    rule)."""
    d = dict(doc)
    d.pop("solution", None)
    if not placed:
        d.pop("comment", None)
        # Nor the words of its about line: a solution belongs to the layout, not to them.
        d["meta"] = {k: v for k, v in d.get("meta", {}).items() if k not in ("thoughtful", "about")}
    return hashlib.sha256(json.dumps(d, sort_keys=True).encode()).hexdigest()


def dump(doc):
    """One object a line: short files that still diff well."""
    head = {k: v for k, v in doc.items() if k != "objects"}
    lines = ["{"]
    for k, v in head.items():
        lines.append(f" {json.dumps(k)}: {json.dumps(v)},")
    lines.append(' "objects": [')
    objs = [" " + json.dumps(o) for o in doc["objects"]]
    lines.append(",\n".join(" " + o for o in objs))
    lines.append(" ]")
    lines.append("}")
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--only", type=int, nargs="*", help="level numbers to write (default: all)")
    ap.add_argument(
        "--check",
        action="store_true",
        help="verify that the files match; write nothing",
    )
    args = ap.parse_args()
    check_arrivals()
    os.makedirs(LEVELS, exist_ok=True)
    # Solutions by layout, whatever file holds it: a level that moves to another place in its
    # chapter keeps its solution.
    known = {}
    for name in os.listdir(LEVELS):
        with open(os.path.join(LEVELS, name)) as f:
            d = json.load(f)
        if "solution" in d:
            known[layout_key(d, placed=False)] = d["solution"]
    earlier = []
    bad = 0
    for slot in range(1, MAX_LEVEL + 1):
        if kept(slot):
            continue
        _, doc = build(slot, earlier)
        earlier.append(pieces(doc))
        n = file_of(slot)
        doc["comment"] = f"Level {n}: " + doc["meta"]["about"]
        if n in thoughtful_levels():
            doc["meta"]["thoughtful"] = True
        if args.only and n not in args.only:
            continue
        path = os.path.join(LEVELS, f"Level{n}.json")
        old = None
        if os.path.exists(path):
            with open(path) as f:
                old = json.load(f)
        if layout_key(doc, placed=False) in known:
            doc["solution"] = known[layout_key(doc, placed=False)]
        if args.check:
            if old is None or layout_key(old) != layout_key(doc):
                print(
                    f"Level{n}: the file differs from the generator's output",
                    file=sys.stderr,
                )
                bad += 1
            continue
        with open(path, "w") as f:
            f.write(dump(doc))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
