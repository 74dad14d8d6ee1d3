"""The level editor in the page, in headless Chromium, as on the desktop (tests/editor/): Level 1's
layout built from an empty level with the palette and the mouse, test play passes it with Level 1's
own shot and its passed dialog leads back to the editor, and Ctrl+Z back to the empty level and
Ctrl+Shift+Z forward give the same level. The page follows the editor by the trace's "edit"
events.
    run(url, check): called by browser_test.py with the served build's address and its check."""

import json
import os

import cdp

WIDTH, HEIGHT = 1280, 720
UI = HEIGHT / 1080.0  # page pixels per pixel of the 1920x1080 layout
# The editor's camera (content/scenes/Editor.json): half-height 6.28 about (-1.75, 0).
UNIT = 1080 / (2 * 6.28)
# The palette's order (src/editor/Palette.cpp), two to a row.
PALETTE = ["bow", "ground", "ledge1", "ledge_rtl1", "ledge2", "ledge_rtl2", "ledge3", "ledge_rtl3", "roof"]
PALETTE += ["boy", "rope", "saw", "spikes", "spring", "spring_small", "board", "endpoint", "carrier"]
PALETTE += ["gunman", "bear", "stick", "goal", "ring"]


def level_point(x, y):
    """A world point of the edited level to page pixels."""
    return (960 + (x + 1.75) * UNIT) * UI, (540 - y * UNIT) * UI


def play_point(x, y):
    """A world point of a level in play (camera at the origin, half-height 5) to page pixels."""
    return WIDTH / 2 + x * HEIGHT / 10.0, HEIGHT / 2 - y * HEIGHT / 10.0


def palette_button(key):
    i = PALETTE.index(key)
    x = 77 + 142 * (i % 2)
    y_up = 976 - 80 * (i // 2)
    return x * UI, (1080 - y_up) * UI


def toolbar_button(index):
    """The index-th button along the top (New, Undo, Redo, Copy it, Delete, Turn, Grid, Play, Prove)."""
    return (310 + 110 * index + 52) * UI, 54 * UI


def events(browser, since, kind):
    out = []
    for _, line in browser.console[since:]:
        if line.startswith("{"):
            try:
                e = json.loads(line)
            except ValueError:
                continue
            if e.get("type") == kind:
                out.append(e)
    return out


def wait(browser, since, predicate, timeout):
    line = browser.wait_console(lambda l: l.startswith("{") and predicate(json.loads(l)), timeout, since)
    return json.loads(line) if line else None


def run(url, check):
    level_file = os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "content", "levels", "Level1.json"
    )
    with open(level_file) as f:
        level_one_shot = json.load(f)["solution"]["events"][0]["shot"]
    browser = cdp.Browser(WIDTH, HEIGHT)
    try:
        browser.call(
            "Emulation.setDeviceMetricsOverride",
            width=WIDTH,
            height=HEIGHT,
            deviceScaleFactor=1,
            mobile=False,
        )
        since = len(browser.console)
        browser.navigate(url + "index.html?trace&scene=Editor")
        opened = wait(
            browser, since, lambda e: e.get("type") == "scene_loaded" and e.get("scene") == "Editor", 60
        )
        if not check("the editor opens in the page", opened is not None):
            return
        browser.pump(1.0)
        for key, at in [
            ("bow", (-7.0, -3.0)),
            ("ground", (0.0, -4.3)),
            ("spikes", (-0.6, -3.75)),
            ("goal", (7.8, -3.2)),
            ("boy", (1.5, -1.8)),
        ]:
            browser.click(*palette_button(key))
            browser.pump(0.2)
            browser.click(*level_point(*at))
            browser.pump(0.3)
        browser.click(*palette_button("rope"))
        browser.pump(0.2)
        browser.drag(level_point(1.5, 3.1), level_point(1.5, -2.3), steps=12)
        built = wait(browser, since, lambda e: e.get("type") == "edit" and e.get("pieces") == 6, 10)
        if not check(
            "Level 1's layout is built with the palette and the mouse",
            built is not None,
            json.dumps(events(browser, since, "edit")[-1:]),
        ):
            return

        # One press plays it; Level 1's own shot passes it.
        browser.click(*toolbar_button(7))
        played = wait(
            browser,
            since,
            lambda e: e.get("type") == "scene_loaded" and e.get("scene") == "Editor/TestPlay",
            20,
        )
        browser.pump(1.0)
        browser.drag(play_point(-7.0, -3.0), play_point(*level_one_shot), steps=15)
        outcome = wait(browser, since, lambda e: e.get("type") == "outcome", 20)
        check(
            "test play in the page passes the built level",
            played is not None and outcome is not None and outcome.get("result") == "passed",
            json.dumps(outcome),
        )
        # The passed dialog's way back to the editor.
        browser.pump(1.5)
        back = len(browser.console)
        browser.click(640, 720 - (24 + 50) * UI)
        returned = wait(
            browser, back, lambda e: e.get("type") == "scene_loaded" and e.get("scene") == "Editor", 20
        )
        check("the passed dialog leads back to the editor", returned is not None)
        browser.pump(0.5)

        # Ctrl+Z to the empty level, Ctrl+Shift+Z forward: the same level again.
        last = events(browser, since, "edit")[-1]
        undoing = len(browser.console)
        for _ in range(10):
            browser.press_key("z", "KeyZ", 90, modifiers=2, hold=0.05)
            browser.pump(0.05)
        undone = events(browser, undoing, "edit")
        check(
            "Ctrl+Z goes back to the empty level",
            bool(undone) and undone[-1].get("pieces") == 0,
            json.dumps(undone[-1:]),
        )
        redoing = len(browser.console)
        for _ in range(10):
            browser.press_key("z", "KeyZ", 90, modifiers=2 | 8, hold=0.05)
            browser.pump(0.05)
        redone = events(browser, redoing, "edit")
        check(
            "Ctrl+Shift+Z comes forward to the same level",
            bool(redone) and redone[-1].get("level") == last.get("level"),
            f"{json.dumps(redone[-1:])} against {json.dumps(last)}",
        )
    finally:
        browser.close()
