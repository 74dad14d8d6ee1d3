"""The seven chapters' looks: each a palette for the sky, the hills, the ground and the ledges.

make_art.py draws each look with the same functions as the first chapter's (the morning
meadow) and writes content/chapters.json, the table the game reads at run time: each chapter's
name and, for every picture its look replaces, the picture to draw instead.
"""
from svg import mix

# name, the music's key (semitones from the tune as written: the game plays it that much faster
# or slower, its tempo moving with it), tint of the ledges (mixed in by LEDGE_TINT), and the
# palette keys of make_art.MEADOW
CHAPTERS = {
    1: dict(name='Morning meadow', music=0),
    2: dict(
        name='Summer noon',
        music=2,
        ledge='#f0e0a0',
        sky=('#5fb6e8', '#9fd6f0', '#e9f6f4'),
        sun=(800, 150, '#fffbe8', '#fff6c8', '#fffbe0'),
        cloud=('#ffffff', '#e2eef4', 1.0),
        stars=0,
        ridges=('#a9d49a', '#6f9d6a', '#7fbf5e', '#5fa94a', '#2f6a2a'),
        trees=('#6e5a3c', '#4f9a45', '#7dc063', 'round'),
        soil=('#c08a5a', '#8a5a3b', '#5e3a24'),
        grass=('#5aae3a', '#93d05c', '#3f7d2a'),
    ),
    3: dict(
        name='Autumn woods',
        music=-2,
        ledge='#d08040',
        sky=('#f2b67a', '#f8d3a0', '#fdf0d8'),
        sun=(300, 260, '#fff0d0', '#ffd9a0', '#ffe7c0'),
        cloud=('#fff6ea', '#f3dcc6', 0.9),
        stars=0,
        ridges=('#e7c39a', '#b08a66', '#d9955a', '#c4773c', '#7a4a22'),
        trees=('#6b4a30', '#d9742e', '#f0a34a', 'round'),
        soil=('#b98255', '#86563a', '#5a3824'),
        grass=('#c9903a', '#e8bb62', '#9a6a26'),
    ),
    4: dict(
        name='Dusk',
        music=-3,
        ledge='#a080b0',
        sky=('#6f5fa8', '#d890a8', '#fbd1a2'),
        sun=(1300, 640, '#ffd6a0', '#ffb088', '#ffcf90'),
        cloud=('#f6c6c6', '#c99ab4', 0.8),
        stars=8,
        ridges=('#a08ab8', '#6f5f90', '#7d6aa0', '#5e5088', '#3a2f5a'),
        trees=('#4a3a4a', '#5a6f8a', '#7a8fa8', 'round'),
        soil=('#8a6a5a', '#654a40', '#43302a'),
        grass=('#5f8a5a', '#86b07a', '#3f6a40'),
    ),
    5: dict(
        name='Night',
        music=-4,
        ledge='#6070a0',
        sky=('#2a3a6a', '#4a5a92', '#8a8fc0'),
        sun=(1280, 200, '#f4f2ff', '#c8cff0', '#f4f0dc'),
        cloud=('#8d96c4', '#6a74a6', 0.55),
        stars=40,
        ridges=('#5a6a9a', '#3a4878', '#4a5c8a', '#3c4c78', '#1f2848'),
        trees=('#3a3040', '#2f5a5a', '#4a7a78', 'fir'),
        soil=('#6a5a58', '#4a3c3c', '#2e2626'),
        grass=('#3f7a5a', '#5f9a78', '#2a5a44'),
    ),
    6: dict(
        name='Snowfields',
        music=1,
        ledge='#e8f0f8',
        sky=('#a9c8e0', '#d6e6f0', '#f4f8fb'),
        sun=(1200, 240, '#ffffff', '#eef4ff', '#ffffff'),
        cloud=('#ffffff', '#dde6ee', 0.9),
        stars=0,
        ridges=('#dfe9f2', '#9fb4c8', '#c8d8e6', '#b4c8da', '#6f88a0'),
        trees=('#6a5a4a', '#4f7a6a', '#eef4f8', 'fir'),
        soil=('#a89890', '#7e6e68', '#564a46'),
        grass=('#eef4f8', '#ffffff', '#b8cad8'),
    ),
    7: dict(
        name='Desert',
        music=-1,
        ledge='#e0b070',
        sky=('#e8b864', '#f4d89a', '#fbeed0'),
        sun=(400, 200, '#fff8e0', '#ffe8b0', '#fff4d8'),
        cloud=('#fff8ea', '#f0dcc0', 0.6),
        stars=0,
        ridges=('#e6c08a', '#b8905e', '#d8a468', '#c48c50', '#8a5a2a'),
        trees=('#6a8a4a', '#6f9a4a', '#9cc46a', 'cactus'),
        soil=('#d8a868', '#b8844a', '#8a5a30'),
        grass=('#e6c078', '#f4dca0', '#c09850'),
    ),
}

# How far a chapter's ledges lean towards its tint: enough to belong to the look, little enough
# that the three heights keep their light, middle and dark stone.
LEDGE_TINT = 0.3

# How much of its sky's colour a chapter's buttons on the map take on.
BUTTON_TINT = 0.22

# How much of its sky's colour a chapter's buttons on the map take on.
BUTTON_TINT = 0.22

# The pictures a look replaces; each chapter past the first has its own "ch<N>_<name>".
BACKDROPS = ('sky', 'hills', 'ground')
LEDGES = tuple(f"ledge_{'rtl_' if rtl else ''}level{lv}" for lv in (1, 2, 3) for rtl in (False, True))


def ledge_tones(tones, chapter):
    tint = CHAPTERS[chapter].get('ledge')
    if not tint:
        return tones
    return {lv: tuple(mix(c, tint, LEDGE_TINT) for c in cs) for lv, cs in tones.items()}


def art_name(chapter, picture):
    return picture if chapter == 1 else f'ch{chapter}_{picture}'


def table():
    """content/chapters.json: what the game needs to know of each look."""
    out = []
    for n, c in sorted(CHAPTERS.items()):
        art = {} if n == 1 else {f'art/{p}': f'art/{art_name(n, p)}' for p in BACKDROPS + LEDGES}
        rate = round(2.0 ** (c['music'] / 12.0), 4)
        # the map's buttons of the chapter take on a little of its sky, so the chapters read as
        # bands down the map
        tint = mix('#ffffff', c['sky'][0], BUTTON_TINT) if 'sky' in c else '#ffffff'
        out.append(
            {
                'chapter': n,
                'name': c['name'],
                'sky': f'art/{art_name(n, "sky")}',
                'music': rate,
                'tint': [round(int(tint[i : i + 2], 16) / 255.0, 3) for i in (1, 3, 5)],
                'art': art,
            }
        )
    return {
        'comment': 'Written by tools/art/make_art.py: each chapter\'s name, the rate its music plays at and the pictures its look draws instead.',
        'chapters': out,
    }
