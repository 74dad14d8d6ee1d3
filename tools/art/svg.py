"""Tiny SVG writer shared by the sprite generators.

Only plain presentation attributes are written: the game rasterises sprites with
nanosvg, which ignores CSS, text, <use>, filters, masks and clip paths. Linear
gradients use percentages (nanosvg reads bare numbers as user units even in
objectBoundingBox space); radial gradients use userSpaceOnUse coordinates.
"""
import math

# Palette. Every sprite draws from these so the set reads as one style.
INK = '#2b1d14'  # outlines and dark details
CREAM = '#fff4dc'
WHITE = '#ffffff'
SKY_TOP = '#86cfc8'
SKY_MID = '#c4e6d7'
SKY_BOT = '#fdf0d2'
ORANGE = '#f29e4c'
ORANGE_D = '#d2702e'
ORANGE_L = '#f9c47e'
BROWN = '#8a5a3b'
BROWN_D = '#5e3a24'
BROWN_L = '#c08a5a'
WOOD = '#d29a5c'
WOOD_D = '#a8703f'
RED = '#d9443a'
RED_D = '#a52f2a'
GREEN = '#6cb84a'
GREEN_D = '#4a8a35'
GREEN_L = '#a3d872'
SKIN = '#f6c79c'
BLUSH = '#ef9a86'
STEEL = '#cdd6d9'
STEEL_D = '#8e9ba0'
GREY = '#a8a29a'
GREY_D = '#7c766f'
GREY_L = '#d8d3cb'
GOLD = '#ffc83d'
GOLD_D = '#e3951f'
GOLD_L = '#ffe69a'
ROPE = '#dcae72'
ROPE_D = '#a9773f'


def f(v):
    """Short number text: two decimals at most, no trailing zeros."""
    s = ('%.2f' % v).rstrip('0').rstrip('.')
    return '0' if s in ('-0', '') else s


def _attrs(a):
    out = []
    for k, v in a.items():
        if v is None:
            continue
        k = k.rstrip('_').replace('_', '-')
        if isinstance(v, float):
            v = f(v)
        out.append(f' {k}="{v}"')
    return ''.join(out)


def el(tag, children='', **a):
    if isinstance(children, (list, tuple)):
        children = ''.join(children)
    if children:
        return f'<{tag}{_attrs(a)}>{children}</{tag}>'
    return f'<{tag}{_attrs(a)}/>'


def g(children, transform=None, **a):
    return el('g', children, transform=transform, **a)


def pts(p):
    return ' '.join(f'{f(x)},{f(y)}' for x, y in p)


def poly_d(p, closed=True):
    d = 'M' + ' L'.join(f'{f(x)} {f(y)}' for x, y in p)
    return d + ('Z' if closed else '')


def stroke_attrs(sw, stroke=INK):
    if not sw:
        return dict(stroke='none')
    return dict(stroke=stroke, stroke_width=float(sw), stroke_linejoin='round', stroke_linecap='round')


def path(d, fill, sw=0, stroke=INK, **a):
    return el('path', d=d, fill=fill, **stroke_attrs(sw, stroke), **a)


def polygon(p, fill, sw=0, stroke=INK, **a):
    return el('polygon', points=pts(p), fill=fill, **stroke_attrs(sw, stroke), **a)


def circle(cx, cy, r, fill, sw=0, stroke=INK, **a):
    return el('circle', cx=float(cx), cy=float(cy), r=float(r), fill=fill, **stroke_attrs(sw, stroke), **a)


def ellipse(cx, cy, rx, ry, fill, sw=0, stroke=INK, **a):
    return el(
        'ellipse',
        cx=float(cx),
        cy=float(cy),
        rx=float(rx),
        ry=float(ry),
        fill=fill,
        **stroke_attrs(sw, stroke),
        **a,
    )


def rect(x, y, w, h, fill, sw=0, rx=0, stroke=INK, **a):
    return el(
        'rect',
        x=float(x),
        y=float(y),
        width=float(w),
        height=float(h),
        rx=(float(rx) if rx else None),
        fill=fill,
        **stroke_attrs(sw, stroke),
        **a,
    )


def line(x1, y1, x2, y2, color, w, **a):
    return el(
        'line',
        x1=float(x1),
        y1=float(y1),
        x2=float(x2),
        y2=float(y2),
        stroke=color,
        stroke_width=float(w),
        stroke_linecap='round',
        **a,
    )


def stroke_path(d, color, w, **a):
    return el(
        'path',
        d=d,
        fill='none',
        stroke=color,
        stroke_width=float(w),
        stroke_linecap='round',
        stroke_linejoin='round',
        **a,
    )


def limb(p, width, color, sw):
    """A thick rounded stroke with a dark outline (drawn as two strokes)."""
    d = poly_d(p, closed=False)
    return (stroke_path(d, INK, width + 2 * sw) if sw else '') + stroke_path(d, color, width)


def outlined(shapes, sw, fill, inner=None):
    """Several shapes that read as one silhouette: all outlines first, then all fills.

    Each shape is (path d, line width): a width of 0 fills the path; otherwise the
    path is stroked, and filled too when it is closed.
    """
    ink, top = [], []
    for d, lw in shapes:
        closed = d.rstrip().endswith('Z')
        if lw:
            # a closed outline is filled as well as stroked, so its corners stay round
            fill_ = fill if closed else 'none'
            ink.append(path(d, INK if closed else 'none', lw + 2 * sw))
            top.append(path(d, fill_, lw, stroke=fill))
        else:
            ink.append(path(d, INK, 2 * sw, fill_rule='evenodd'))
            top.append(path(d, fill, fill_rule='evenodd'))
    return ''.join(ink) + ''.join(top) + (inner or '')


def circle_d(cx, cy, r):
    return (
        f'M{f(cx - r)} {f(cy)} A{f(r)} {f(r)} 0 1 0 {f(cx + r)} {f(cy)} '
        f'A{f(r)} {f(r)} 0 1 0 {f(cx - r)} {f(cy)}Z'
    )


def arc_pts(cx, cy, r, a0, a1, n=24):
    """Points on a circle; angles in degrees, 0 = +x, growing clockwise on screen."""
    return [
        (
            cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
            cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / n)),
        )
        for i in range(n + 1)
    ]


def star_pts(cx, cy, r_out, r_in, n=5, rot=-90):
    p = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + 180 * i / n)
        p.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return p


def mix(c1, c2, t):
    a = [int(c1[i : i + 2], 16) for i in (1, 3, 5)]
    b = [int(c2[i : i + 2], 16) for i in (1, 3, 5)]
    return '#' + ''.join('%02x' % round(x + (y - x) * t) for x, y in zip(a, b))


class Svg:
    """One sprite: a viewBox of w x h user units plus the markup drawn in it."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.defs = []
        self.items = []

    def add(self, *xs):
        for x in xs:
            if isinstance(x, (list, tuple)):
                self.add(*x)
            elif x:
                self.items.append(x)
        return self

    def _grad(self, kind, stops, **a):
        gid = f'g{len(self.defs)}'
        st = []
        for s in stops:
            o, c = s[0], s[1]
            op = s[2] if len(s) > 2 else None
            st.append(
                el(
                    'stop',
                    offset=f'{f(o * 100)}%',
                    stop_color=c,
                    stop_opacity=(float(op) if op is not None else None),
                )
            )
        self.defs.append(el(kind + 'Gradient', st, id=gid, **a))
        return f'url(#{gid})'

    def lin(self, stops, x1=0, y1=0, x2=0, y2=1):
        """Linear gradient across the shape's bounding box (fractions)."""
        return self._grad(
            'linear',
            stops,
            x1=f'{f(x1 * 100)}%',
            y1=f'{f(y1 * 100)}%',
            x2=f'{f(x2 * 100)}%',
            y2=f'{f(y2 * 100)}%',
        )

    def rad(self, stops, cx, cy, r):
        """Radial gradient in user units."""
        return self._grad(
            'radial', stops, gradientUnits='userSpaceOnUse', cx=float(cx), cy=float(cy), r=float(r)
        )

    def text(self):
        defs = el('defs', self.defs) if self.defs else ''
        return (
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{f(self.w)}" '
            f'height="{f(self.h)}" viewBox="0 0 {f(self.w)} {f(self.h)}">'
            + defs
            + ''.join(self.items)
            + '</svg>\n'
        )
