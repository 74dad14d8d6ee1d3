#!/usr/bin/env python3
"""Writes every sprite of the game to content/art/<name>.svg.

    python3 tools/art/make_art.py            # write the SVGs
    python3 tools/art/make_art.py --sheet    # also render PNGs and docs/art_sheet.png
                                             # (needs rsvg-convert and montage)

Each sprite's viewBox has the aspect of its world size; the origin is the centre.
Outlines are INK at roughly 3-4 % of the sprite's short side.
"""
import argparse
import json
import math
import os
import subprocess

import chapters
import figures as fig
from svg import (
    BROWN,
    BROWN_D,
    BROWN_L,
    CREAM,
    GOLD,
    GOLD_D,
    GOLD_L,
    GREEN,
    GREEN_D,
    GREEN_L,
    GREY,
    GREY_D,
    GREY_L,
    INK,
    ORANGE,
    ORANGE_D,
    ORANGE_L,
    RED,
    RED_D,
    ROPE,
    ROPE_D,
    SKY_BOT,
    SKY_MID,
    SKY_TOP,
    STEEL,
    STEEL_D,
    Svg,
    WHITE,
    WOOD,
    WOOD_D,
    arc_pts,
    circle,
    circle_d,
    ellipse,
    f,
    g,
    limb,
    line,
    mix,
    outlined,
    path,
    poly_d,
    polygon,
    rect,
    star_pts,
    stroke_path,
)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
OUT = os.path.join(ROOT, 'content', 'art')
SPRITES = {}


def sprite(fn):
    SPRITES[fn.__name__] = fn
    return fn


# ================================================================ world


# The morning meadow: the first chapter's look, and what every other look is a variation of
# (tools/art/chapters.py).
MEADOW = dict(
    sky=(SKY_TOP, SKY_MID, SKY_BOT),
    sun=(1240, 230, '#fff6d8', '#fff1cc', '#fff3cf'),
    cloud=(WHITE, '#e6ede4', 1.0),
    stars=0,
    ridges=('#b5d8b8', '#6f9d88', '#94c79a', '#7dba7f', '#3f7a3a'),
    trees=('#7a6a50', '#6fae74', '#8ec98c', 'round'),
    soil=(BROWN_L, BROWN, BROWN_D),
    grass=(GREEN, GREEN_L, GREEN_D),
)


@sprite
def sky(pal=MEADOW):
    s = Svg(1600, 900)
    top, mid, bot = pal['sky']
    s.add(rect(0, 0, 1600, 900, s.lin([(0, top), (0.55, mid), (1, bot)])))
    sx, sy, glow, halo, disc = pal['sun']
    s.add(
        circle(
            sx,
            sy,
            260,
            s.rad([(0, glow, 0.9), (0.35, halo, 0.45), (1, halo, 0)], sx, sy, 260),
        )
    )
    s.add(circle(sx, sy, 70, disc, 0, fill_opacity=0.95))
    # a night's stars: a fixed scatter, thinning towards the horizon
    for i in range(pal['stars']):
        x = (i * 397 + 61) % 1600
        y = (i * 211 + 37) % 520
        s.add(circle(x, y, 2.5 + (i % 3), WHITE, 0, fill_opacity=0.85 - y / 1000))
    cloud_fill, cloud_shade, cloud_op = pal['cloud']

    def cloud(x, y, k, op):
        blobs = [
            (-70, 10, 40),
            (-28, -18, 52),
            (30, -26, 60),
            (84, -4, 44),
            (120, 16, 30),
            (0, 18, 46),
            (60, 20, 40),
        ]
        shade = ''.join(circle(x + bx * k, y + by * k + 8 * k, br * k, cloud_shade) for bx, by, br in blobs)
        body = ''.join(circle(x + bx * k, y + by * k, br * k, cloud_fill) for bx, by, br in blobs)
        base = rect(x - 70 * k, y + 10 * k, 190 * k, 36 * k, cloud_fill, rx=18 * k)
        return g(shade + body + base, opacity=op * cloud_op)

    s.add(
        cloud(260, 170, 1.0, 0.92),
        cloud(760, 110, 0.7, 0.85),
        cloud(1420, 380, 0.8, 0.8),
        cloud(560, 360, 0.55, 0.7),
        cloud(1040, 470, 0.45, 0.6),
        cloud(120, 470, 0.5, 0.6),
    )
    return s


def wave(x, base, amps):
    return base + sum(a * math.sin(2 * math.pi * (k * x / 1600.0) + p) for k, a, p in amps)


@sprite
def hills(pal=MEADOW):
    s = Svg(1600, 900)
    far, far_edge, mid, near, edge_c = pal['ridges']
    trunk, crown, crown_l, tree_kind = pal['trees']

    def ridge(base, amps, fill, op=1.0, edge=edge_c):
        p = [(x, wave(x, base, amps)) for x in range(0, 1601, 20)]
        # only the crest is outlined, so the layer tiles sideways without seams
        return path(poly_d(p + [(1600, 900), (0, 900)]), fill, fill_opacity=op) + stroke_path(
            poly_d(p, False), edge, 4, stroke_opacity=0.35
        )

    s.add(ridge(560, [(2, 40, 0.3), (3, 26, 1.7), (5, 12, 0.9)], far, 0.95, far_edge))
    s.add(ridge(640, [(1, 30, 2.2), (3, 34, 0.4), (7, 10, 1.1)], mid))
    # soft trees on the near ridge: round crowns, firs, or cacti
    for x in (140, 420, 470, 900, 1180, 1230, 1480):
        y = wave(x, 640, [(1, 30, 2.2), (3, 34, 0.4), (7, 10, 1.1)]) + 6
        if tree_kind == 'fir':
            s.add(rect(x - 4, y - 16, 8, 20, trunk, 0, rx=3))
            s.add(
                polygon(
                    [(x - 24, y - 14), (x, y - 84), (x + 24, y - 14)],
                    crown,
                    3,
                    stroke=edge_c,
                    stroke_opacity=0.35,
                )
            )
            s.add(polygon([(x - 8, y - 50), (x, y - 76), (x + 4, y - 56)], crown_l, 0))
        elif tree_kind == 'cactus':
            s.add(rect(x - 7, y - 60, 14, 64, crown, 3, rx=7, stroke=edge_c, stroke_opacity=0.35))
            s.add(rect(x - 22, y - 44, 10, 24, crown, 3, rx=5, stroke=edge_c, stroke_opacity=0.35))
            s.add(rect(x + 12, y - 52, 10, 22, crown, 3, rx=5, stroke=edge_c, stroke_opacity=0.35))
            s.add(rect(x - 3, y - 54, 4, 44, crown_l, 0, rx=2))
        else:
            s.add(rect(x - 4, y - 26, 8, 30, trunk, 0, rx=3))
            s.add(ellipse(x, y - 40, 22, 30, crown, 3, stroke=edge_c, stroke_opacity=0.35))
            s.add(ellipse(x - 6, y - 50, 8, 12, crown_l, 0))
    s.add(ridge(740, [(2, 22, 1.3), (4, 18, 2.9), (6, 8, 0.2)], near))
    return s


@sprite
def ground(pal=MEADOW):
    s = Svg(800, 100)
    soil_l, soil, soil_d = pal['soil']
    grass, grass_l, grass_d = pal['grass']
    s.add(rect(0, 6, 800, 94, s.lin([(0, soil_l), (0.35, soil), (1, soil_d)])))
    for x, y, rx, ry in (
        (70, 60, 16, 9),
        (230, 82, 11, 7),
        (330, 52, 8, 5),
        (470, 74, 18, 10),
        (600, 56, 10, 6),
        (720, 84, 14, 8),
        (160, 90, 7, 4),
        (540, 92, 9, 5),
    ):
        s.add(
            ellipse(x, y, rx, ry, soil_d, 0),
            ellipse(x - rx * 0.3, y - ry * 0.3, rx * 0.5, ry * 0.4, soil_l, 0, fill_opacity=0.6),
        )
    # grass: scalloped lower edge whose period divides the tile width, so tiles join
    d = (
        'M0 4 L800 4 L800 24 '
        + ''.join(f'Q{f(x + 12)} 40 {f(x)} 30 Q{f(x - 12)} 40 {f(x - 25)} 24 ' for x in range(775, 0, -50))
        + 'Z'
    )
    s.add(path(d, grass))
    edge = d[d.index('L800 24') + 1 : -1].replace('800 24 ', 'M800 24 ', 1)
    s.add(stroke_path(edge, INK, 3))
    s.add(rect(0, 4, 800, 8, grass_l))
    for x in range(10, 800, 50):
        s.add(stroke_path(f'M{x} 24 l3 -10 M{x + 8} 22 l-2 -9 M{x + 28} 26 l4 -8', grass_d, 3))
    s.add(line(0, 4, 800, 4, INK, 4))
    return s


LEDGE_TONES = {
    1: ('#eadcbc', '#cdb991', '#f6ecd4'),
    2: ('#c0a17c', '#9d7f5d', '#d6bb98'),
    3: ('#7f6b5c', '#5f4e42', '#9c8877'),
}


def ledge(level, rtl, tones=LEDGE_TONES):
    base, dark, light = tones[level]
    s = Svg(400, 100)
    s.add(rect(4, 8, 392, 88, base, 4, rx=12))
    s.add(rect(8, 70, 384, 22, dark, 0, rx=8))  # shaded underside
    s.add(rect(4, 8, 392, 22, light, 4, rx=10))  # top slab
    # banding: one, two or three grooves tell the heights apart
    for i in range(level):
        y = 40 + i * 10 if level > 1 else 46
        s.add(line(14, y, 386, y, dark, 4))
    if rtl:
        paint = INK if level == 1 else CREAM
        for cx in (70, 160, 250, 340):
            s.add(stroke_path(f'M{cx + 14} 36 L{cx - 12} 52 L{cx + 14} 68', paint, 9, stroke_opacity=0.55))
    else:
        for x in (60, 150, 250, 330):
            s.add(line(x, 74, x, 90, mix(dark, INK, 0.25), 3))
    s.add(rect(4, 8, 392, 88, 'none', 4, rx=12))
    s.add(line(22, 14, 380, 14, WHITE, 3, stroke_opacity=0.5))
    return s


for _lv in (1, 2, 3):
    for _rtl in (False, True):
        _name = f"ledge_{'rtl_' if _rtl else ''}level{_lv}"
        SPRITES[_name] = (lambda lv, rtl: (lambda: ledge(lv, rtl)))(_lv, _rtl)


def _chapter_looks():
    """Every chapter past the first: its backdrops and ledges, drawn by the functions above."""
    for n, c in chapters.CHAPTERS.items():
        if n == 1:
            continue
        pal = {k: c[k] for k in MEADOW}
        tones = chapters.ledge_tones(LEDGE_TONES, n)
        for picture, fn in (('sky', sky), ('hills', hills), ('ground', ground)):
            SPRITES[chapters.art_name(n, picture)] = (lambda fn, pal: (lambda: fn(pal)))(fn, pal)
        for lv in (1, 2, 3):
            for rtl in (False, True):
                name = chapters.art_name(n, f"ledge_{'rtl_' if rtl else ''}level{lv}")
                SPRITES[name] = (lambda lv, rtl, tones: (lambda: ledge(lv, rtl, tones)))(lv, rtl, tones)


@sprite
def rail():
    """The faint track under a moving board or a carrier: a thin bar with sleepers, tiled along
    the path; drawn half transparent so it stays behind what moves on it."""
    s = Svg(400, 40)
    s.add(rect(0, 16, 400, 8, mix(GREY, INK, 0.2), 0))
    for x in (50, 150, 250, 350):
        s.add(rect(x - 5, 8, 10, 24, mix(GREY, INK, 0.2), 0, rx=4))
    return s


@sprite
def goal():
    s = Svg(100, 200)
    for cy in (100, 150):
        s.add(circle(50, cy, 50, s.rad([(0, '#fff6b0', 0.95), (0.55, GOLD, 0.6), (1, GOLD, 0)], 50, cy, 50)))
    arch = 'M16 196 L16 84 A34 34 0 0 1 84 84 L84 196Z'
    s.add(path(arch, GREY, 4))
    s.add(path('M26 196 L26 88 A24 24 0 0 1 74 88 L74 196Z', s.lin([(0, '#fffbe0'), (1, GOLD)]), 3))
    for y in (110, 140, 170):
        s.add(line(17, y, 25, y, GREY_D, 3), line(75, y + 12, 83, y + 12, GREY_D, 3))
    s.add(path('M26 92 L12 100 L12 192 L26 196Z', WOOD, 3))  # door swung open
    s.add(circle(16, 146, 2.6, GOLD_D, 1.5))
    s.add(rect(8, 192, 84, 6, GREY_D, 3, rx=3))
    # pennant on top
    s.add(line(50, 50, 50, 6, INK, 4))
    s.add(path('M50 8 L82 16 L50 26Z', RED, 3))
    s.add(circle(50, 6, 4, GOLD, 2.5))
    return s


# ================================================================ boy

BOY_POSES = {
    'boy_idle': dict(hip=(48,), legs=[(-5, 0), (5, 2)], arms=[(-12, 14), (10, 18)]),
    'boy_hang': dict(
        hip=(50, 146),
        legs=[(-6, 24, 110), (14, 34, 110)],
        arms=[(190, -4), (182, -6)],
        arm_scale=1.55,
        shrug=8,
        mouth='open',
        head_dx=4,
    ),
    'boy_walk1': dict(hip=(48,), lean=4, legs=[(-24, 8), (24, 6)], arms=[(24, 20), (-26, 14)]),
    'boy_walk2': dict(hip=(48,), lean=4, legs=[(-6, 58), (6, 4)], arms=[(6, 20), (-6, 14)], ground=188),
    'boy_walk3': dict(hip=(48,), lean=4, legs=[(24, 6), (-24, 8)], arms=[(-26, 14), (24, 20)]),
    'boy_walk4': dict(hip=(48,), lean=4, legs=[(6, 4), (-6, 58)], arms=[(-6, 14), (6, 20)], ground=188),
    'boy_jump': dict(
        hip=(48, 124), legs=[(40, 84), (64, 96)], arms=[(214, 8), (70, -30)], mouth='open', eyes='happy'
    ),
    'boy_dead': dict(
        hip=(46, 176),
        lean=-12,
        legs=[(128, 84, 80), (138, 96, 80)],
        arms=[(8, 6), (52, 30)],
        eyes='x',
        mouth='dead',
        head_tilt=22,
    ),
}


def boy_sprite(name, sw=4.0):
    s = Svg(100, 200)
    body, _ = fig.figure(fig.BOY, BOY_POSES[name], sw)
    return s.add(body)


for _n in BOY_POSES:
    SPRITES[_n] = (lambda n: (lambda: boy_sprite(n)))(_n)

for _i in range(1, 5):
    SPRITES[f'walker{_i}'] = (lambda i: (lambda: boy_sprite(f'boy_walk{i}', 6.0)))(_i)


@sprite
def bow():
    s = Svg(100, 200)
    tips = ((30, 10), (30, 190))
    s.add(line(30, 10, 30, 190, INK, 6), line(30, 10, 30, 190, CREAM, 2.5))  # string, -x side
    arc = 'M30 10 Q122 100 30 190'
    s.add(stroke_path(arc, INK, 22), stroke_path(arc, WOOD, 14))
    s.add(stroke_path('M36 22 Q112 100 36 178', '#e8b984', 4))
    s.add(rect(68, 82, 18, 36, RED, 3.5, rx=5))  # grip on the bulge
    for y in (92, 100, 108):
        s.add(line(70, y, 84, y, RED_D, 2.5))
    for x, y in tips:
        s.add(circle(x, y, 6, CREAM, 3.5))
    return s


@sprite
def arrow():
    s = Svg(400, 100)
    s.add(path('M10 50 L36 18 L104 18 L86 48Z', RED, 4.5), path('M10 50 L36 82 L104 82 L86 52Z', RED, 4.5))
    s.add(stroke_path('M40 26 L94 26 M40 74 L94 74', CREAM, 4))
    s.add(limb([(12, 50), (326, 50)], 10, WOOD, 4.5))
    s.add(rect(4, 42, 18, 16, CREAM, 4, rx=4))  # nock
    s.add(path('M318 24 L394 50 L318 76 L334 50Z', STEEL, 4.5))
    s.add(path('M322 32 L376 50 L334 50Z', WHITE, 0, fill_opacity=0.6))
    return s


@sprite
def dot():
    s = Svg(100, 100)
    return s.add(circle(50, 50, 36, CREAM, 12))


# The editor's marks: a plain square it tints and stretches into selection frames, guides and the
# grid, and a round handle it drags.
@sprite
def editor_box():
    s = Svg(100, 100)
    return s.add(rect(0, 0, 100, 100, WHITE))


@sprite
def editor_handle():
    s = Svg(100, 100)
    return s.add(circle(50, 50, 38, WHITE, 10))


# ================================================================ ropes, hazards, props


@sprite
def link():
    s = Svg(40, 100)
    s.add(rect(6, 2, 28, 96, ROPE, 4, rx=14))
    for y in range(16, 90, 16):
        s.add(stroke_path(f'M9 {y + 8} Q20 {y + 2} 31 {y - 8}', ROPE_D, 3.5))
    s.add(line(12, 14, 12, 86, WHITE, 3, stroke_opacity=0.45))
    return s


@sprite
def hook():
    s = Svg(100, 100)
    s.add(rect(4, 2, 92, 26, BROWN, 4, rx=6))
    s.add(line(12, 10, 88, 10, BROWN_L, 3))
    s.add(circle(18, 16, 5, STEEL, 3), circle(82, 16, 5, STEEL, 3))
    s.add(rect(42, 24, 16, 24, STEEL_D, 4, rx=4))
    s.add(path(circle_d(50, 68, 24) + circle_d(50, 68, 12), STEEL, 4, fill_rule='evenodd'))
    s.add(stroke_path('M32 60 A20 20 0 0 1 58 48', WHITE, 4, stroke_opacity=0.7))
    return s


def saw(phase, blur):
    s = Svg(100, 100)
    n = 16
    p = []
    for i in range(n):
        a0 = math.radians(phase + i * 360 / n)
        a1 = math.radians(phase + (i + 0.62) * 360 / n)
        a2 = math.radians(phase + (i + 1) * 360 / n)
        p += [
            (50 + 40 * math.cos(a0), 50 + 40 * math.sin(a0)),
            (50 + 48 * math.cos(a1), 50 + 48 * math.sin(a1)),
            (50 + 40 * math.cos(a2 - 0.04), 50 + 40 * math.sin(a2 - 0.04)),
        ]
    s.add(polygon(p, STEEL, 3.5))
    s.add(circle(50, 50, 34, STEEL_D, 0, fill_opacity=0.55))
    s.add(circle(50, 50, 30, STEEL, 0))
    if blur:
        for k in range(3):
            a = phase * 2 + k * 120
            s.add(
                stroke_path(poly_d(arc_pts(50, 50, 36, a, a + 70, 10), False), WHITE, 4, stroke_opacity=0.75)
            )
            s.add(
                stroke_path(
                    poly_d(arc_pts(50, 50, 22, a + 60, a + 110, 8), False), WHITE, 3, stroke_opacity=0.5
                )
            )
    for k in range(3):
        a = math.radians(phase * 3 + 30 + k * 120)
        s.add(circle(50 + 20 * math.cos(a), 50 + 20 * math.sin(a), 4.5, STEEL_D, 2.5))
    s.add(circle(50, 50, 11, RED, 3.5), circle(50, 50, 4, CREAM, 2))
    return s


SPRITES['saw_spin1'] = lambda: saw(0, True)
SPRITES['saw_spin2'] = lambda: saw(360 / 32, True)
SPRITES['saw_stopped'] = lambda: saw(0, False)


@sprite
def spikes():
    s = Svg(200, 100)
    s.add(rect(4, 78, 192, 18, GREY_D, 4, rx=5))
    for i in range(5):
        x0, x1, tip = 6 + i * 37.6, 6 + (i + 1) * 37.6, 6 + (i + 0.5) * 37.6
        s.add(polygon([(x0, 82), (tip, 8), (x1, 82)], STEEL))
        s.add(polygon([(tip, 8), (x1, 82), (tip + 2, 82)], STEEL_D))
        s.add(polygon([(x0, 82), (tip, 8), (x1, 82)], 'none', 4))
    s.add(line(12, 84, 188, 84, GREY_L, 3, stroke_opacity=0.6))
    return s


def spring(h):
    s = Svg(100, h)
    base_y, top_y = h - 14, 24
    turns = 4 if h > 80 else 3
    coil = [(30, base_y - 4)]
    for i in range(turns * 2):
        y = base_y - 4 - (base_y - 4 - top_y - 6) * (i + 1) / (turns * 2)
        coil.append((70 if i % 2 == 0 else 30, y))
    coil[-1] = (50, top_y + 6)
    s.add(rect(12, base_y, 76, 12, GREY_D, 4, rx=4))
    s.add(limb(coil, 7, STEEL, 3.5))
    s.add(stroke_path(poly_d(coil, False), WHITE, 2, stroke_opacity=0.6))
    s.add(rect(6, top_y - 16, 88, 18, RED, 4, rx=6))
    s.add(line(14, top_y - 11, 86, top_y - 11, '#f07a6a', 3))
    return s


SPRITES['spring_big'] = lambda: spring(100)
SPRITES['spring_small'] = lambda: spring(60)


@sprite
def board():
    s = Svg(400, 100)
    s.add(rect(30, 40, 340, 16, GREY_D, 4, rx=5))
    for x in (80, 200, 320):
        s.add(circle(x, 72, 21, '#4a3a33', 4), circle(x, 72, 9, STEEL, 3))
        s.add(line(x - 14, 72, x + 14, 72, STEEL_D, 3))
    s.add(rect(6, 8, 388, 34, WOOD, 4, rx=7))
    s.add(line(14, 15, 386, 15, '#eabb82', 4))
    for x in (100, 200, 300):
        s.add(line(x, 10, x, 40, WOOD_D, 3.5))
    for x in (24, 376):
        s.add(circle(x, 30, 3.5, STEEL_D, 2))
    return s


@sprite
def plank():
    s = Svg(400, 50)
    s.add(rect(3, 4, 394, 42, WOOD, 3.5, rx=8))
    s.add(stroke_path('M40 20 Q120 14 200 22 T360 18 M70 34 Q160 40 250 32 T370 36', WOOD_D, 2.5))
    s.add(line(12, 10, 388, 10, '#eabb82', 3))
    for x in (20, 380):
        s.add(circle(x, 25, 4, STEEL_D, 2))
    return s


@sprite
def endpoint():
    s = Svg(100, 100)
    s.add(
        g(
            circle(50, 50, 42, CREAM, 0, fill_opacity=0.3)
            + circle(50, 50, 42, 'none', 5, stroke_dasharray='12 9')
            + line(50, 30, 50, 70, INK, 4)
            + line(30, 50, 70, 50, INK, 4)
            + circle(50, 50, 6, RED, 3),
            opacity=0.6,
        )
    )
    return s


# ================================================================ enemies

GUNMAN_POSES = {
    'gunman_walk1': dict(
        hip=(46,), lean=3, legs=[(-20, 6), (20, 6)], arms=[(22, 16), (-20, 14)], mouth='grim'
    ),
    'gunman_walk2': dict(
        hip=(46,), lean=3, legs=[(20, 6), (-20, 6)], arms=[(-20, 14), (22, 16)], mouth='grim'
    ),
    'gunman_shoot': dict(
        hip=(42,), lean=-3, legs=[(-10, 2), (14, 4)], arms=[(70, 30), (90, 0)], mouth='grim'
    ),
    'gunman_dead': dict(
        hip=(40, 178),
        lean=-14,
        legs=[(124, 76, 80), (134, 90, 80)],
        arms=[(6, 4), (50, 28)],
        eyes='x',
        mouth='dead',
        head_tilt=24,
    ),
}


def gunman_sprite(name):
    s = Svg(100, 200)
    body, info = fig.figure(fig.GUNMAN, GUNMAN_POSES[name], 3.6)
    s.add(body)
    return s


for _n in GUNMAN_POSES:
    SPRITES[_n] = (lambda n: (lambda: gunman_sprite(n)))(_n)


@sprite
def gun():
    s = Svg(200, 100)
    s.add(path('M58 46 L86 46 L82 60 Q78 70 66 66Z', 'none', 5))  # trigger guard
    s.add(path('M40 40 L74 40 L64 62 L46 94 L20 94 L30 60Z', BROWN, 5))  # grip
    s.add(stroke_path('M32 84 L46 60', BROWN_L, 4))
    s.add(rect(70, 26, 120, 20, STEEL_D, 5, rx=4))  # barrel
    s.add(rect(36, 18, 56, 34, GREY_D, 5, rx=8))  # frame and cylinder
    s.add(line(46, 28, 82, 28, GREY_L, 4), line(96, 32, 182, 32, STEEL, 4))
    s.add(rect(180, 18, 10, 10, STEEL_D, 4, rx=2))  # sight
    s.add(path('M36 24 L22 14 L30 10 L44 20Z', GREY_D, 4))  # hammer
    return s


@sprite
def bullet():
    s = Svg(200, 100)
    s.add(path('M14 22 L112 22 Q186 22 190 50 Q186 78 112 78 L14 78Z', GOLD, 8))
    s.add(line(112, 26, 112, 74, GOLD_D, 6))
    s.add(line(26, 36, 150, 36, GOLD_L, 8))
    return s


for _k in ('walk1', 'walk2', 'attack', 'dead'):
    SPRITES[f'bear_{_k}'] = (lambda k: (lambda: Svg(200, 130).add(fig.bear(k))))(_k)


@sprite
def stick():
    s = Svg(600, 100)
    s.add(rect(6, 16, 588, 68, WOOD, 5, rx=34))
    s.add(rect(40, 16, 26, 68, WOOD_D, 0), rect(534, 16, 26, 68, WOOD_D, 0))
    s.add(stroke_path('M100 44 Q220 34 330 46 T520 42 M120 62 Q260 70 400 60', WOOD_D, 3.5))
    s.add(line(36, 30, 564, 30, '#eabb82', 6))
    s.add(rect(6, 16, 588, 68, 'none', 5, rx=34))
    return s


@sprite
def circle_target():
    s = Svg(100, 100)
    s.add(path(circle_d(50, 50, 46) + circle_d(50, 50, 30), RED, 4, fill_rule='evenodd'))
    s.add(stroke_path(circle_d(50, 50, 38), CREAM, 5))
    for a in (0, 90, 180, 270):
        x, y = 50 + 38 * math.cos(math.radians(a)), 50 + 38 * math.sin(math.radians(a))
        s.add(circle(x, y, 4, GOLD, 2.5))
    return s


# ================================================================ interface


@sprite
def arrow_icon():
    s = Svg(50, 100)
    s.add(path('M25 92 L10 80 L10 58 L25 68Z', RED, 3), path('M25 92 L40 80 L40 58 L25 68Z', RED, 3))
    s.add(limb([(25, 90), (25, 26)], 6, WOOD, 3))
    s.add(path('M25 4 L40 32 L25 26 L10 32Z', STEEL, 3))
    return s


def star(on):
    s = Svg(100, 100)
    p = star_pts(50, 54, 46, 21)
    if on:
        s.add(polygon(p, GOLD, 5.5))
        s.add(polygon([(50, 54), p[0], p[1]] + [], GOLD_L, 0))
        s.add(polygon([(50, 54), p[7], p[8], p[9], p[0]], GOLD_L, 0, fill_opacity=0.7))
        s.add(polygon([(50, 54), p[3], p[4], p[5]], GOLD_D, 0, fill_opacity=0.8))
    else:
        s.add(polygon(p, GREY, 5.5))
        s.add(polygon([(50, 54), p[3], p[4], p[5]], GREY_D, 0, fill_opacity=0.7))
    s.add(polygon(p, 'none', 5.5))
    return s


SPRITES['star_on'] = lambda: star(True)
SPRITES['star_off'] = lambda: star(False)


def cherry(on):
    s = Svg(100, 100)
    fruit, dark, stem, leaf = (RED, RED_D, GREEN_D, GREEN) if on else (GREY, GREY_D, GREY_D, GREY_L)
    s.add(stroke_path('M32 66 Q36 36 62 12 M70 70 Q64 40 62 12', INK, 10))
    s.add(stroke_path('M32 66 Q36 36 62 12 M70 70 Q64 40 62 12', stem, 4))
    s.add(path('M62 12 Q80 2 92 16 Q76 26 62 12Z', leaf, 4))
    for cx, cy in ((30, 72), (70, 74)):
        s.add(circle(cx, cy, 21, fruit, 4.5))
        s.add(
            path(
                f'M{cx - 14} {cy + 6} A17 17 0 0 0 {cx + 14} {cy + 8} A21 21 0 0 1 {cx - 14} {cy + 6}Z',
                dark,
                0,
            )
        )
        s.add(
            ellipse(
                cx - 8, cy - 8, 6, 4, WHITE, 0, fill_opacity=0.8, transform=f'rotate(-35 {cx - 8} {cy - 8})'
            )
        )
    return s


SPRITES['cherry_on'] = lambda: cherry(True)
SPRITES['cherry_off'] = lambda: cherry(False)


@sprite
def button_round():
    s = Svg(100, 100)
    s.add(circle(50, 50, 46, ORANGE_D, 4))
    s.add(circle(50, 45, 39, s.lin([(0, ORANGE_L), (0.6, ORANGE)]), 0))
    s.add(stroke_path(poly_d(arc_pts(50, 45, 30, 200, 290, 12), False), WHITE, 6, stroke_opacity=0.55))
    return s


@sprite
def button_wide():
    s = Svg(300, 100)
    s.add(rect(4, 4, 292, 92, ORANGE_D, 4, rx=32))
    s.add(rect(11, 9, 278, 72, s.lin([(0, ORANGE_L), (0.6, ORANGE)]), 0, rx=26))
    s.add(line(34, 22, 200, 22, WHITE, 7, stroke_opacity=0.5))
    return s


def icon(shapes, ow=5.0):
    """White symbol with an INK outline; shapes are (path d, line width or 0 = filled)."""
    s = Svg(100, 100)
    return s.add(outlined(shapes, ow, WHITE))


def _arrow_head(cx, cy, r, a):
    """Arrow head at angle a of a circle, pointing along the clockwise tangent."""
    t = math.radians(a)
    px, py = cx + r * math.cos(t), cy + r * math.sin(t)
    tx, ty = -math.sin(t), math.cos(t)
    nx, ny = math.cos(t), math.sin(t)
    return poly_d(
        [
            (px + nx * 17 - tx * 2, py + ny * 17 - ty * 2),
            (px + tx * 18, py + ty * 18),
            (px - nx * 17 - tx * 2, py - ny * 17 - ty * 2),
        ]
    )


def _gear():
    p = []
    n = 8
    for i in range(n):
        a = i * 360 / n
        for da, r in ((-13, 30), (-9, 40), (9, 40), (13, 30)):
            p.append((50 + r * math.cos(math.radians(a + da)), 50 + r * math.sin(math.radians(a + da))))
    return poly_d(p) + circle_d(50, 50, 12)


ICONS = {
    'icon_play': [('M34 20 L80 50 L34 80Z', 6)],
    'icon_replay': [(poly_d(arc_pts(50, 52, 27, 20, 300, 24), False), 11), (_arrow_head(50, 52, 27, 300), 3)],
    'icon_menu': [('M24 28 L76 28', 12), ('M24 50 L76 50', 12), ('M24 72 L76 72', 12)],
    'icon_next': [('M20 50 L62 50', 14), ('M50 24 L82 50 L50 76Z', 6)],
    'icon_back': [('M80 50 L38 50', 14), ('M50 24 L18 50 L50 76Z', 6)],
    'icon_settings': [(_gear(), 0)],
    'icon_quit': [(poly_d(arc_pts(50, 54, 28, -50, 230, 24), False), 11), ('M50 14 L50 50', 11)],
    'icon_map': [('M14 26 L38 16 L62 26 L86 16 L86 74 L62 84 L38 74 L14 84Z', 4)],
    'icon_check': [('M20 52 L42 74 L82 26', 14)],
    'icon_music': [
        ('M38 70 L38 24 L80 16 L80 62', 7),
        ('M38 24 L80 16', 12),
        (circle_d(28, 72, 12), 0),
        (circle_d(70, 64, 12), 0),
    ],
    'icon_sound': [
        ('M16 38 L32 38 L52 20 L52 80 L32 62 L16 62Z', 4),
        (poly_d(arc_pts(54, 50, 16, -45, 45, 8), False), 7),
        (poly_d(arc_pts(54, 50, 30, -45, 45, 10), False), 7),
    ],
    'icon_alarm': [
        ('M50 14 Q74 14 74 44 L74 60 L84 74 L16 74 L26 60 L26 44 Q26 14 50 14Z', 4),
        (circle_d(50, 82, 9), 0),
        (circle_d(50, 12, 5), 0),
    ],
}


def icon_sprite(name):
    s = icon(ICONS[name])
    if name == 'icon_map':  # fold lines and a pin over the white map
        s.add(line(38, 18, 38, 74, INK, 3.5), line(62, 28, 62, 82, INK, 3.5))
        s.add(
            path('M50 60 Q36 44 38 36 A12 12 0 1 1 62 36 Q64 44 50 60Z', WHITE, 4.5), circle(50, 35, 4.5, INK)
        )
    return s


for _n in ICONS:
    SPRITES[_n] = (lambda n: (lambda: icon_sprite(n)))(_n)


@sprite
def dialog_panel():
    s = Svg(400, 300)
    s.add(rect(6, 22, 388, 272, s.lin([(0, BROWN_L), (1, BROWN)]), 6, rx=26))
    for y in (36, 280):
        s.add(line(30, y, 370, y, BROWN_D, 3, stroke_opacity=0.6))
    s.add(rect(24, 58, 352, 218, CREAM, 4, rx=14))
    s.add(rect(24, 58, 352, 14, '#f3e0bc', 0, rx=7))
    # title band
    s.add(
        path('M44 30 L20 40 L34 56 L20 72 L62 70Z', RED_D, 4),
        path('M356 30 L380 40 L366 56 L380 72 L338 70Z', RED_D, 4),
    )
    s.add(rect(52, 6, 296, 60, RED, 5, rx=14))
    s.add(line(70, 18, 330, 18, '#f07a6a', 5))
    return s


LETTERS = {
    'R': 'M12 88 L12 12 L34 12 Q52 12 52 30 Q52 48 34 48 L12 48 M32 48 L52 88',
    'O': 'M32 12 Q52 12 52 40 L52 60 Q52 88 32 88 Q12 88 12 60 L12 40 Q12 12 32 12Z',
    'P': 'M12 88 L12 12 L34 12 Q52 12 52 31 Q52 50 34 50 L12 50',
    'E': 'M50 12 L12 12 L12 88 L50 88 M12 50 L42 50',
    'S': 'M50 20 Q44 12 32 12 Q12 12 12 30 Q12 47 32 50 Q52 53 52 70 Q52 88 32 88 Q18 88 12 80',
    'H': 'M12 12 L12 88 M52 12 L52 88 M12 50 L52 50',
    'T': 'M6 12 L58 12 M32 12 L32 88',
}


@sprite
def title():
    s = Svg(800, 200)
    # the rope sags across the top from two hooks
    rope = 'M40 24 Q400 96 760 24'
    s.add(stroke_path(rope, INK, 16), stroke_path(rope, ROPE, 9))
    s.add(stroke_path(rope, ROPE_D, 3, stroke_dasharray='8 10'))
    for x in (40, 760):
        s.add(circle(x, 22, 10, STEEL, 4))
    word = 'ROPESHOT'
    lw, ow = 22, 6
    step = 86
    x0 = 400 - step * len(word) / 2 + 12
    shadow, ink, fill, shine = [], [], [], []
    for i, ch in enumerate(word):
        tr = f'translate({f(x0 + i * step)} {40 + (i % 2) * 6}) rotate({-3 if i % 2 else 3} 32 50)'
        d = LETTERS[ch]
        col = ORANGE if i < 4 else RED
        shadow.append(g(stroke_path(d, INK, lw + 2 * ow), transform=tr + ' translate(0 8)'))
        ink.append(g(stroke_path(d, INK, lw + 2 * ow), transform=tr))
        fill.append(g(stroke_path(d, col, lw), transform=tr))
        shine.append(g(stroke_path(d, WHITE, 5, stroke_opacity=0.45), transform=tr + ' translate(-4 -4)'))
    s.add(shadow, ink, fill, shine)
    # arrow flying under the word
    s.add(path('M60 178 L76 162 L112 162 L100 178 L112 194 L76 194Z', RED, 4))
    s.add(limb([(64, 178), (700, 178)], 8, WOOD, 4))
    s.add(path('M694 162 L748 178 L694 194 L704 178Z', STEEL, 4))
    return s


@sprite
def level_button():
    s = Svg(100, 100)
    s.add(rect(4, 4, 92, 92, ORANGE_D, 4, rx=18))
    s.add(rect(10, 8, 80, 76, s.lin([(0, '#fff0cf'), (1, '#ffd99a')]), 0, rx=13))
    s.add(line(22, 16, 60, 16, WHITE, 5, stroke_opacity=0.8))
    return s


@sprite
def loading_bar_bg():
    s = Svg(800, 100)
    s.add(rect(4, 12, 792, 76, BROWN_D, 6, rx=38))
    s.add(rect(18, 24, 764, 52, '#3a271b', 0, rx=26))
    s.add(rect(18, 24, 764, 10, INK, 0, rx=5, fill_opacity=0.5))
    return s


@sprite
def loading_bar_fill():
    s = Svg(800, 100)
    s.add(rect(18, 24, 764, 52, s.lin([(0, GREEN_L), (0.55, GREEN), (1, GREEN_D)]), 4, rx=26))
    for x in range(50, 760, 60):
        s.add(polygon([(x, 28), (x + 24, 28), (x + 4, 72), (x - 20, 72)], WHITE, 0, fill_opacity=0.2))
    s.add(line(40, 34, 760, 34, WHITE, 5, stroke_opacity=0.55))
    s.add(rect(18, 24, 764, 52, 'none', 4, rx=26))
    return s


@sprite
def app_icon():
    s = Svg(100, 100)
    s.add(rect(3, 3, 94, 94, s.lin([(0, SKY_TOP), (1, SKY_BOT)]), 0, rx=20))
    s.add(path('M3 78 Q30 66 56 74 T97 70 L97 77 Q97 97 77 97 L23 97 Q3 97 3 77Z', GREEN, 0))
    s.add(stroke_path('M50 0 L50 30', INK, 7), stroke_path('M50 0 L50 30', ROPE, 3.5))
    body, _ = fig.figure(fig.BOY, BOY_POSES['boy_hang'], 4)
    s.add(g(body, transform='translate(30 16) scale(.4)'))
    s.add(
        g(
            path('M10 50 L36 18 L104 18 L86 48Z', RED, 6)
            + path('M10 50 L36 82 L104 82 L86 52Z', RED, 6)
            + limb([(12, 50), (326, 50)], 12, WOOD, 6)
            + path('M318 20 L394 50 L318 80 L334 50Z', STEEL, 6),
            transform='translate(1.4 32.9) rotate(-28) scale(.12)',
        )
    )
    s.add(rect(3, 3, 94, 94, 'none', 3, rx=20))
    return s


_chapter_looks()

# ================================================================ output


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--sheet', action='store_true', help='also render PNGs and docs/art_sheet.png')
    args = ap.parse_args()
    os.makedirs(OUT, exist_ok=True)
    for name, fn in SPRITES.items():
        with open(os.path.join(OUT, name + '.svg'), 'w') as fh:
            fh.write(fn().text())
    with open(os.path.join(ROOT, 'content', 'chapters.json'), 'w') as fh:
        json.dump(chapters.table(), fh, indent=1)
        fh.write('\n')
    print(f'wrote {len(SPRITES)} sprites to {OUT} and content/chapters.json')
    if args.sheet:
        sheet()


def sheet():
    tmp = os.path.join(ROOT, 'build', 'art_png')
    os.makedirs(tmp, exist_ok=True)
    files = []
    for name in SPRITES:
        svg = os.path.join(OUT, name + '.svg')
        png = os.path.join(tmp, name + '.png')
        subprocess.run(['rsvg-convert', '-h', '160', '-b', '#e9e4da', '-o', png, svg], check=True)
        files.append(png)
    subprocess.run(
        [
            'montage',
            *files,
            '-tile',
            '10x',
            '-geometry',
            '160x160+6+6',
            '-background',
            '#f7f3ea',
            os.path.join(ROOT, 'docs', 'art_sheet.png'),
        ],
        check=True,
    )
    print('wrote docs/art_sheet.png')


if __name__ == '__main__':
    main()
