"""The browser build as a player meets it, in headless Chromium over loopback:
the main menu is drawn, a drag on the bow passes Level 1, and the progress is still there after a
reload and after the browser is closed and opened again; a player's own level is kept, listed on
the map's "My levels" page, and played from there; then the players of player_checks.py
(a phone, two tabs, a hidden tab, an upright phone, a missing file, cleared site data, the game
installed as an app and played offline, a site's push messages shown as notifications), and the
level editor of editor_checks.py.
    browser_test.py BUILD_WEB_DIR [--shots DIR]
Prints one line per check; exits non-zero when any check fails."""

import argparse
import json
import os
import shutil
import sqlite3
import sys
import tempfile
import time

import cdp
import editor_checks
import player_checks
import png
import serve

WIDTH, HEIGHT = 1280, 720  # 16:9, so the game's view fills the page: 72 px a world unit
SCREEN = (1600, 900)  # the screen around the browser's window, which fullscreen fills
SAVED = "/libsdl/Ropeshot/Ropeshot/progress.sqlite"


def to_page(x, y):
    """A world point (camera at the origin, half-height 5) to page pixels."""
    scale = HEIGHT / 10.0
    return WIDTH / 2 + x * scale, HEIGHT / 2 - y * scale


def trace_events(browser, since):
    events = []
    for _, line in browser.console[since:]:
        if line.startswith("{"):
            try:
                events.append(json.loads(line))
            except ValueError:
                pass
    return events


def wait_event(browser, since, predicate, timeout):
    line = browser.wait_console(lambda l: l.startswith("{") and predicate(json.loads(l)), timeout, since)
    return json.loads(line) if line else None


def share_near(rows, box, colour, tolerance=40):
    """The share of the pixels in box (x0, y0, x1, y1) within tolerance of colour."""
    x0, y0, x1, y1 = box
    hits = total = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            total += 1
            if all(abs(a - b) <= tolerance for a, b in zip(rows[y][x], colour)):
                hits += 1
    return hits / max(1, total)


# The copy of the store in the page's IndexedDB, as bytes.
STORED_STORE = (
    """new Promise(function (resolve, reject) {
  var r = indexedDB.open('ropeshot');
  r.onerror = function () { reject(String(r.error)); };
  r.onsuccess = function () {
    var get = r.result.transaction('files').objectStore('files').get('%s');
    get.onsuccess = function () { r.result.close(); resolve(get.result ? Array.from(get.result) : null); };
  };
})"""
    % SAVED
)


def progress_in(data):
    """A preference store's bytes as {key: value}."""
    if not data:
        return {}
    with tempfile.NamedTemporaryFile(suffix=".sqlite", delete=False) as f:
        f.write(bytes(data))
    try:
        with sqlite3.connect(f.name) as db:
            return dict(db.execute("SELECT key, value FROM prefs"))
    finally:
        os.remove(f.name)


def saved_progress(browser):
    """The page's saved store, read through its file system, as {key: value}."""
    return progress_in(browser.evaluate(f"Array.from(FS.readFile('{SAVED}'))"))


# What the page's IndexedDB holds: the length of each whole file, and of each piece of each file
# kept in pieces (the log, analytics).
STORED = """new Promise(function (resolve, reject) {
  var r = indexedDB.open('ropeshot');
  r.onerror = function () { reject(String(r.error)); };
  r.onsuccess = function () {
    var tx = r.result.transaction(['files', 'pieces']), out = {files: {}, pieces: {}};
    tx.objectStore('files').openCursor().onsuccess = function (e) {
      var c = e.target.result;
      if (c) { out.files[c.key] = c.value.length; c.continue(); }
    };
    tx.objectStore('pieces').openCursor().onsuccess = function (e) {
      var c = e.target.result;
      if (c) { (out.pieces[c.key[0]] = out.pieces[c.key[0]] || []).push(c.value.length); c.continue(); }
    };
    tx.oncomplete = function () { r.result.close(); resolve(out); };
  };
})"""

# Puts bytes that are no preference store where the page keeps the store.
DAMAGE = (
    """new Promise(function (resolve, reject) {
  var r = indexedDB.open('ropeshot');
  r.onsuccess = function () {
    var tx = r.result.transaction('files', 'readwrite');
    tx.objectStore('files').put(new TextEncoder().encode('not a preference store, just text'), '%s');
    tx.oncomplete = function () { r.result.close(); resolve(true); };
    tx.onabort = function () { reject(String(tx.error)); };
  };
})"""
    % SAVED
)


def wait_saved(browser, predicate, timeout):
    """Waits until the page's store (in its memory) satisfies predicate; returns it."""
    deadline = time.time() + timeout
    while True:
        progress = saved_progress(browser)
        if predicate(progress) or time.time() > deadline:
            return progress
        browser.pump(0.05)


def open_page(browser, url):
    since = len(browser.console)
    browser.call(
        "Emulation.setDeviceMetricsOverride",
        width=WIDTH,
        height=HEIGHT,
        deviceScaleFactor=1,
        mobile=False,
        screenWidth=SCREEN[0],
        screenHeight=SCREEN[1],
    )
    browser.navigate(url)
    return since


def my_levels(browser, url, check, shots):
    """A player's level in the page: a file of the level format in the saved data's levels/
    folder (put there as the editor's Save puts it) is still there after a reload, is listed on
    the level map's "My levels" page with its title, plays from there and passes, saving its
    score under its own keys and none of the shipped levels'."""
    folder = os.path.dirname(SAVED) + "/levels"
    level_file = os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "content", "levels", "Level1.json"
    )
    with open(level_file) as f:
        level = json.load(f)
    level["meta"]["title"] = "Saved in the page"
    since = open_page(browser, url + "index.html?trace&scene=LevelMap")
    wait_event(browser, since, lambda e: e.get("type") == "scene_loaded" and e.get("scene") == "LevelMap", 60)
    browser.evaluate(
        "(function () { try { FS.mkdir('%s'); } catch (e) {} FS.writeFile('%s/abc123.json', %s);"
        " Module.ropeshotSaveNow('%s/abc123.json'); })()"
        % (folder, folder, json.dumps(json.dumps(level)), folder)
    )
    browser.pump(1.0)
    since = open_page(browser, url + "index.html?trace&scene=LevelMap")
    wait_event(browser, since, lambda e: e.get("type") == "scene_loaded" and e.get("scene") == "LevelMap", 60)
    kept = browser.evaluate(f"FS.readdir('{folder}')") or []
    check("a saved level is still in the saved data after a reload", "abc123.json" in kept, json.dumps(kept))
    browser.pump(1.0)
    browser.click(WIDTH - 120, 57)  # the "My levels" tab, top right
    browser.pump(1.0)
    browser.screenshot(os.path.join(shots, "my_levels.png"))
    since = len(browser.console)
    browser.click(226, 180)  # the first level's button on the page
    loaded = wait_event(
        browser, since, lambda e: e.get("type") == "scene_loaded" and e.get("scene") == "my/abc123", 20
    )
    if not check("the level's button on the My levels page plays it", loaded is not None):
        return
    browser.pump(1.0)
    browser.drag(to_page(-7.0, -3.0), to_page(*level["solution"]["events"][0]["shot"]), steps=15)
    outcome = wait_event(browser, since, lambda e: e.get("type") == "outcome", 20)
    check(
        "the player's level passes with its own solution",
        outcome is not None and outcome.get("result") == "passed" and outcome.get("score") == 300,
        json.dumps(outcome),
    )
    saved = wait_saved(browser, lambda p: p.get("MyLevelScore_abc123", 0) > 0, 10)
    check(
        "its score is saved under its own keys and no shipped level's",
        saved.get("MyLevelScore_abc123") == 300 and not any(k.startswith("Score_Level") for k in saved),
        json.dumps(saved),
    )


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--shots", default=None, help="keep the screenshots here")
    args = parser.parse_args()
    shots = args.shots or tempfile.mkdtemp(prefix="ropeshot-web-shots-")
    os.makedirs(shots, exist_ok=True)
    server, url = serve.start(os.path.abspath(args.build))
    browser = cdp.Browser(WIDTH, HEIGHT)
    results = []

    def check(name, ok, detail=""):
        results.append(ok)
        print(f"{'ok' if ok else 'FAILED'}: {name}{' (' + detail + ')' if detail else ''}", flush=True)
        return ok

    try:
        # The main menu: sky, the orange buttons, the ground, as the desktop game draws them.
        since = open_page(browser, url + "index.html?trace")
        menu = wait_event(
            browser, since, lambda e: e.get("type") == "scene_loaded" and e.get("scene") == "MainMenu", 60
        )
        if check("the startup screen leads to the main menu", menu is not None):
            browser.pump(1.0)
            browser.screenshot(os.path.join(shots, "menu.png"))
            rows = png.read(os.path.join(shots, "menu.png"))
            sky = share_near(rows, (0, 0, WIDTH, 60), (139, 209, 201))
            button = share_near(rows, (485, 345, 565, 400), (242, 163, 83))
            ground = share_near(rows, (0, 690, WIDTH, HEIGHT), (132, 85, 56))
            check(
                "the main menu is drawn",
                sky > 0.3 and button > 0.5 and ground > 0.3,
                f"sky {sky:.2f}, Play button {button:.2f}, ground {ground:.2f}",
            )
        errors = [
            l for _, l in browser.console[since:] if l.startswith("[error]") or l.startswith("exception")
        ]
        check("the game starts without an error line", not errors, "; ".join(errors[:3]))

        # A narrower window: the canvas follows it and the 16:9 view is letterboxed inside.
        if menu is not None:
            browser.call(
                "Emulation.setDeviceMetricsOverride",
                width=800,
                height=800,
                deviceScaleFactor=1,
                mobile=False,
                screenWidth=SCREEN[0],
                screenHeight=SCREEN[1],
            )
            browser.pump(1.0)
            browser.screenshot(os.path.join(shots, "menu_800x800.png"))
            rows = png.read(os.path.join(shots, "menu_800x800.png"))
            # 800 wide at 16:9 is 450 high, standing on the bottom edge: the ground meets the
            # bottom and the backdrop's sky fills the 350 rows above, with no black bar.
            black = share_near(rows, (0, 0, 800, 30), (0, 0, 0), 8)
            sky = share_near(rows, (0, 0, 800, 30), (139, 209, 201), 40)
            ground = share_near(rows, (100, 775, 700, 800), (132, 85, 56))
            check(
                "the view follows a resized window, on the bottom edge with the sky above",
                black < 0.05 and sky > 0.5 and ground > 0.3,
                f"black {black:.2f}, sky {sky:.2f}, ground {ground:.2f}",
            )

        # Fullscreen: on a keyboard the game's keys, Alt+Enter to the whole screen and F11 back to
        # the window (the canvas draws at the size it is shown); on a phone the first touch.
        if menu is not None:
            since = open_page(browser, url + "index.html")
            browser.wait_console(lambda l: "play: first frame drawn" in l, 60, since)
            view = "JSON.stringify([!!document.fullscreenElement, Module.canvas.width, Module.canvas.height])"
            for keys, want in [
                (("Enter", "Enter", 13, 1), [True, *SCREEN]),
                (("F11", "F11", 122, 0), [False, WIDTH, HEIGHT]),
            ]:
                browser.press_key(*keys)
                browser.pump(0.5)
                got = json.loads(browser.evaluate(view))
                check(
                    f"{'Alt+' if keys[3] else ''}{keys[0]} {'fills the screen' if want[0] else 'returns to the window'}",
                    got == want,
                    f"fullscreen, width, height: {got}, wanted {want}",
                )
            browser.call(
                "Emulation.setDeviceMetricsOverride",
                width=SCREEN[1],
                height=SCREEN[0] // 2,
                deviceScaleFactor=1,
                mobile=True,
                screenWidth=SCREEN[1],
                screenHeight=SCREEN[0],
            )
            browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
            since = len(browser.console)
            browser.navigate(url + "index.html")
            browser.wait_console(lambda l: "play: first frame drawn" in l, 60, since)
            browser.tap(SCREEN[1] / 2, SCREEN[0] / 8)
            browser.pump(0.5)
            check(
                "on a phone the first touch asks for fullscreen",
                browser.evaluate("!!document.fullscreenElement"),
            )
            browser.call("Emulation.setTouchEmulationEnabled", enabled=False)

        # Level 1, passed with the mouse and with a finger: a press on the bow, a drag away from
        # the rope, a release where the level's recorded solution lets go.
        level_file = os.path.join(
            os.path.dirname(os.path.abspath(__file__)), "..", "..", "content", "levels", "Level1.json"
        )
        with open(level_file) as f:
            pull = json.load(f)["solution"]["events"][0]["shot"]
        bow, aim = to_page(-7.0, -3.0), to_page(*pull)
        outcome, first_pass = None, True
        for name, drag in [("a finger", browser.touch_drag), ("the mouse", browser.drag)]:
            since = open_page(browser, url + "index.html?trace&scene=Level1")
            level = wait_event(
                browser, since, lambda e: e.get("type") == "scene_loaded" and e.get("scene") == "Level1", 60
            )
            if not check(f"Level 1 loads (played with {name})", level is not None):
                continue
            browser.pump(1.0)
            drag(bow, aim, steps=15)
            outcome = wait_event(browser, since, lambda e: e.get("type") == "outcome", 20)
            check(
                f"a drag on the bow with {name} passes Level 1",
                outcome is not None and outcome.get("result") == "passed",
                json.dumps(outcome),
            )
            if outcome is not None and first_pass:
                # The first score of this browser: read from IndexedDB as soon as the page's store
                # holds it, not at the next periodic save nor when the page goes.
                written = wait_saved(browser, lambda p: p.get("Score_Level1", 0) > 0, 10)
                stored_now = progress_in(browser.evaluate(STORED_STORE))
                check(
                    "the write is in IndexedDB as soon as it returned",
                    written and stored_now == written,
                    f"in the page {json.dumps(written)}, in IndexedDB {json.dumps(stored_now)}",
                )
                first_pass = False
        if outcome is not None:
            # The score is written when the level ends; once the page's store holds it, the game
            # has seen the write return. The browser is closed at once, with no time given for
            # a copy to finish.
            before = wait_saved(browser, lambda p: p.get("Score_Level1", 0) > 0, 10)
            check("passing Level 1 saves its score", before.get("Score_Level1", 0) > 0, json.dumps(before))
            browser.restart()
            since = open_page(browser, url + "index.html?trace")
            wait_event(browser, since, lambda e: e.get("type") == "scene_loaded" and e.get("frame") == 0, 60)
            after_restart = saved_progress(browser)
            check(
                "the progress written just before the browser closed is kept",
                after_restart.get("Score_Level1") == before.get("Score_Level1")
                and after_restart.get("currentLevel") == before.get("currentLevel"),
                json.dumps(after_restart),
            )
            stored = browser.evaluate(STORED)

            since = open_page(browser, url + "index.html?trace")
            wait_event(browser, since, lambda e: e.get("type") == "scene_loaded" and e.get("frame") == 0, 60)
            after_reload = saved_progress(browser)
            check(
                "the progress survives a reload",
                after_reload.get("Score_Level1") == before.get("Score_Level1")
                and after_reload.get("currentLevel") == before.get("currentLevel"),
                json.dumps(after_reload),
            )
            # The log grows with every visit: what was saved stays as it was and the new lines are
            # added as pieces of their own, and the file the game appends to starts with all of it.
            log = os.path.dirname(SAVED) + "/ropeshot.log"
            stored_again = browser.evaluate(STORED)
            was, now = stored["pieces"].get(log, []), stored_again["pieces"].get(log, [])
            log_text = browser.evaluate(f"FS.readFile('{log}', {{encoding: 'utf8'}})") or ""
            check(
                "the log is kept by adding its new lines, not by writing it again",
                len(was) >= 1
                and now[: len(was)] == was
                and len(now) > len(was)
                and len(log_text.encode()) >= sum(now)
                and log_text.count("play: first frame drawn") >= 2,
                f"pieces before {was}, after {now}; {log_text.count('play: first frame drawn')} visits in the log",
            )

        # A damaged store is set aside with one error line and a fresh one starts, as on the
        # desktop; the next visit finds the fresh store and no damage. The bytes are put in place
        # from a page of the same site that is not the game.
        browser.navigate(url + "no-game-here")
        browser.pump(0.5)
        browser.evaluate(DAMAGE)
        since = open_page(browser, url + "index.html?trace")
        menu = wait_event(
            browser, since, lambda e: e.get("type") == "scene_loaded" and e.get("scene") == "MainMenu", 60
        )
        damaged_lines = [l for _, l in browser.console[since:] if "is damaged" in l]
        fresh = saved_progress(browser)
        folder = os.path.dirname(SAVED)
        aside = browser.evaluate(
            f"FS.readdir('{folder}').filter(function (n) {{ return n.indexOf('.damaged-') > 0; }})"
        )
        check(
            "a damaged store is set aside and the game starts afresh",
            menu is not None and len(damaged_lines) == 1 and fresh == {} and len(aside or []) == 1,
            f"{damaged_lines}; store {json.dumps(fresh)}; set aside {aside}",
        )
        since = open_page(browser, url + "index.html?trace")
        wait_event(browser, since, lambda e: e.get("type") == "scene_loaded" and e.get("frame") == 0, 60)
        stored = browser.evaluate(STORED)
        check(
            "the next visit finds the fresh store and the one set aside",
            not [l for _, l in browser.console[since:] if "is damaged" in l]
            and len([n for n in stored["files"] if ".damaged-" in n]) == 1
            and saved_progress(browser) == {},
            json.dumps(stored["files"]),
        )
        my_levels(browser, url, check, shots)
    finally:
        browser.close()
    try:
        player_checks.run_all(url, os.path.abspath(args.build), check, shots)
        try:
            editor_checks.run(url, check, shots)
        except (RuntimeError, OSError) as e:
            check(f"the editor's check ran to its end ({e})", False)
    finally:
        server.shutdown()
    if False in results or args.shots:
        print(
            f"browser test: {'a check FAILED' if False in results else 'every check held'}; screenshots in {shots}"
        )
    else:
        # The screenshots are kept to look at after a failure, or when asked for.
        shutil.rmtree(shots, ignore_errors=True)
        print("browser test: every check held")
    return 1 if False in results else 0


if __name__ == "__main__":
    sys.exit(main())
