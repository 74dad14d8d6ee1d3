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
import hashlib
import json
import math
import os
import random
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LEVELS = os.path.join(ROOT, "content", "levels")

MAX_LEVEL = 280
ARROW2 = {223, 224, 225, 226, 227, 228, 229, 230, 231, 234, 235, 236, 237, 238, 239, 240, 241,
          242, 198, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 213, 214, 217, 218, 219,
          220, 222, 4, 181, 23, 24, 25, 57, 62, 63, 111, 112, 110, 151, 179, 180, 52,
          70, 192, 193, 243, 244, 10, 268, 269, 270, 271, 272, 273, 274, 275}
ARROW3 = {90, 212, 232, 233, 238, 239, 245}

GROUND_TOP = -4.0
LEDGE_TOP = {1: -2.0, 2: -0.5, 3: 1.0}
LEDGE_H = 0.5
BOW = (-7.0, -3.0)
LINK = 0.3077          # hinge spacing of one rope link
BOY_FEET = 1.24        # the boy's feet below his origin
BOY_GRIP = 0.3         # the rope grips the boy (and a saw) this far above the origin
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


def hook_y(r, x, lo, hi):
    """A hook height in [lo, hi], kept under the level caption at the top middle of the view."""
    if abs(x) < 2.4:
        hi = min(hi, 3.5)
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
        self.plan = []        # cuts in order: {"rope", "aim": [x, y], "after": [lo, hi]}
        self.taps = []        # presses on sticks: {"at": [x, y], "after": s}
        self.busy = []        # x ranges on the ground taken by pieces: (x0, x1)
        self.bow_clear = True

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
        return self.add({"template": f"templates/terrain/{kind}", "name": self.name(tag),
                         "position": [round((x0 + x1) / 2, 3), LEDGE_TOP[height] - LEDGE_H / 2],
                         "components": [{"type": "SpriteRenderer", "size": [w, LEDGE_H]},
                                        {"type": "BoxCollider2D", "size": [w, LEDGE_H]}]})

    def goal(self, x, surface_y):
        self.add({"template": "templates/goal", "name": "Goal", "position": [round(x, 3), round(surface_y + 0.8, 3)]})

    def spikes(self, x, surface_y, width=2.0):
        k = round(width / 2.0, 3)
        self.add({"template": "templates/spikes", "name": self.name("Spikes"),
                  "position": [round(x, 3), round(surface_y + 0.25, 3)], "scale": [k, 1, 1]})

    def circle(self, x, y):
        self.add({"template": "templates/circle", "name": self.name("Circle"), "position": [round(x, 3), round(y, 3)]})

    def spring(self, x, surface_y, small=False):
        t = "templates/spring_small" if small else "templates/spring"
        self.add({"template": t, "name": self.name("Spring"), "position": [round(x, 3), round(surface_y + 0.3, 3)]})

    # ---- ropes ----
    def rope(self, hook_x, hook_y, links, holds, name=None, aim_frac=0.12, after=(1.0, 1.0)):
        nm = name or self.name("Rope")
        dist = round((links - 0.5) * LINK, 4)
        self.add({"template": "templates/rope", "name": nm, "id": nm, "position": [round(hook_x, 3), round(hook_y, 3)],
                  "components": [{"type": "Rope", "boy": "@" + holds, "links": links, "RopeDistance": dist}]})
        # The point to aim at is worked out from the final layout (see aim_points): near the
        # hook by default, where the arrow passes well above what the rope holds.
        return {"rope": nm, "frac": aim_frac, "after": list(after)}

    def aim_points(self):
        """Points on each planned rope's line from its hook to what hangs on it."""
        by_id = {o.get("id"): o for o in self.objects if o.get("id")}
        for cut in self.plan:
            rope = by_id[cut["rope"]]
            hx, hy = rope["position"]
            end = by_id[rope["components"][0]["boy"][1:]]["position"]
            f = cut.pop("frac")
            ax, ay = hx + f * (end[0] - hx), hy + f * (end[1] - hy)
            ay = min(ay, hy - 0.25)
            cut["aim"] = [round(ax, 3), round(ay, 3)]
            if "carrier" in cut:
                cut["carrier"]["offset"] = [round(ax - hx, 3), round(ay - hy, 3)]

    def boy(self, x, y):
        return self.add({"template": "templates/boy", "id": "boy", "name": "Boy", "position": [round(x, 3), round(y, 3)]})

    def hang_boy(self, hook_x, hook_y, links, dx=0.0, after=(1.0, 1.0), aim_frac=0.1):
        """The boy on one rope; `dx` starts him to one side so that he swings. Returns the cut."""
        drop = hang_drop(links)
        if dx:
            self.boy(hook_x + dx, hook_y - math.sqrt(max(drop * drop - dx * dx, 0.01)))
        else:
            self.boy(hook_x, hook_y - drop)
        return self.rope(hook_x, hook_y, links, "boy", after=after, aim_frac=aim_frac)

    def saw(self, hook_x, hook_y, links, after=(1.0, 1.0), kills=None):
        """A saw on a rope; `kills` names the enemy it is meant for, so that the solver can
        keep only release times at which the saw gets him."""
        ident = self.name("Saw")
        self.add({"template": "templates/saw", "id": ident, "name": ident,
                  "position": [round(hook_x, 3), round(hook_y - hang_drop(links), 3)]})
        cut = self.rope(hook_x, hook_y, links, ident, name=self.name("SawRope"), after=after)
        if kills:
            cut["kills"] = kills
        return cut

    # ---- enemies and movers ----
    def gunman(self, x0, x1, height, speed, at_right=False):
        """A gunman patrolling x0..x1; he starts at the left end walking right, or with
        `at_right` at the right end walking left. Returns his name."""
        y = (LEDGE_TOP[height] if height else GROUND_TOP) + 0.6
        ident, p1, p2 = self.mover("Gunman", x0, x1, y)
        self.add({"template": "templates/gunman", "id": ident, "name": ident,
                  "position": [round(x1 if at_right else x0, 3), round(y, 3)],
                  "components": [{"type": "Enemy", "Position1": p1, "Position2": p2, "StartPosition": p1 if at_right else p2,
                                  "MovingSpeed": speed, "EnemyCurrentPosition": POS_NAMES[height + 2 if height else 1]}]})
        return ident

    def bear(self, x0, x1, height, speed):
        y = (LEDGE_TOP[height] if height else GROUND_TOP) + 0.47
        ident, p1, p2 = self.mover("Bear", x0, x1, y)
        self.add({"template": "templates/bear", "id": ident, "name": ident, "position": [round(x0, 3), round(y, 3)],
                  "components": [{"type": "Bear", "Position1": p1, "Position2": p2, "StartPosition": p2,
                                  "MovingSpeed": speed, "BearCurrentPosition": POS_NAMES[height + 2 if height else 1]}]})
        return ident

    def json(self):
        self.aim_points()
        meta = {"arrows": arrows_for(self.n), "about": "; ".join(self.notes), "plan": self.plan}
        if self.taps:
            meta["taps"] = self.taps
        return {"comment": f"Level {self.n}: " + meta["about"], "meta": meta,
                "include": ["templates/level/base", "templates/level/ui"],
                "objects": [{"template": "templates/level/bow", "name": "BowRig", "position": list(BOW)}] + self.objects}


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


def idea_board(L, r):
    """He drops onto a moving board that carries him to a ledge and tells him to walk on."""
    h = r.choice([1, 2])
    top = LEDGE_TOP[h]
    bx0 = rnd(r, -4.0, -1.5)
    bx1 = rnd(r, 2.0, 3.0)
    by = top - 0.15
    tag = f"MovingBoardLevel{h}"
    L.ground()
    ident, p1, p2 = L.mover("Board", bx0, bx1, by)
    L.add({"template": "templates/board", "name": ident, "id": ident, "tag": tag, "position": [bx0, round(by, 3)],
           "components": [{"type": "MovingBoard", "Position1": p1, "Position2": p2, "StartPosition": p2,
                           "MovingSpeed": r.choice([1, 2])}]})
    L.add({"template": "templates/endpoint", "name": L.name("EndPoint"), "position": [round(bx1 + 1.0, 3), round(by, 3)]})
    lx0 = bx1 + 1.6
    L.ledge(h, lx0, 8.6)
    L.spikes(rnd(r, -1.0, 1.0), GROUND_TOP, width=2.0)
    mid = round((bx0 + bx1) / 2, 3)
    hy = hook_y(r, mid, 3.6, 4.6)
    L.plan.append(L.hang_boy(mid, hy, links_to_clear(hy, top, r, 0.6, 1.6), after=(0.5, 8.0)))
    L.goal(min(lx0 + 2.5, 8.0), top)
    L.notes.append("ride the moving board to the ledge")
    return mid


def idea_carrier(L, r):
    """A carrier moves his rope to and fro over spikes; drop him over the ledge."""
    h = r.choice([1, 2])
    top = LEDGE_TOP[h]
    cx0 = rnd(r, -3.5, -2.0)
    cx1 = rnd(r, 2.5, 4.0)
    cy = 3.7  # the carrier crosses the middle of the view: stay under the caption
    L.ground()
    ident, p1, p2 = L.mover("Carrier", cx0, cx1, cy)
    links = links_to_clear(cy, top, r, 0.6, 1.8)
    cut = L.hang_boy(cx0, cy, links, after=(0.6, 6.0), aim_frac=0.1)
    L.add({"template": "templates/carrier", "name": ident, "id": ident, "position": [cx0, cy],
           "components": [{"type": "MovingPlayer", "Position1": p1, "Position2": p2, "StartPosition": p2,
                           "MovingSpeed": r.choice([1, 2]), "Rope1": "@" + cut["rope"]}]})
    cut["carrier"] = {"from": [cx0, cy], "to": [cx1, cy], "speed": L.objects[-1]["components"][0]["MovingSpeed"]}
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
    L.add({"template": "templates/stick", "name": L.name("Stick"), "position": [round(sx, 3), round(GROUND_TOP + 1.5, 3)],
           "rotation": 90})
    if "StickManager" not in L.names:
        L.names["StickManager"] = 1
        L.add({"name": "StickManager", "components": [{"type": "StickManager"}]})
    L.taps.append({"at": [round(sx, 3), round(GROUND_TOP + 1.5, 3)], "after": 3.0})
    L.goal(rnd(r, min(sx + 2.0, 7.8), 7.8), GROUND_TOP)
    L.notes.append("a stick blocks the way: tap it and it slides away")
    return hx


def idea_two_ropes(L, r):
    """Two ropes hold him over spikes: the left one from a low hook, the right one from a high
    hook. Cut the right one first (its arrow passes over the low hook): he swings left on the
    other, and the second cut drops him onto a right-to-left ledge that walks him to the goal.
    An arrow always crosses ropes from left to right, so one arrow through both cuts the left
    rope first: he swings right, never left of where he hung, and falls on the spikes."""
    h = r.choice([1, 2])
    top = LEDGE_TOP[h]
    ax = rnd(r, -0.5, 1.0)
    ha = rnd(r, 3.2, 3.5)
    bx_ = max(ax + rnd(r, 2.8, 3.4), 2.5)
    hb = rnd(r, 4.1, 4.5)
    # The lowest point of the swing under the left hook stays clear of the ledge.
    la = links_to_clear(ha, top, r, 0.5, 1.0, least=5)
    da = hang_drop(la)
    spread = rnd(r, 1.2, 1.7)
    py = ha - math.sqrt(max(da * da - spread * spread, 0.25))
    lb = max(3, int(round((math.hypot(bx_ - ax - spread, hb - py) + BOY_GRIP - LINK / 2) / LINK + 0.5)))
    db = hang_drop(lb)
    # Where both ropes, at their lengths, meet under and between the hooks.
    d = math.hypot(bx_ - ax, hb - ha)
    l = (da * da - db * db + d * d) / (2 * d)
    hgt = math.sqrt(max(da * da - l * l, 0.25))
    ux, uy = (bx_ - ax) / d, (hb - ha) / d
    boy_x, boy_y = ax + l * ux + hgt * uy, ha + l * uy - hgt * ux
    L.ground()
    L.boy(boy_x, boy_y)
    first = L.rope(bx_, hb, lb, "boy", after=(1.0, 1.0), aim_frac=0.15)
    first["alone"] = True
    L.plan.append(first)
    L.plan.append(L.rope(ax, ha, la, "boy", after=(0.6, 3.0), aim_frac=0.1))
    # He lands about as far left of the low hook as he hung to its right.
    land = 2 * ax - boy_x
    x0 = max(land - rnd(r, 1.8, 2.6), -5.0)
    L.ledge(h, x0, ax + 0.2, rtl=True)
    L.goal(x0 + 0.5, top)
    for k in range(3):
        L.spikes(boy_x + 2.0 * k, GROUND_TOP, width=2.0)
    L.notes.append("two ropes hold him over spikes: the right one first, then swing him onto the ledge")
    return boy_x


def low_boy(L, r, bx, surface, gap=(0.3, 0.6)):
    """The boy on a short rope from a low hook, his feet `gap` above the surface: arrows for
    the saws further right pass over him. Returns his cut."""
    links = r.choice([3, 4])
    hb = surface + rnd(r, gap[0], gap[1]) + BOY_FEET + hang_drop(links)
    return L.hang_boy(bx, round(hb, 3), links, after=(0.8, 1.6))


def saw_then_boy(L, r, bx, surface, enemy, gap=(0.3, 0.6)):
    """The boy hangs low near the left end of the surface, the saw high over the enemy's patrol
    further right. An arrow always crosses ropes from left to right, so one arrow through both
    drops the boy first: his fall is short, the saw's long, and the enemy gets him before the
    saw arrives. The saw has to go first, on an arrow of its own that passes over the boy: he
    hangs on a short rope from a low hook, so the level asks for two arrows in that order."""
    ex0 = bx + rnd(r, 1.3, 1.6)
    # The saw hangs right of the caption (x from 2.5), where its hook may be high.
    ex1 = min(max(ex0 + rnd(r, 2.6, 3.6), 3.4), 7.0)
    sx = rnd(r, max(ex0 + 0.6, 2.5), ex1 - 0.5)
    hs = rnd(r, 4.3, 4.6)
    L.plan.append(L.saw(sx, hs, 3, after=(0.5, 7.0), kills=enemy(ex0, ex1)))
    L.plan.append(low_boy(L, r, bx, surface, gap))
    L.goal(8.2, surface)


def idea_saw_gunman(L, r):
    """A gunman patrols the ledge he will land on: drop the saw on the gunman first."""
    h = r.choice([1, 2])
    top = LEDGE_TOP[h]
    # On the higher ledge he hangs higher too: nearer the middle, the arrows for the saw are
    # higher when they pass him.
    bx = rnd(r, -2.5, 0.0) if h == 1 else rnd(r, -0.5, 0.5)
    L.ground()
    L.ledge(h, bx - rnd(r, 1.0, 2.0), 8.6)
    saw_then_boy(L, r, bx, top, lambda a, b: L.gunman(a, b, h, 1.0))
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
    saw_then_boy(L, r, bx, top, lambda a, b: L.bear(a, b, h, 1.0), gap=(0.3, 0.8))
    L.notes.append("a bear roams below: drop the saw on it, then the boy" if not h else
                   "a bear roams the ledge: drop the saw on it, then the boy")
    return bx


def idea_saw_gunmen(L, r):
    """Two gunmen patrol one ledge, each under a saw, and the boy hangs near its left end. They
    walk mirrored (the first starts at the left end of his beat, the second at the right end of
    his), and each saw hangs near the right end of its beat, so one gunman passes under his saw
    a good two seconds before or after the other: no single arrow through both saw ropes gets
    both. Three arrows: saw, saw, boy."""
    top = LEDGE_TOP[1]
    beat = rnd(r, 3.1, 3.3)
    bx = rnd(r, -3.0, -2.0)
    a0 = bx + 1.0
    b0 = a0 + beat + rnd(r, 0.8, 1.0)
    L.ground()
    L.ledge(1, bx - 1.5, 8.6)
    g1 = L.gunman(a0, a0 + beat, 1, 1.0)
    g2 = L.gunman(b0, b0 + beat, 1, 1.0, at_right=True)
    s1 = round(a0 + beat - rnd(r, 0.3, 0.4), 3)
    s2 = round(b0 + beat - rnd(r, 0.3, 0.4), 3)
    h1 = hook_y(r, s1, 4.3, 4.6)
    h2 = hook_y(r, s2, 4.3, 4.6)
    L.plan.append(L.saw(s1, h1, 3, after=(0.5, 7.0), kills=g1))
    L.plan.append(L.saw(s2, h2, 3, after=(0.5, 7.0), kills=g2))
    L.plan.append(low_boy(L, r, bx, top))
    L.goal(8.2, top)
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


def idea_swing_ledge(L, r):
    """He swings between spikes and a ledge: let go when the swing carries him over the ledge."""
    h = r.choice([1, 1, 2])
    top = LEDGE_TOP[h]
    hx = rnd(r, -3.0, -1.0)
    hy = hook_y(r, hx, 4.0, 4.6)
    links = links_to_clear(hy, top, r, 0.2, 1.0, least=6)
    L.ground()
    L.plan.append(L.hang_boy(hx, hy, links, dx=-rnd(r, 1.4, 2.0), after=(0.6, 6.0)))
    L.spikes(hx - 0.8, GROUND_TOP, width=2.0)
    L.spikes(hx + 1.2, GROUND_TOP, width=2.0)
    x0 = hx + rnd(r, 1.0, 1.5)
    L.ledge(h, x0, min(x0 + rnd(r, 4.0, 6.0), 8.6))
    L.goal(min(x0 + 3.5, 8.0), top)
    L.notes.append("swing him over to the ledge before you cut")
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


ONE = [idea_drop, idea_ledge, idea_rtl, idea_spikes, idea_swing, idea_spring, idea_board, idea_carrier, idea_stick,
       idea_stairs, idea_swing_ledge, idea_spring_rtl]
TWO = [idea_two_ropes, idea_saw_gunman, idea_saw_bear]
THREE = [idea_saw_gunmen]

# The first levels teach one thing each.
TUTORIAL = {
    1: idea_drop, 2: lambda L, r: idea_ledge(L, r, 1), 3: lambda L, r: idea_ledge(L, r, 2), 4: idea_two_ropes,
    5: idea_rtl, 6: idea_spikes, 7: idea_swing, 8: lambda L, r: idea_ledge(L, r, 3), 9: idea_spring,
    10: idea_saw_gunman, 11: idea_board, 12: idea_carrier, 13: idea_stick,
    23: idea_saw_bear, 24: idea_two_ropes, 25: idea_saw_gunman,
    30: idea_stairs, 40: idea_swing_ledge, 50: idea_spring_rtl,
}
# When each idea may appear in the mixed part of the game.
UNLOCK = {idea_drop: 1, idea_ledge: 2, idea_rtl: 5, idea_spikes: 6, idea_swing: 7, idea_spring: 9,
          idea_board: 11, idea_carrier: 12, idea_stick: 13, idea_two_ropes: 4, idea_saw_gunman: 10,
          idea_saw_bear: 23, idea_saw_gunmen: 90,
          idea_stairs: 30, idea_swing_ledge: 40, idea_spring_rtl: 50}


def decorate(L, r, n, hx):
    """Side pieces: a few at first, more later. They never sit under the boy's drop."""
    budget = 0 if n < 14 else min(3, 1 + n // 80)
    kinds = ["circle", "decoy_bear", "decoy_gunman", "circle"]
    for _ in range(r.randint(0, budget)):
        k = r.choice(kinds)
        if k == "circle":
            # Off the bow's line to the rope, high up: a target for a trick shot.
            L.circle(rnd(r, -5.5, -3.0), rnd(r, 2.0, 3.4))
        elif k == "decoy_bear" and not any(o.get("template") == "templates/bear" for o in L.objects):
            # A bear on a high ledge to the far left: never at the boy's height.
            if not any(o.get("tag", "").startswith("Level3") or "level3" in o.get("template", "") for o in L.objects):
                L.ledge(3, -8.6, -5.6)
                L.bear(-8.0, -6.2, 3, 0.6)
        elif k == "decoy_gunman" and not any(o.get("template") == "templates/gunman" for o in L.objects):
            if not any("level3" in o.get("template", "") for o in L.objects):
                L.ledge(3, -8.6, -5.6)
                L.gunman(-8.0, -6.2, 3, 0.6)


# Levels whose first roll gave a layout without a clean solution, or one that fewer arrows than
# its scale can pass, get another roll: tools/levels/rerolls.json, kept by solve_levels.py --reroll.
REROLL_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rerolls.json")
REROLL = {int(k): v for k, v in json.load(open(REROLL_FILE)).items()} if os.path.exists(REROLL_FILE) else {}


def level_random(n):
    """The seeded generator a level is built with."""
    return random.Random(7919 * n + 17 + 1000003 * REROLL.get(n, 0))


def choose_idea(n, r):
    """The idea of level n: its tutorial, or a draw from its scale's pool among the ideas
    already taught. `r` is the level's fresh generator; the draw is its first use."""
    if n in TUTORIAL:
        return TUTORIAL[n]
    want = arrows_for(n)
    pool = ONE if want == 1 else TWO if want == 2 else THREE
    return r.choice([i for i in pool if UNLOCK[i] <= n])


def build(n):
    r = level_random(n)
    L = Level(n, r)
    hx = choose_idea(n, r)(L, r)
    decorate(L, r, n, hx)
    return L


def layout_key(doc):
    d = dict(doc)
    d.pop("solution", None)
    return hashlib.sha256(json.dumps(d, sort_keys=True).encode()).hexdigest()


def layout_shape(doc):
    """What makes two layouts the same for a player: the pieces and where they stand."""
    return json.dumps([(o.get("template"), o.get("position")) for o in doc["objects"]], sort_keys=True)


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
    ap.add_argument("--check", action="store_true", help="verify that the files match; write nothing")
    args = ap.parse_args()
    os.makedirs(LEVELS, exist_ok=True)
    shapes = {}
    bad = 0
    for n in range(1, MAX_LEVEL + 1):
        doc = build(n).json()
        shape = layout_shape(doc)
        if shape in shapes:
            print(f"Level{n}: same layout as Level{shapes[shape]}", file=sys.stderr)
            bad += 1
        shapes[shape] = n
        if args.only and n not in args.only:
            continue
        path = os.path.join(LEVELS, f"Level{n}.json")
        old = None
        if os.path.exists(path):
            with open(path) as f:
                old = json.load(f)
        if old is not None and layout_key(old) == layout_key(doc) and "solution" in old:
            doc["solution"] = old["solution"]
        if args.check:
            if old is None or layout_key(old) != layout_key(doc):
                print(f"Level{n}: the file differs from the generator's output", file=sys.stderr)
                bad += 1
            continue
        with open(path, "w") as f:
            f.write(dump(doc))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
