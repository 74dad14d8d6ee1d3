#!/usr/bin/env python3
"""Draws the layers of src/ from its include lines: one box per folder of the folder table in
docs/architecture.md (the engine's folders, the game's, the program), an arrow for every folder
that includes another, each folder on the row above the highest folder it stands on. Writes
docs/architecture-layers.svg; --check only compares. Whether an include is allowed is the wall
test's question (tests/engine/TestWalls.cpp), which reads the same table."""
import argparse
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SRC = os.path.join(ROOT, 'src')
OUT = os.path.join(ROOT, 'docs', 'architecture-layers.svg')
DOC = os.path.join(ROOT, 'docs', 'architecture.md')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def folders():
    """The rows of the doc's folder table that are folders of src/ (the rest are libraries)."""
    rows, in_table = [], False
    with open(DOC, encoding='utf-8') as fh:
        for line in fh:
            if not line.startswith('|'):
                if in_table and rows:
                    break
                in_table = False
                continue
            cells = [c.strip() for c in line.split('|')]
            if 'Folder' in cells and 'May include' in cells:
                in_table = True
                continue
            names = re.findall(r'`([^`]+)`', cells[1]) if in_table else []
            if names and os.path.isdir(os.path.join(SRC, names[0])):
                rows.append(names[0].rstrip('/'))
    return rows


def unit(path, rows):
    """The box a file or include target belongs to: the longest folder of the table it lies in."""
    best = None
    for r in rows:
        if path.startswith(r + '/') and (best is None or len(r) > len(best)):
            best = r
    return best


def graph():
    rows = folders()
    edges = defaultdict(set)
    for dirpath, _, files in os.walk(SRC):
        for f in files:
            if not f.endswith(('.h', '.cpp')):
                continue
            rel = os.path.relpath(os.path.join(dirpath, f), SRC).replace(os.sep, '/')
            src = unit(rel, rows)
            with open(os.path.join(dirpath, f), encoding='utf-8') as fh:
                for target in INCLUDE.findall(fh.read()):
                    dst = unit(target, rows)
                    if src and dst and dst != src:
                        edges[src].add(dst)
            edges.setdefault(src, set())
    return edges


def depths(edges):
    memo = {}

    def depth(n, seen=()):
        if n in memo:
            return memo[n]
        if n in seen:
            sys.exit('layers.py: the folders include each other in a circle: ' + ' -> '.join(seen + (n,)))
        d = 1 + max((depth(m, seen + (n,)) for m in edges[n]), default=-1)
        memo[n] = d
        return d

    return {n: depth(n) for n in edges}


def svg(edges):
    d = depths(edges)
    rows = defaultdict(list)
    for n in sorted(d):
        rows[d[n]].append(n)
    bw, bh, gx, gy, margin = 150, 40, 30, 60, 20
    width = max(len(r) for r in rows.values()) * (bw + gx) - gx + 2 * margin
    height = len(rows) * (bh + gy) - gy + 2 * margin
    pos = {}
    for level, names in rows.items():
        row_w = len(names) * (bw + gx) - gx
        x0 = (width - row_w) / 2
        y = height - margin - bh - level * (bh + gy)
        for i, n in enumerate(names):
            pos[n] = (x0 + i * (bw + gx), y)
    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width:.0f}" height="{height:.0f}" '
        f'viewBox="0 0 {width:.0f} {height:.0f}" font-family="DejaVu Sans, sans-serif" font-size="14">',
        '<defs><marker id="a" viewBox="0 0 10 10" refX="10" refY="5" markerWidth="7" markerHeight="7" '
        'orient="auto"><path d="M0,0 L10,5 L0,10 z" fill="#667"/></marker></defs>',
        f'<rect width="{width:.0f}" height="{height:.0f}" fill="#ffffff"/>',
    ]
    for src in sorted(edges):
        for dst in sorted(edges[src]):
            (x1, y1), (x2, y2) = pos[src], pos[dst]
            out.append(
                f'<line x1="{x1 + bw / 2:.0f}" y1="{y1 + bh:.0f}" x2="{x2 + bw / 2:.0f}" y2="{y2:.0f}" '
                'stroke="#99a" stroke-width="1.2" marker-end="url(#a)"/>'
            )
    for n, (x, y) in sorted(pos.items()):
        if n == 'engine/sdl':
            fill = '#e8c9e6'
        elif n.startswith('engine/'):
            fill = '#cfdcf2'
        else:
            fill = '#f6d6a8' if n == 'app' else '#c9e6c1'  # the program, the game
        out.append(
            f'<rect x="{x:.0f}" y="{y:.0f}" width="{bw}" height="{bh}" rx="6" fill="{fill}" stroke="#445"/>'
        )
        out.append(f'<text x="{x + bw / 2:.0f}" y="{y + bh / 2 + 5:.0f}" text-anchor="middle">{n}</text>')
    out.append('</svg>')
    return '\n'.join(out) + '\n'


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument('--check', action='store_true', help='fail when the picture is out of date')
    args = ap.parse_args()
    text = svg(graph())
    if args.check:
        try:
            with open(OUT, encoding='utf-8') as fh:
                same = fh.read() == text
        except FileNotFoundError:
            same = False
        if not same:
            sys.exit('layers.py: docs/architecture-layers.svg is out of date; run tools/arch/layers.py')
        return
    with open(OUT, 'w', encoding='utf-8') as fh:
        fh.write(text)


if __name__ == '__main__':
    main()
