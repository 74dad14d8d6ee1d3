"""Jointed characters: the boy, the gunman (both in a 100 x 200 box) and the bear.

A pose gives joint angles in degrees measured from straight down, positive
towards +x (the way the figure faces). Limbs are thick rounded strokes with an
outline, so a walk cycle is only a table of angles.
"""
import math
from svg import (
    BLUSH,
    BROWN,
    BROWN_D,
    BROWN_L,
    CREAM,
    GOLD,
    GREEN,
    INK,
    ORANGE,
    ORANGE_D,
    RED,
    RED_D,
    SKIN,
    WHITE,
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
    polygon,
    rect,
    stroke_path,
)


def dirv(a):
    r = math.radians(a)
    return math.sin(r), math.cos(r)


def along(p, a, length):
    d = dirv(a)
    return p[0] + d[0] * length, p[1] + d[1] * length


def seg_angle(a):
    """Screen rotation (SVG degrees) of a direction given as an angle from down."""
    d = dirv(a)
    return math.degrees(math.atan2(d[1], d[0]))


# ---------------------------------------------------------------- heads


def boy_head(r, eyes, mouth, sw):
    o = []
    # headband tails flying out behind
    o.append(
        path(
            f'M{f(-r * .7)} {f(-r * .35)} Q{f(-r * 1.25)} {f(-r * .55)} {f(-r * 1.45)} {f(-r * .1)} '
            f'Q{f(-r * 1.15)} {f(-r * .05)} {f(-r * .85)} {f(-r * .05)}Z',
            RED,
            sw,
        )
    )
    o.append(
        path(
            f'M{f(-r * .75)} {f(-r * .15)} Q{f(-r * 1.2)} {f(r * .05)} {f(-r * 1.25)} {f(r * .4)} '
            f'Q{f(-r * .95)} {f(r * .2)} {f(-r * .7)} {f(r * .1)}Z',
            RED_D,
            sw,
        )
    )
    o.append(circle(r * 0.93, r * 0.14, r * 0.2, SKIN, sw))  # nose, behind the face
    o.append(circle(0, 0, r, SKIN, sw))
    # hair: a cap over the top and back with a fringe at the front
    o.append(
        path(
            f'M{f(-r * .98)} {f(r * .2)} '
            f'A{f(r)} {f(r)} 0 0 1 {f(r * .82)} {f(-r * .58)} '
            f'L{f(r * .56)} {f(-r * .38)} L{f(r * .42)} {f(-r * .6)} L{f(r * .18)} {f(-r * .36)} '
            f'L{f(-r * .05)} {f(-r * .55)} Q{f(-r * .3)} {f(-r * .25)} {f(-r * .42)} {f(r * .05)} '
            f'Q{f(-r * .62)} {f(r * .3)} {f(-r * .98)} {f(r * .2)}Z',
            BROWN,
            sw,
        )
    )
    o.append(
        stroke_path(
            f'M{f(-r * .6)} {f(-r * .55)} Q{f(-r * .1)} {f(-r * .9)} {f(r * .4)} {f(-r * .78)}', BROWN_L, sw
        )
    )
    # headband across the forehead
    band = arc_pts(0, 0, r * 0.86, -155, -62, 10)
    o.append(limb(band, r * 0.2, RED, sw * 0.8))
    o.append(circle(-r * 0.28, r * 0.22, r * 0.2, SKIN, sw))  # ear
    o.append(
        stroke_path(
            f'M{f(-r * .34)} {f(r * .16)} q{f(r * .08)} {f(r * .06)} 0 {f(r * .13)}', SKIN_D_LINE, sw * 0.7
        )
    )
    o.append(face(r, eyes, mouth, sw))
    return ''.join(o)


SKIN_D_LINE = '#c98e64'


def face(r, eyes, mouth, sw, eye_y=-0.02):
    o = []
    ex = [r * 0.34, r * 0.72]
    ey = r * eye_y
    if eyes == 'open':
        for i, x in enumerate(ex):
            w = r * (0.12 if i == 0 else 0.105)
            o.append(ellipse(x, ey, w, r * 0.17, INK))
            o.append(circle(x + w * 0.35, ey - r * 0.07, w * 0.42, WHITE))
    elif eyes == 'x':
        for x in ex:
            s = r * 0.11
            o.append(line(x - s, ey - s, x + s, ey + s, INK, sw * 0.8))
            o.append(line(x - s, ey + s, x + s, ey - s, INK, sw * 0.8))
    elif eyes == 'happy':
        for x in ex:
            s = r * 0.11
            o.append(
                stroke_path(
                    f'M{f(x - s)} {f(ey + s * .4)} Q{f(x)} {f(ey - s * 1.3)} {f(x + s)} {f(ey + s * .4)}',
                    INK,
                    sw * 0.8,
                )
            )
    o.append(ellipse(r * 0.5, r * 0.36, r * 0.14, r * 0.08, BLUSH, fill_opacity=0.7))
    my = r * 0.5
    if mouth == 'smile':
        o.append(
            stroke_path(
                f'M{f(r * .42)} {f(my - r * .04)} Q{f(r * .6)} {f(my + r * .16)} {f(r * .78)} {f(my - r * .06)}',
                INK,
                sw * 0.75,
            )
        )
    elif mouth == 'open':
        o.append(
            path(
                f'M{f(r * .4)} {f(my - r * .06)} Q{f(r * .62)} {f(my - r * .02)} {f(r * .82)} {f(my - r * .1)} '
                f'Q{f(r * .72)} {f(my + r * .3)} {f(r * .4)} {f(my - r * .06)}Z',
                '#7a2a22',
                sw * 0.7,
            )
        )
    elif mouth == 'dead':
        o.append(stroke_path(f'M{f(r * .4)} {f(my)} L{f(r * .8)} {f(my - r * .04)}', INK, sw * 0.75))
        o.append(
            path(
                f'M{f(r * .6)} {f(my - r * .02)} q{f(r * .02)} {f(r * .22)} {f(r * .12)} {f(r * .18)} '
                f'q{f(r * .06)} {f(-r * .04)} {f(r * .02)} {f(-r * .2)}Z',
                '#e8706a',
                sw * 0.6,
            )
        )
    elif mouth == 'grim':
        o.append(stroke_path(f'M{f(r * .46)} {f(my + r * .04)} L{f(r * .8)} {f(my)}', INK, sw * 0.75))
    return ''.join(o)


def gunman_head(r, eyes, mouth, sw, hat=True):
    o = [circle(0, 0, r, GUN_SKIN, sw)]
    # stubble on the jaw
    o.append(
        path(
            f'M{f(-r * .1)} {f(r * .55)} Q{f(r * .45)} {f(r * 1.02)} {f(r * .98)} {f(r * .25)} '
            f'L{f(r * .5)} {f(r * .3)} Q{f(r * .2)} {f(r * .45)} {f(-r * .1)} {f(r * .55)}Z',
            BROWN_D,
            fill_opacity=0.28,
        )
    )
    o.append(circle(-r * 0.2, r * 0.12, r * 0.22, GUN_SKIN, sw))  # ear
    if eyes == 'open':
        o.append(circle(r * 0.5, -r * 0.08, r * 0.12, INK))
        o.append(line(r * 0.28, -r * 0.36, r * 0.72, -r * 0.22, INK, sw * 1.1))  # scowl
    else:
        s = r * 0.13
        o.append(line(r * 0.5 - s, -r * 0.08 - s, r * 0.5 + s, -r * 0.08 + s, INK, sw * 0.8))
        o.append(line(r * 0.5 - s, -r * 0.08 + s, r * 0.5 + s, -r * 0.08 - s, INK, sw * 0.8))
    o.append(ellipse(r * 1.0, r * 0.16, r * 0.26, r * 0.22, GUN_SKIN, sw))  # big nose
    o.append(
        path(
            f'M{f(r * .45)} {f(r * .42)} Q{f(r * .75)} {f(r * .3)} {f(r * 1.05)} {f(r * .42)} '
            f'Q{f(r * .95)} {f(r * .62)} {f(r * .75)} {f(r * .5)} Q{f(r * .6)} {f(r * .62)} {f(r * .45)} {f(r * .42)}Z',
            BROWN_D,
            sw * 0.6,
        )
    )  # moustache
    if mouth == 'dead':
        o.append(
            path(
                f'M{f(r * .62)} {f(r * .62)} q{f(r * .02)} {f(r * .26)} {f(r * .14)} {f(r * .2)} '
                f'q{f(r * .05)} {f(-r * .06)} 0 {f(-r * .22)}Z',
                '#e8706a',
                sw * 0.6,
            )
        )
    if hat:
        o.append(hat_shape(r, sw))
    return ''.join(o)


def hat_shape(r, sw):
    return (
        path(
            f'M{f(-r * .78)} {f(-r * .55)} L{f(-r * .62)} {f(-r * 1.55)} Q{f(-r * .05)} {f(-r * 1.8)} {f(r * .62)} {f(-r * 1.55)} '
            f'L{f(r * .78)} {f(-r * .55)}Z',
            HAT,
            sw,
        )
        + rect(-r * 0.74, -r * 0.95, r * 1.48, r * 0.3, RED, 0)
        + path(
            f'M{f(-r * 1.45)} {f(-r * .5)} Q{f(0)} {f(-r * .95)} {f(r * 1.55)} {f(-r * .55)} '
            f'Q{f(r * 1.6)} {f(-r * .28)} {f(r * 1.3)} {f(-r * .3)} Q{f(0)} {f(-r * .58)} {f(-r * 1.3)} {f(-r * .25)} '
            f'Q{f(-r * 1.6)} {f(-r * .3)} {f(-r * 1.45)} {f(-r * .5)}Z',
            HAT,
            sw,
        )
    )


GUN_SKIN = '#e8b086'
HAT = '#6b4428'
COAT = '#8a5432'
COAT_D = '#6a3f24'
PANTS = '#55423a'
BOOT = '#3b271b'

BOY = dict(
    thigh=25,
    shin=25,
    upper=21,
    fore=20,
    leg_w=13,
    arm_w=11,
    torso_len=40,
    torso_w=30,
    head_r=26,
    neck=24,
    skin=SKIN,
    shirt=ORANGE,
    pants=GREEN,
    shoe=BROWN_D,
    foot=10.5,
    sleeve=0.5,
    shorts=0.55,
    head=boy_head,
)
GUNMAN = dict(
    thigh=28,
    shin=27,
    upper=24,
    fore=23,
    leg_w=14,
    arm_w=12,
    torso_len=48,
    torso_w=34,
    head_r=19,
    neck=22,
    skin=GUN_SKIN,
    shirt=COAT,
    pants=PANTS,
    shoe=BOOT,
    foot=12,
    sleeve=1.0,
    shorts=1.0,
    head=gunman_head,
    belt=True,
)


def figure(st, pose, sw):
    """Markup for one pose of a jointed character (100 x 200 box, facing +x)."""
    lean = pose.get('lean', 0)
    up = 180 - lean
    scale_arm = pose.get('arm_scale', 1.0)

    def legs_at(hip):
        res = []
        for i, l in enumerate(pose['legs']):
            t, k = l[0], l[1]
            fa = l[2] if len(l) > 2 else 90
            h = (hip[0] + (-3 if i == 0 else 3), hip[1])
            kn = along(h, t, st['thigh'])
            an = along(kn, t - k, st['shin'])
            res.append((h, kn, an, t - k + fa))
        return res

    hip = pose['hip']
    if len(hip) == 1 or hip[1] is None:  # stand on the floor line
        ground = pose.get('ground', 190)
        probe = legs_at((hip[0], 0))
        low = max(an[1] + math.sin(math.radians(seg_angle(fd))) * 5 for _, _, an, fd in probe)
        hip = (hip[0], ground - low)
    legs = legs_at(hip)
    shoulder = along(hip, up, st['torso_len'])
    head_c = along(shoulder, up, st['neck'])
    head_c = (head_c[0] + 3 + pose.get('head_dx', 0), head_c[1] + pose.get('head_dy', 0))
    arm_root = along(shoulder, lean, 5 - pose.get('shrug', 0))

    def arm(i):
        u, e = pose['arms'][i]
        s = (arm_root[0] + (-2 if i == 0 else 2), arm_root[1])
        el_ = along(s, u, st['upper'] * scale_arm)
        hand = along(el_, u + e, st['fore'] * scale_arm)
        return s, el_, hand

    def draw_leg(i, shade):
        h, kn, an, fd = legs[i]
        skin = mix(st['skin'], INK, shade)
        pants = mix(st['pants'], INK, shade)
        shoe = mix(st['shoe'], INK, shade)
        o = [limb([h, kn, an], st['leg_w'], skin, sw)]
        cut = st['shorts']
        if cut >= 1:
            o = [limb([h, kn, an], st['leg_w'] + 1, pants, sw)]
        else:
            mid = (h[0] + (kn[0] - h[0]) * cut * 2, h[1] + (kn[1] - h[1]) * cut * 2)
            o.append(limb([h, mid], st['leg_w'] + 3, pants, sw))
        rot = seg_angle(fd)
        c = along(an, fd, st['foot'] * 0.42)
        o.append(
            ellipse(
                c[0],
                c[1],
                st['foot'],
                st['foot'] * 0.6,
                shoe,
                sw,
                transform=f'rotate({f(rot)} {f(c[0])} {f(c[1])})',
            )
        )
        return ''.join(o)

    def draw_arm(i, shade):
        s, e, hnd = arm(i)
        skin = mix(st['skin'], INK, shade)
        shirt = mix(st['shirt'], INK, shade)
        o = []
        if st['sleeve'] >= 1:
            o.append(limb([s, e, hnd], st['arm_w'] + 1, shirt, sw))
        else:
            o.append(limb([s, e, hnd], st['arm_w'], skin, sw))
            cut = st['sleeve']
            mid = (s[0] + (e[0] - s[0]) * cut, s[1] + (e[1] - s[1]) * cut)
            o.append(limb([s, mid], st['arm_w'] + 3, shirt, sw))
        o.append(circle(hnd[0], hnd[1], st['arm_w'] * 0.62, skin, sw))
        return ''.join(o)

    def draw_torso():
        # drawn upright about the hip, then leaned
        L, w = st['torso_len'], st['torso_w']
        o = [rect(-w / 2, -L - 4, w, L + 10, st['shirt'], sw, rx=w * 0.42)]
        if st.get('belt'):
            # coat tails, a belt with a buckle and a neckerchief
            o.append(rect(-w / 2, -6, w, 16, COAT_D, sw, rx=5))
            o.append(rect(-w / 2, -12, w, 7, INK))
            o.append(rect(5, -13, 9, 9, GOLD, sw * 0.5))
            o.append(polygon([(-4, -L - 2), (14, -L - 2), (6, -L + 12)], RED, sw * 0.8))
        else:
            o.append(line(-w / 2 + 3, -10, w / 2 - 3, -10, ORANGE_D, 3))
            o.append(rect(-w / 2 + 1, -8, w - 2, 17, st['pants'], sw, rx=6))
        return g(''.join(o), transform=f'translate({f(hip[0])} {f(hip[1])}) rotate({f(lean)})')

    def draw_head():
        h = st['head'](
            st['head_r'],
            pose.get('eyes', 'open'),
            pose.get('mouth', 'smile'),
            sw,
            **({'hat': pose.get('hat', True)} if st['head'] is gunman_head else {}),
        )
        tilt = pose.get('head_tilt', 0) + lean * 0.4
        return g(h, transform=f'translate({f(head_c[0])} {f(head_c[1])}) rotate({f(tilt)})')

    out = [draw_leg(0, 0.22)]
    out.append(draw_arm(0, 0.22))
    out.append(draw_leg(1, 0))
    out.append(draw_torso())
    out.append(draw_head())
    out.append(draw_arm(1, 0))
    return ''.join(out), {'hand': arm(1)[2], 'hip': hip, 'head': head_c}


# ---------------------------------------------------------------- bear (200 x 130)

BEAR = '#9a5f36'
BEAR_D = '#754527'
BEAR_L = '#d9ab7a'


def bear(kind, sw=5):
    o = []
    if kind == 'dead':
        return bear_dead(sw)
    attack = kind == 'attack'
    # leg swing per frame: (far back, far front, near back, near front) in degrees
    swing = {'walk1': (-14, 12, 16, -12), 'walk2': (16, -12, -14, 12), 'attack': (-6, 8, 4, 0)}[kind]
    root = [(52, 86), (132, 86), (44, 90), (124, 90)]

    def leg(i, shade):
        x, y = root[i]
        a = swing[i]
        foot = along((x, y), a, 30)
        col = BEAR_D if shade else BEAR
        return limb([(x, y), foot], 24, col, sw) + ellipse(foot[0] + 4, foot[1] + 3, 15, 7, '#4a2c18', sw)

    body_rot = 'rotate(-8 40 116)' if attack else None
    o.append(leg(0, True))
    if attack:
        # the far front paw rears up behind the head, claws out
        paw = (176, 17)
        o.append(limb([(128, 62), (160, 34), paw], 22, BEAR_D, sw))
        for dy in (-9, 0, 9):
            o.append(
                polygon(
                    [
                        (paw[0] + 8, paw[1] + dy - 4),
                        (paw[0] + 20, paw[1] + dy - 1),
                        (paw[0] + 9, paw[1] + dy + 3),
                    ],
                    CREAM,
                    sw * 0.6,
                )
            )
        o.append(circle(paw[0], paw[1], 13, BEAR_D, sw) + ellipse(paw[0] + 3, paw[1] + 1, 6, 7, BEAR_L))
    else:
        o.append(leg(1, True))
    body = outlined([(el_d_ellipse(90, 72, 66, 38), 0), (circle_d(122, 54, 30), 0)], sw, BEAR)
    body += path('M46 92 Q90 118 140 92 Q120 104 90 106 Q62 104 46 92Z', BEAR_D, 0, fill_opacity=0.5)
    body += stroke_path('M70 46 Q96 32 124 30', '#b77a4a', 4)
    body += circle(24, 62, 9, BEAR, sw)  # tail
    near = leg(2, False) + leg(3, False)
    o.append(g(body + near, transform=body_rot))
    # head
    hx, hy = (152, 58) if attack else (156, 56)
    head = []
    head.append(circle(-14, -24, 10, BEAR, sw) + circle(-14, -24, 5, BEAR_L))
    head.append(circle(10, -27, 10, BEAR, sw) + circle(10, -27, 5, BEAR_L))
    head.append(circle(0, 0, 27, BEAR, sw))
    if attack:
        head.append(path('M10 6 L40 2 L36 24 L14 20Z', '#7a2a22', sw))  # open mouth
        head.append(ellipse(22, 24, 14, 6, BEAR_L, sw))  # lower jaw
        head.append(ellipse(27, 0, 17, 9, BEAR_L, sw))  # upper jaw
        for x in (20, 28, 36):
            head.append(polygon([(x - 3, 8), (x, 14), (x + 3, 8)], WHITE, sw * 0.4))
        head.append(ellipse(42, -4, 6, 5, INK))
        head.append(line(2, -17, 16, -11, INK, sw))  # angry brow
        head.append(circle(9, -6, 3.6, INK))
    else:
        head.append(ellipse(26, 10, 17, 12, BEAR_L, sw))
        head.append(ellipse(39, 5, 6.5, 5, INK))
        head.append(stroke_path('M28 18 Q33 21 38 17', INK, sw * 0.7))
        head.append(circle(10, -6, 3.8, INK) + circle(11.2, -7.4, 1.3, WHITE))
    o.append(g(''.join(head), transform=f'translate({hx} {hy})'))
    return ''.join(o)


def el_d_ellipse(cx, cy, rx, ry):
    return (
        f'M{f(cx - rx)} {f(cy)} A{f(rx)} {f(ry)} 0 1 0 {f(cx + rx)} {f(cy)} '
        f'A{f(rx)} {f(ry)} 0 1 0 {f(cx - rx)} {f(cy)}Z'
    )


def bear_dead(sw):
    o = []
    # lying on its back, legs in the air
    for x, a, col in ((60, 170, BEAR_D), (128, 192, BEAR_D), (48, 160, BEAR), (116, 184, BEAR)):
        foot = along((x, 92), a, 34)
        o.append(limb([(x, 92), foot], 22, col, sw) + ellipse(foot[0], foot[1] - 2, 12, 7, '#4a2c18', sw))
    o.append(ellipse(92, 100, 70, 26, BEAR, sw))
    o.append(ellipse(96, 90, 44, 12, BEAR_L, 0))
    o.append(circle(20, 104, 8, BEAR, sw))
    head = [
        circle(-8, 20, 10, BEAR, sw),
        circle(0, 0, 26, BEAR, sw),
        ellipse(24, 10, 16, 11, BEAR_L, sw),
        ellipse(36, 6, 6, 5, INK),
    ]
    for x, y in ((8, -8), (-6, -2)):
        head.append(
            line(x - 4, y - 4, x + 4, y + 4, INK, sw * 0.8) + line(x - 4, y + 4, x + 4, y - 4, INK, sw * 0.8)
        )
    head.append(path('M22 20 q2 12 10 10 q4 -2 0 -12Z', '#e8706a', sw * 0.6))
    o.append(g(''.join(head), transform='translate(164 86) rotate(24)'))
    return ''.join(o)
