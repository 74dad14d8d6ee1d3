"""The level editor in the page, played as a player plays it: it opens from the page's address and
from the main menu's Create; Level 1's layout is built from an empty level with the palette (by the
mouse and by a finger), the undo and redo buttons are pressed, test play passes the level and its
passed dialog leads back, Ctrl+Z undoes every edit and Ctrl+Shift+Z brings back the very same
level (the trace's "edit" events carry the level's bytes as a hash), Prove finds its one-arrow
solution in slices of the frame, the level is saved, survives a reload and is played from the level
map's My levels page, and its share code, shown in the page's field, is pasted there again.
Every press lands where the page draws the button or the piece: the page says where (PageQueries).
Run by browser_test.py; reports through check(name, ok, detail)."""

import json
import os

import cdp
import player_checks

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DATA = "/libsdl/Ropeshot/Ropeshot"
SAVED = DATA + "/progress.sqlite"
LEVELS = DATA + "/levels"
CODE_SHOWN = "document.getElementById('code').className === 'shown'"
# The modifier bits of a key press in the browser's protocol.
CTRL, SHIFT = 2, 8
# More than the edits made before they are undone: the extra presses find nothing to undo.
UNDO_PRESSES = 16

# Level 1's layout as a player puts it together: which piece, where (world units), and how.
LEVEL_ONE = [
    ("bow", (-7.0, -3.0), "finger drag"),
    ("ground", (0.0, -4.3), "mouse tap"),
    ("spikes", (-0.6, -3.75), "finger tap"),
    ("goal", (7.8, -3.2), "mouse drag"),
    ("boy", (1.5, -1.8), "finger tap"),
]
# The rope is drawn from its hook down to the boy, who then hangs on it.
ROPE = ((1.5, 3.1), (1.5, -2.3))
TEMPLATES = [
    "templates/level/bow",
    "templates/terrain/ground",
    "templates/spikes",
    "templates/goal",
    "templates/boy",
    "templates/rope",
]


def events_after(browser, since, kind):
    out = []
    for _, line in browser.console[since:]:
        if line.startswith("{") and f'"type":"{kind}"' in line:
            try:
                out.append(json.loads(line))
            except ValueError:
                pass
    return out


def wait_event(browser, since, kind, predicate=lambda e: True, timeout=20):
    def matches(line):
        if not (line.startswith("{") and f'"type":"{kind}"' in line):
            return False
        try:
            return predicate(json.loads(line))
        except ValueError:
            return False

    line = browser.wait_console(matches, timeout, since)
    return json.loads(line) if line else None


def scene_loaded(browser, since, scene, timeout=60):
    return wait_event(browser, since, "scene_loaded", lambda e: e.get("scene") == scene, timeout)


def status_after(browser, since, predicate, timeout=10):
    return wait_event(browser, since, "editor_status", predicate, timeout)


def css_scale(browser):
    """Canvas pixels per CSS pixel (the page answers in the former, input comes in the latter)."""
    return browser.evaluate("Module.canvas.width / Module.canvas.getBoundingClientRect().width") or 1.0


def page_point(browser, answer):
    point = json.loads(answer or "null")
    if point is None:
        return None
    scale = css_scale(browser)
    return point[0] / scale, point[1] / scale


def where(browser, name):
    """The centre of a shown button, in the page's pixels; None when it is not shown."""
    return page_point(
        browser, browser.evaluate(f"Module.ccall('ropeshot_point_of', 'string', ['string'], ['{name}'])")
    )


def at(browser, x, y):
    """Where the scene's camera draws the world point (x, y), in the page's pixels."""
    return page_point(
        browser,
        browser.evaluate(f"Module.ccall('ropeshot_world_point', 'string', ['number', 'number'], [{x}, {y}])"),
    )


def press(browser, name, finger=False):
    """Presses a shown button by where it is drawn; False when it is not shown."""
    point = where(browser, name)
    if point is None:
        return False
    (browser.tap if finger else browser.click)(*point)
    browser.pump(0.15)
    return True


def hand_drag(browser, start, end, finger, steps=8):
    """A drag as a hand makes it: the mouse comes to rest where it presses (a finger lands
    there), holds a moment, moves a few frames and lets go a moment after it stops."""

    def touch(kind, x=None, y=None):
        points = [] if x is None else [{"x": x, "y": y, "id": 1, "radiusX": 4, "radiusY": 4, "force": 1}]
        browser.call("Input.dispatchTouchEvent", type=kind, touchPoints=points)

    if finger:
        touch("touchStart", *start)
    else:
        browser.mouse("mouseMoved", *start, buttons=0)
        browser.pump(0.05)
        browser.mouse("mousePressed", *start)
    browser.pump(0.08)
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i / steps
        y = start[1] + (end[1] - start[1]) * i / steps
        if finger:
            touch("touchMove", x, y)
        else:
            browser.mouse("mouseMoved", x, y)
        browser.pump(1 / 30)
    browser.pump(0.08)
    if finger:
        touch("touchEnd")
    else:
        browser.mouse("mouseReleased", *end)
    browser.pump(0.15)


def slow_tap(browser, point, finger):
    """A press and release on one spot, a few frames apart (the editor places on the press)."""
    hand_drag(browser, point, point, finger, steps=2)


def build_level_one(browser, check):
    """Places Level 1's pieces with the palette; True when every one was there to press."""
    for key, spot, how in LEVEL_ONE:
        finger = how.startswith("finger")
        target = at(browser, *spot)
        if how.endswith("drag"):
            # Taken from the palette and let go where it goes.
            source = where(browser, "Palette_" + key)
            if source is None:
                return check(f"the palette shows {key}", False)
            hand_drag(browser, source, target, finger)
        else:
            # Chosen on the palette, then placed with a press on the level.
            if not press(browser, "Palette_" + key, finger):
                return check(f"the palette shows {key}", False)
            slow_tap(browser, target, finger)
    if not press(browser, "Palette_rope", finger=True):
        return check("the palette shows the rope", False)
    hand_drag(browser, at(browser, *ROPE[0]), at(browser, *ROPE[1]), finger=True)
    return True


def saved_levels(browser):
    """The player's level files in the page: {name: text}."""
    return (
        browser.evaluate(
            f"""(function () {{
  var out = {{}};
  try {{ FS.readdir('{LEVELS}').forEach(function (n) {{
    if (/\\.json$/.test(n)) out[n] = FS.readFile('{LEVELS}/' + n, {{encoding: 'utf8'}});
  }}); }} catch (e) {{}}
  return out;
}})()"""
        )
        or {}
    )


# The names of the files the page's IndexedDB holds.
STORED_NAMES = """new Promise(function (resolve, reject) {
  var r = indexedDB.open('ropeshot');
  r.onerror = function () { reject(String(r.error)); };
  r.onsuccess = function () {
    var get = r.result.transaction('files').objectStore('files').getAllKeys();
    get.onsuccess = function () { r.result.close(); resolve(get.result); };
  };
})"""


def open_editor(browser, url, check):
    """The main menu, then its Create: True when the editor is on screen."""
    since = len(browser.console)
    browser.navigate(url + "index.html?trace")
    if not check("the main menu comes up", scene_loaded(browser, since, "MainMenu") is not None):
        return False
    browser.pump(0.5)
    since = len(browser.console)
    pressed = press(browser, "CreateButton", finger=True)
    return check(
        "the main menu's Create opens the editor", pressed and scene_loaded(browser, since, "Editor")
    )


def edits(browser, since):
    """The trace's account of each change of the level: what, how many pieces, the level's bytes."""
    return events_after(browser, since, "edit")


def undo_and_redo_by_keys(browser, check):
    """Ctrl+Z until nothing is left to undo gives the empty level; Ctrl+Shift+Z as often gives
    back the very same level (the same bytes), as on the desktop."""
    made = edits(browser, 0)
    if not check("the trace follows the level's changes", bool(made)):
        return
    last = made[-1]
    since = len(browser.console)
    for _ in range(UNDO_PRESSES):
        browser.press_key("z", "KeyZ", 90, modifiers=CTRL, hold=0.05)
        browser.pump(0.05)
    undone = edits(browser, since)
    check(
        "Ctrl+Z goes back to the empty level",
        bool(undone) and undone[-1].get("pieces") == 0,
        json.dumps(undone[-1:]),
    )
    since = len(browser.console)
    for _ in range(UNDO_PRESSES):
        browser.press_key("z", "KeyZ", 90, modifiers=CTRL | SHIFT, hold=0.05)
        browser.pump(0.05)
    redone = edits(browser, since)
    check(
        "Ctrl+Shift+Z comes forward to the same level",
        bool(redone) and redone[-1].get("level") == last.get("level") and redone[-1].get("pieces") == 6,
        f"{json.dumps(redone[-1:])} against {json.dumps(last)}",
    )


def open_by_address(browser, url, check):
    """The editor straight from the page's address (?scene=Editor), as a link to it opens it."""
    since = len(browser.console)
    browser.navigate(url + "index.html?trace&scene=Editor")
    opened = scene_loaded(browser, since, "Editor")
    browser.pump(0.5)
    return check(
        "the editor opens from the page's address, on an empty level",
        opened is not None
        and where(browser, "NewButton") is not None
        and all(e.get("pieces") == 0 for e in edits(browser, since)),
        json.dumps(events_after(browser, since, "editor_status")[-1:]),
    )


def run(url, check, shots):
    browser = cdp.Browser()
    try:
        player_checks.desktop(browser)
        open_by_address(browser, url, check)
        if not open_editor(browser, url, check):
            return
        browser.pump(0.5)
        browser.screenshot(os.path.join(shots, "editor.png"))

        # Level 1 from an empty level, piece by piece.
        since = len(browser.console)
        press(browser, "NewButton")
        if not build_level_one(browser, check):
            return
        built = status_after(browser, since, lambda e: e.get("objects") == 6 and "rope" in e["status"])
        made = edits(browser, since)
        check(
            "Level 1's six pieces are placed with the palette, by the mouse and by a finger",
            built is not None and bool(made) and made[-1].get("pieces") == 6,
            json.dumps(events_after(browser, since, "editor_status")[-3:] + made[-1:]),
        )
        browser.screenshot(os.path.join(shots, "editor_level1.png"))

        # The buttons for fingers: one undo takes the rope away, one redo brings it back.
        since = len(browser.console)
        press(browser, "UndoButton", finger=True)
        undone = status_after(browser, since, lambda e: e.get("objects") == 5)
        since = len(browser.console)
        press(browser, "RedoButton", finger=True)
        redone = status_after(browser, since, lambda e: e.get("objects") == 6)
        check("the Undo and Redo buttons take a tap each", undone is not None and redone is not None)

        # Test play: the level with the game's rules, passed with Level 1's own shot, and back.
        since = len(browser.console)
        press(browser, "PlayButton")
        if check("Play starts a test play", scene_loaded(browser, since, "Editor/TestPlay") is not None):
            passed = player_checks.play_level(browser, "Level1", browser.drag, since)
            check("test play passes the level built in the page", passed)
            browser.pump(1.0)
            browser.screenshot(os.path.join(shots, "editor_test_play.png"))
            # The passed level's dialog holds every other press; its Edit leads back to the
            # editor, which finds the edit as it was left.
            since = len(browser.console)
            check(
                "the passed dialog offers the way back to the editor",
                press(browser, "BackToEditor", finger=True),
            )
            back = scene_loaded(browser, since, "Editor")
            kept = status_after(browser, since, lambda e: True)
            check(
                "back in the editor after the pass, the level is as it was left",
                back is not None and kept is not None and kept.get("objects") == 6,
                json.dumps(kept),
            )
            scores = {k: v for k, v in player_checks.progress(browser).items() if "Level" in k}
            check("a test play saves no progress of the 280", not scores, json.dumps(scores))

        # The keys: Ctrl+Z back to the empty level, Ctrl+Shift+Z forward to the same level again.
        undo_and_redo_by_keys(browser, check)

        # Prove, in slices of the frame: the page goes on drawing frames while the search runs.
        browser.evaluate(player_checks.COUNT_FRAMES)
        since = len(browser.console)
        press(browser, "ProveButton")
        proof = wait_event(browser, since, "proof", timeout=240)
        frames = browser.evaluate("window.framesPlayed")
        check(
            "Prove finds a one-arrow solution",
            proof is not None and proof.get("state") == "found" and proof.get("arrows") == 1,
            json.dumps(proof),
        )
        if proof is not None:
            check(
                "the proof runs in slices while the editor's frames go on",
                proof.get("slices", 0) > 1 and frames >= proof.get("slices", 0),
                f"{proof.get('slices')} slices, {frames} frames played meanwhile",
            )
            print(
                f"measure: the page's Prove of Level 1's layout: first solution after {proof.get('ms', 0):.0f} ms, "
                f"{proof.get('slices')} slices, the longest {proof.get('longest_slice_ms', 0):.2f} ms",
                flush=True,
            )
        browser.pump(0.5)
        browser.screenshot(os.path.join(shots, "editor_proven.png"))

        # Saved among the player's levels: a file of the content format in the page's saved data.
        since = len(browser.console)
        press(browser, "SaveButton")
        saved = status_after(browser, since, lambda e: "Saved" in e["status"] or "Not saved" in e["status"])
        files = saved_levels(browser)
        level = json.loads(next(iter(files.values()))) if len(files) == 1 else {}
        templates = sorted(o.get("template", "") for o in level.get("objects", []))
        check(
            "Save writes the level into the player's levels",
            saved is not None and "Saved" in saved["status"] and templates == sorted(TEMPLATES),
            f"{json.dumps(saved)}; files {list(files)}; templates {templates}",
        )
        level_id = next(iter(files))[: -len(".json")] if len(files) == 1 else ""
        stored = browser.evaluate(STORED_NAMES) or []
        check(
            "the saved level is in IndexedDB as soon as it is saved",
            any(n == f"{LEVELS}/{level_id}.json" for n in stored),
            json.dumps(stored),
        )

        # Its share code, shown in the page's field to be copied.
        # (A share code is the packed text, "RS2:"; "RS1:" is the plain one, only ever read.)
        since = len(browser.console)
        press(browser, "ShareButton")
        shown = player_checks.wait_true(browser, CODE_SHOWN, 5)
        code = browser.evaluate("document.getElementById('code-text').value") or ""
        chosen = browser.evaluate(
            "(function(){var t=document.getElementById('code-text');return t.selectionEnd-t.selectionStart})()"
        )
        browser.screenshot(os.path.join(shots, "editor_code.png"))
        check(
            "Share code shows the level's code in the page's field, chosen to be copied",
            shown and code.startswith("RS2:") and chosen == len(code),
            f"shown {shown}, {len(code)} characters, {chosen} chosen",
        )
        browser.click(*field_button(browser, "code-close"))
        browser.pump(0.2)

        # After a reload the level is still there, on the level map's My levels page, and plays.
        since = len(browser.console)
        browser.navigate(url + "index.html?trace&scene=LevelMap")
        if check("the level map opens after a reload", scene_loaded(browser, since, "LevelMap") is not None):
            browser.pump(1.0)
            kept = saved_levels(browser)
            check("the saved level survives a reload", list(kept) == list(files), f"{list(kept)}")
            press(browser, "MyLevelsTab")
            browser.pump(0.5)
            browser.screenshot(os.path.join(shots, "my_levels.png"))
            since = len(browser.console)
            shown = press(browser, "MyLevel_" + level_id)
            played = scene_loaded(browser, since, "my/" + level_id, 20)
            check("the level shows on the My levels page and plays from there", shown and played is not None)
            if played is not None:
                check(
                    "the player's level is passed like Level 1",
                    player_checks.play_level(browser, "Level1", browser.drag, since),
                )

        # The code pasted into another copy of the game: into the page's field, after Import.
        if code and open_editor(browser, url, check):
            browser.pump(0.5)
            press(browser, "NewButton")
            browser.pump(0.3)
            for name, text, accepted in [
                ("a code cut short", code[: len(code) // 2], False),
                (
                    "a code with a changed letter",
                    code[:-3] + ("A" if code[-3] != "A" else "B") + code[-2:],
                    False,
                ),
                ("the level's own code", code, True),
            ]:
                since = len(browser.console)
                press(browser, "ImportButton")
                if not player_checks.wait_true(browser, CODE_SHOWN, 5):
                    check(f"Import opens the page's field ({name})", False)
                    continue
                # Typed into the field, a G must not reach the game (G turns the grid off).
                browser.call("Input.dispatchKeyEvent", type="keyDown", key="g", code="KeyG", text="g")
                browser.call("Input.dispatchKeyEvent", type="keyUp", key="g", code="KeyG")
                browser.evaluate("document.getElementById('code-text').value = ''")
                browser.call("Input.insertText", text=text)
                browser.click(*field_button(browser, "code-import"))
                result = status_after(
                    browser, since, lambda e: "mport" in e["status"] and "Paste" not in e["status"]
                )
                leaked = [e for e in events_after(browser, since, "editor_status") if "freely" in e["status"]]
                got = (
                    result is not None
                    and ("Not imported" not in result["status"])
                    and result.get("objects") == 6
                )
                refused = result is not None and result["status"].startswith("Not imported")
                check(
                    f"{name} is {'imported' if accepted else 'refused with a reason'} from the page's field",
                    (got if accepted else refused) and not leaked,
                    f"{json.dumps(result)}{'; the G reached the game' if leaked else ''}",
                )
            browser.screenshot(os.path.join(shots, "editor_imported.png"))
    finally:
        browser.close()


def field_button(browser, element):
    """The centre of one of the page's own buttons (the code field's), in the page's pixels."""
    return browser.evaluate(
        f"(function(){{var r=document.getElementById('{element}').getBoundingClientRect();"
        "return [r.left + r.width / 2, r.top + r.height / 2]})()"
    )


def main():
    """editor_checks.py BUILD_WEB_DIR [--shots DIR]: these checks alone, as browser_test.py runs them."""
    import argparse
    import sys
    import tempfile

    import serve

    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--shots", default=None)
    args = parser.parse_args()
    shots = args.shots or tempfile.mkdtemp(prefix="ropeshot-editor-shots-")
    os.makedirs(shots, exist_ok=True)
    server, url = serve.start(os.path.abspath(args.build))
    results = []

    def check(name, ok, detail=""):
        results.append(bool(ok))
        print(f"{'ok' if ok else 'FAILED'}: {name}{' (' + detail + ')' if detail else ''}", flush=True)
        return ok

    try:
        run(url, check, shots)
    finally:
        server.shutdown()
    print(
        f"editor checks: {'a check FAILED' if False in results else 'every check held'}; screenshots in {shots}"
    )
    sys.exit(1 if False in results else 0)


if __name__ == "__main__":
    main()
