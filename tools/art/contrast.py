#!/usr/bin/env python3
"""Checks that what the player must read stands out against every chapter's backdrop.

    python3 tools/art/contrast.py          # list the weakest pairs, fail on any below the bar

For each piece (the boy, a rope link, a saw, the spikes, the bow, a preview dot, the goal) and
each colour a backdrop paints (every fill and gradient stop of each chapter's sky, hills and
ground), the piece's colour that stands out most against it must reach a contrast ratio of
MIN_RATIO (relative luminance, as for non-text interface parts): a dark outline on a light sky
or a light body on a night sky, so long as one of them carries the shape.
"""
import json
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
ART = os.path.join(ROOT, 'content', 'art')
MIN_RATIO = 3.0
PIECES = ('boy_hang', 'boy_idle', 'link', 'saw_spin1', 'spikes', 'bow', 'dot', 'goal', 'board')
COLOUR = re.compile(r'(?:fill|stroke|stop-color)="(#[0-9a-fA-F]{6})"')


def colours(name):
    with open(os.path.join(ART, name + '.svg')) as fh:
        return sorted(set(c.lower() for c in COLOUR.findall(fh.read())))


def luminance(c):
    def lin(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4

    r, g, b = (int(c[i : i + 2], 16) for i in (1, 3, 5))
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)


def ratio(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def backdrops():
    """Each chapter's name and the pictures its look draws behind the pieces."""
    with open(os.path.join(ROOT, 'content', 'chapters.json')) as fh:
        table = json.load(fh)['chapters']
    for c in table:
        pictures = [c['art'].get(f'art/{p}', f'art/{p}')[len('art/') :] for p in ('sky', 'hills', 'ground')]
        yield c['name'], pictures


def main():
    failures = []
    weakest = []
    for chapter, pictures in backdrops():
        behind = sorted({c for p in pictures for c in colours(p)})
        for piece in PIECES:
            own = colours(piece)
            worst = min(behind, key=lambda b: max(ratio(o, b) for o in own))
            best = max(ratio(o, worst) for o in own)
            weakest.append((best, chapter, piece, worst))
            if best < MIN_RATIO:
                failures.append(f'{chapter}: {piece} reaches only {best:.2f}:1 against {worst}')
    for best, chapter, piece, worst in sorted(weakest)[:5]:
        print(f'{best:5.2f}:1  {piece:10} on {chapter} ({worst})')
    if failures:
        print('\n'.join(['too faint (at least %.1f:1 wanted):' % MIN_RATIO] + failures), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
