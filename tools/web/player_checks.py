"""The browser build as players on phones, tablets and several tabs meet it: each check opens its
own browser (a fresh profile), plays as that player would and reports through check(name, ok,
detail). Run by browser_test.py."""

import json
import os
import shutil
import subprocess
import tempfile
import time

import cdp
import png
import push_checks

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SAVED = "/libsdl/Ropeshot/Ropeshot/progress.sqlite"
PHONE = (844, 390)  # a phone held sideways, in CSS pixels
AUDIO_STATE = "Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'"
NOTICE = "document.getElementById('notice').className === 'shown' ? document.getElementById('notice-text').textContent : ''"
# Counts the game's frames from now on.
COUNT_FRAMES = "window.framesPlayed = 0; Module.postMainLoop = function () { window.framesPlayed++; }; true"


def phone(browser, width, height):
    browser.call(
        "Emulation.setDeviceMetricsOverride",
        width=width,
        height=height,
        deviceScaleFactor=2,
        mobile=True,
        screenWidth=width,
        screenHeight=height,
        screenOrientation={"type": "portraitPrimary" if height > width else "landscapePrimary", "angle": 0},
    )
    browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)


def desktop(browser, width=1280, height=720):
    browser.call(
        "Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1, mobile=False
    )


def first_frame(browser, url, timeout=60):
    since = len(browser.console)
    browser.navigate(url)
    return browser.wait_console(lambda l: "play: first frame drawn" in l, timeout, since) is not None


def wait_true(browser, expression, timeout):
    deadline = time.time() + timeout
    while True:
        value = browser.evaluate(expression)
        if value or time.time() > deadline:
            return value
        browser.pump(0.1)


def progress(browser):
    """The page's store as {key: value} (read in the page, through SQLite's own file)."""
    import sqlite3

    data = browser.evaluate(
        f"(function(){{try{{return Array.from(FS.readFile('{SAVED}'))}}catch(e){{return null}}}})()"
    )
    if not data:
        return {}
    with tempfile.NamedTemporaryFile(suffix=".sqlite", delete=False) as f:
        f.write(bytes(data))
    try:
        with sqlite3.connect(f.name) as db:
            return dict(db.execute("SELECT key, value FROM prefs"))
    finally:
        os.remove(f.name)


def pass_level(browser, url, level, drag):
    """Opens a level and plays its recorded solution (see play_level). True when it is passed."""
    since = len(browser.console)
    browser.navigate(url + f"index.html?trace&scene={level}")
    if browser.wait_console(lambda l: f'"scene":"{level}"' in l, 60, since) is None:
        return False
    return play_level(browser, level, drag, since)


def play_level(browser, level, drag, since):
    """Plays a level's recorded solution in the page, where the level has just appeared: its
    shots as drags from the bow, its pointer presses as clicks, each at its time from now. True
    when the level is passed (an outcome after console line `since`)."""
    with open(os.path.join(ROOT, "content", "levels", f"{level}.json")) as f:
        events = json.load(f)["solution"]["events"]
    width, height = browser.evaluate("[innerWidth, innerHeight]")
    scale = height / 10.0

    def to_page(x, y):
        return width / 2 + x * scale, height / 2 - y * scale

    start = time.time()
    for e in events:
        if "shot" in e:
            browser.pump(max(0.0, e["t"] - 0.25 - (time.time() - start)))
            drag(to_page(-7.0, -3.0), to_page(*e["shot"]), steps=15)
        elif e.get("pointer") == "down":
            browser.pump(max(0.0, e["t"] - (time.time() - start)))
            x, y = e["pos"][0] * width / 1280, e["pos"][1] * height / 720
            browser.click(x, y)
    line = browser.wait_console(lambda l: '"type":"outcome"' in l, 20, since)
    return bool(line) and json.loads(line).get("result") == "passed"


def sound_on_touch(url, check):
    """A phone player: only touches, no switch that lets sound start by itself."""
    browser = cdp.Browser()
    try:
        phone(browser, *PHONE)
        if not check("the game starts on a phone", first_frame(browser, url + "index.html")):
            return
        before = browser.evaluate(AUDIO_STATE)
        browser.tap(PHONE[0] / 2, 40)
        after = wait_true(browser, f"({AUDIO_STATE}) === 'running'", 2)
        check(
            "a tap on a phone starts the sound",
            after,
            f"before the tap {before}, after it {browser.evaluate(AUDIO_STATE)}",
        )
        # The sound was stopped from outside (a call came in): the next tap starts it again.
        browser.evaluate("Module.SDL2.audioContext.suspend().then(function () { return true; })")
        browser.tap(PHONE[0] / 2, 40)
        again = wait_true(browser, f"({AUDIO_STATE}) === 'running'", 2)
        check("a later tap starts the sound again", again, browser.evaluate(AUDIO_STATE))
    finally:
        browser.close()


def hidden_tab(url, check):
    """A player who switches to another tab while the music plays, and comes back."""
    browser = cdp.Browser()
    try:
        desktop(browser)
        if not first_frame(browser, url + "index.html"):
            return check("the game starts", False)
        browser.click(640, 40)
        wait_true(browser, f"({AUDIO_STATE}) === 'running'", 2)
        playing = browser.evaluate(AUDIO_STATE)
        other = browser.new_tab("about:blank")
        other.pump(0.5)
        hidden = wait_true(browser, f"({AUDIO_STATE}) !== 'running'", 2)
        check(
            "a hidden tab stops the music and the effects",
            playing == "running" and hidden,
            f"playing: {playing}; hidden: {browser.evaluate('document.visibilityState')}, sound {browser.evaluate(AUDIO_STATE)}",
        )
        other.close()
        browser.activate()
        back = wait_true(browser, f"({AUDIO_STATE}) === 'running'", 3)
        check("back in the tab the sound plays again", back, browser.evaluate(AUDIO_STATE))
    finally:
        browser.close()


def two_tabs(url, check):
    """A player with two tabs of the game: Level 1 open in one, Level 14 passed in the other,
    then Level 1 passed in the first."""
    browser = cdp.Browser()
    try:
        desktop(browser)
        since = len(browser.console)
        browser.navigate(url + "index.html?trace&scene=Level1")
        browser.wait_console(lambda l: '"scene":"Level1"' in l, 60, since)
        other = browser.new_tab("about:blank")
        desktop(other)
        passed2 = pass_level(other, url, "Level14", other.drag)
        check("Level 14 is passed in the second tab", passed2)
        other.pump(1.0)
        browser.activate()
        browser.pump(0.5)
        # Back in the first tab, where Level 1 waits: if the page asks to play here, the player
        # does so, and Level 1 starts again.
        asked = browser.evaluate(NOTICE)
        since = len(browser.console)
        if asked:
            browser.evaluate("document.getElementById('notice-button').click(); true")
            browser.wait_console(lambda l: '"scene":"Level1"' in l, 60, since)
        passed1 = play_level(browser, "Level1", browser.drag, since)
        check("Level 1 is passed in the first tab", passed1)
        browser.pump(1.0)
        other.close()
        first_frame(browser, url + "index.html")
        kept = progress(browser)
        check(
            "both tabs' progress is kept",
            kept.get("Score_Level1", 0) > 0 and kept.get("Score_Level14", 0) > 0,
            f"the first tab was asked to hand over: {bool(asked)}; saved {json.dumps(kept)}",
        )
    finally:
        browser.close()


def art_kept_out(url, check):
    """A player who resizes the window many times, then comes back."""
    browser = cdp.Browser()
    try:
        desktop(browser)
        first_frame(browser, url + "index.html")
        for i in range(10):
            desktop(browser, 900 + 37 * i, 500 + 23 * i)
            browser.pump(0.4)
        browser.pump(5.5)  # a periodic save
        first_frame(browser, url + "index.html")
        stored = browser.evaluate(
            """new Promise(function (resolve) {
  var r = indexedDB.open('ropeshot');
  r.onsuccess = function () {
    var names = Array.from(r.result.objectStoreNames), tx = r.result.transaction(names), out = {};
    names.forEach(function (name) {
      tx.objectStore(name).openCursor().onsuccess = function (e) {
        var c = e.target.result;
        if (!c) return;
        var k = name + ':' + (name === 'pieces' ? c.key[0] : c.key);
        out[k] = (out[k] || 0) + (c.value.data || c.value).length;
        c.continue();
      };
    });
    tx.oncomplete = function () { r.result.close(); resolve(out); };
  };
})"""
        )
        art = sum(v for k, v in stored.items() if "/cache/" in k)
        others = sum(v for k, v in stored.items() if "/cache/" not in k)
        memory = browser.evaluate("HEAP8.length")
        check(
            "ten window sizes leave at most one size's art in the saved data",
            art <= 16 * 1024 * 1024 and others < 200_000,
            f"art {art} bytes in {len([k for k in stored if '/cache/' in k])} pictures, the rest {others} bytes; "
            f"the game's heap at the next start {memory / 1e6:.0f} MB",
        )
    finally:
        browser.close()


def quit_ends(url, check):
    """A player who quits from the main menu."""
    browser = cdp.Browser()
    try:
        desktop(browser)
        since = len(browser.console)
        browser.navigate(url + "index.html?trace")
        browser.wait_console(lambda l: '"scene":"MainMenu"' in l, 60, since)
        browser.pump(0.5)
        # The round Quit button in the bottom right corner, then OK in its dialog.
        browser.click(1280 - 27 - 47, 720 - 27 - 47)
        shown = browser.wait_console(lambda l: '"dialog_shown"' in l, 5, since)
        browser.pump(0.5)
        browser.click(640 + 120, 360 + 100)
        browser.pump(1.5)
        said = browser.evaluate(NOTICE)
        sound = browser.evaluate(AUDIO_STATE)
        alive = browser.evaluate("1 + 1") == 2
        check(
            "Quit, OK ends the game on a page that says so, silent",
            bool(shown) and alive and "left" in (said or "") and sound in ("closed", "suspended", "none"),
            f"dialog shown: {bool(shown)}; page says {said!r}; sound {sound}",
        )
    finally:
        browser.close()


def button_boxes(rows, colour=(242, 163, 83), tolerance=30):
    """The bounding boxes (x0, y0, x1, y1) of the blobs of a colour in a picture: the game's
    orange buttons."""
    h, w = len(rows), len(rows[0])
    near = [
        [all(abs(a - b) <= tolerance for a, b in zip(rows[y][x], colour)) for x in range(w)] for y in range(h)
    ]
    seen = [[False] * w for _ in range(h)]
    boxes = []
    for y in range(h):
        for x in range(w):
            if seen[y][x] or not near[y][x]:
                continue
            stack, box = [(x, y)], [x, y, x, y]
            seen[y][x] = True
            while stack:
                cx, cy = stack.pop()
                box = [min(box[0], cx), min(box[1], cy), max(box[2], cx + 1), max(box[3], cy + 1)]
                for nx, ny in ((cx + 1, cy), (cx - 1, cy), (cx, cy + 1), (cx, cy - 1)):
                    if 0 <= nx < w and 0 <= ny < h and not seen[ny][nx] and near[ny][nx]:
                        seen[ny][nx] = True
                        stack.append((nx, ny))
            if (box[2] - box[0]) * (box[3] - box[1]) > 400:
                boxes.append(box)
    return boxes


def portrait_phone(url, check, shots):
    """A player holding the phone upright, then turning it."""
    browser = cdp.Browser()
    try:
        phone(browser, 390, 844)
        first_frame(browser, url + "index.html?trace")
        browser.pump(0.5)
        asked = browser.evaluate(NOTICE)
        browser.evaluate(COUNT_FRAMES)
        browser.pump(1.0)
        frames = browser.evaluate("window.framesPlayed")
        browser.screenshot(os.path.join(shots, "portrait.png"))
        check(
            "a phone held upright is asked to turn, the game waiting behind",
            "Turn" in (asked or "") and frames == 0,
            f"says {asked!r}; {frames} frames played behind it",
        )
        phone(browser, *PHONE)
        browser.pump(1.0)
        after = browser.evaluate(NOTICE)
        frames = browser.evaluate("window.framesPlayed")
        check("turned sideways the game plays", not after and frames > 10, f"says {after!r}; {frames} frames")

        # On a small phone (568x320) the quit dialog's Cancel is drawn some 33 CSS px high: its
        # edges are found with the mouse (which presses only what it lands on), then a finger
        # presses just below it, within a 44 CSS px target.
        small = (568, 320)
        phone(browser, *small)
        browser.pump(1.0)
        view_w = min(small[0], small[1] * 16 / 9)
        ref = view_w * 9 / 16 / 1080  # CSS px per reference pixel of the game's layout
        quit_at = ((small[0] + view_w) / 2 - 110 * ref, small[1] - 110 * ref)  # bottom right, round

        def open_dialog():
            since = len(browser.console)
            browser.tap(*quit_at)
            browser.wait_console(lambda l: '"dialog_shown"' in l, 5, since)
            browser.pump(0.5)

        def cancel_pressed(since):
            return any('"ui_click"' in l and '"Cancel"' in l for _, l in browser.console[since:])

        def mouse_edge(x, y, step):
            open_dialog()
            since = len(browser.console)
            for _ in range(60):
                browser.click(x, y)
                browser.pump(0.15)
                if cancel_pressed(since):
                    browser.wait_console(lambda l: '"scene":"MainMenu"' in l, 5, since)
                    browser.pump(0.5)
                    return y
                y += step
            return None

        open_dialog()
        browser.screenshot(os.path.join(shots, "phone_quit.png"))
        rows = png.read(os.path.join(shots, "phone_quit.png"))
        scale = len(rows) / small[1]  # device pixels to one CSS pixel
        dialog = [b for b in button_boxes(rows) if b[3] - b[1] < 44 * scale and b[1] > len(rows) * 0.4]
        if not check("the quit dialog shows its buttons on a small phone", len(dialog) >= 2, f"{dialog}"):
            return
        cancel = min(dialog, key=lambda b: b[0])
        x, middle = (cancel[0] + cancel[2]) / 2 / scale, (cancel[1] + cancel[3]) / 2 / scale
        browser.press_key("Escape", "Escape", 27)  # the dialog's Cancel: back to the menu
        browser.pump(1.0)
        bottom = mouse_edge(x, middle + 30, -1)
        top = mouse_edge(x, middle - 30, 1)
        if not check(
            "the mouse finds Cancel's edges", bottom is not None and top is not None, f"{top}, {bottom}"
        ):
            return
        high = bottom - top + 1
        open_dialog()
        since = len(browser.console)
        y = bottom + max(1.0, (44 - high) / 2 - 1.0)
        browser.tap(x, y)
        browser.pump(0.5)
        check(
            "a finger within 44 CSS px of a smaller button presses it",
            high >= 44 or cancel_pressed(since),
            f"Cancel is {high:.0f} CSS px high for the mouse; a finger {y - bottom:.1f} px below it "
            f"{'pressed' if cancel_pressed(since) else 'missed'} it",
        )
    finally:
        browser.close()


def failed_files(url, build, check):
    """A player whose server lacks one of the game's files: a copy of the build without it."""
    for missing in ("ropeshot.data", "ropeshot.wasm"):
        folder = tempfile.mkdtemp(prefix="ropeshot-web-missing-")
        try:
            for name in os.listdir(build):
                if name != missing and os.path.isfile(os.path.join(build, name)):
                    shutil.copy(os.path.join(build, name), folder)
            import serve

            server, there = serve.start(folder)
            browser = cdp.Browser()
            try:
                desktop(browser)
                browser.navigate(there + "index.html")
                said = wait_true(browser, NOTICE, 15)
                detail = browser.evaluate("document.getElementById('notice-detail').textContent") or ""
                retry = browser.evaluate(
                    "document.getElementById('notice-button').hidden ? '' : document.getElementById('notice-button').textContent"
                )
                check(
                    f"without {missing} the page says what failed and offers Retry",
                    bool(said) and missing in detail and retry == "Retry",
                    f"says {said!r} {detail!r}; button {retry!r}",
                )
                # The file is back: Retry starts the game.
                shutil.copy(os.path.join(build, missing), folder)
                since = len(browser.console)
                browser.evaluate("document.getElementById('notice-button').click(); true")
                ok = browser.wait_console(lambda l: "play: first frame drawn" in l, 60, since)
                check(f"Retry starts the game once {missing} is there", ok is not None)
            finally:
                browser.close()
                server.shutdown()
        finally:
            shutil.rmtree(folder, ignore_errors=True)


def cleared_data(url, check):
    """A player who clears the site's data in the browser's settings while the game is open."""
    browser = cdp.Browser()
    try:
        desktop(browser)
        if not pass_level(browser, url, "Level1", browser.drag):
            return check("Level 1 is passed before the data is cleared", False)
        browser.pump(0.5)
        origin = url.rstrip("/")
        browser.call("Storage.clearDataForOrigin", origin=origin, storageTypes="all")
        said = wait_true(browser, NOTICE, 5)
        check("clearing the site's data while playing is said", "cleared" in (said or ""), repr(said))
        browser.evaluate("document.getElementById('notice-button').click(); true")
        browser.pump(0.5)
        first_frame(browser, url + "index.html?trace")
        browser.pump(6.0)
        stored = browser.evaluate(
            """new Promise(function (resolve) {
  var r = indexedDB.open('ropeshot');
  r.onsuccess = function () {
    var g = r.result.transaction('files').objectStore('files').getAllKeys();
    g.onsuccess = function () { r.result.close(); resolve(g.result); };
  };
})"""
        )
        check(
            "the game starts again with a fresh store that is saved",
            progress(browser).get("Score_Level1") is None and f"{SAVED}" in (stored or []),
            f"store {json.dumps(progress(browser))}; saved files {stored}",
        )
    finally:
        browser.close()


def console_and_log(url, check):
    """What a developer sees in the console of a player's page."""
    browser = cdp.Browser()
    try:
        desktop(browser)
        browser.call("Network.enable")
        since = len(browser.console)
        browser.navigate(url + "index.html?trace")
        browser.wait_console(lambda l: "Displayed MainMenu" in l, 60, since)
        browser.pump(1.0)
        lines = list(zip(browser.console_levels[since:], [l for _, l in browser.console[since:]]))
        info_as_warning = [l for kind, l in lines if l.startswith("[info]") and kind != "info"]
        check("info lines are info in the console", not info_as_warning, "; ".join(info_as_warning[:2]))
        first = next((l for _, l in lines if l.startswith("[info]")), "")
        check(
            "the first log line names no folder of the build machine",
            first and os.path.realpath(ROOT) not in first,
            first,
        )
        displayed = [l for _, l in lines if "Displayed" in l]
        check(
            "the Displayed lines read the page's clock",
            displayed and all(not l.endswith("+0 ms") for l in displayed),
            "; ".join(displayed),
        )
        status = browser.evaluate("fetch('favicon.ico').then(function (r) { return r.status; })")
        icon = browser.evaluate(
            "(function(){var l=document.querySelector('link[rel~=icon]');return l?fetch(l.href).then(function(r){return r.status}):0})()"
        )
        check("the page has an icon", icon == 200, f"its icon link answers {icon}; favicon.ico {status}")
    finally:
        browser.close()


def offline_app(build, check):
    """A player who installs the game, plays it without a connection and later gets a new build:
    a copy of the build on a server of its own, stopped and changed as a host would."""
    import serve

    folder = tempfile.mkdtemp(prefix="ropeshot-web-app-")
    for name in os.listdir(build):
        if os.path.isfile(os.path.join(build, name)):
            shutil.copy(os.path.join(build, name), folder)
    server, there = serve.start(folder)
    port = server.server_address[1]
    browser = cdp.Browser()
    page = there + "index.html?trace"
    try:
        desktop(browser)
        if not check("the game starts before it is installed", first_frame(browser, page)):
            return
        kept = wait_true(browser, "!!navigator.serviceWorker.controller", 30)
        errors = browser.call("Page.getInstallabilityErrors").get("installabilityErrors", [])
        check(
            "the browser can install the game as an app, its files kept by a service worker",
            bool(kept) and not errors,
            f"controlled: {kept}; installability errors: {json.dumps(errors)}",
        )

        # No connection at all: the browser is offline and the server is gone.
        server.shutdown()
        server.server_close()
        server = None
        browser.call("Network.enable")
        offline = dict(latency=0, downloadThroughput=-1, uploadThroughput=-1)
        browser.call("Network.emulateNetworkConditions", offline=True, **offline)
        since = len(browser.console)
        browser.navigate(there + "?trace")  # the folder's own address, as a player types it
        menu = browser.wait_console(
            lambda l: l.startswith("{") and json.loads(l).get("scene") == "MainMenu", 60, since
        )
        said = browser.evaluate(NOTICE) if menu else ""
        check(
            "without a connection a reload plays: the game reaches its menu",
            menu is not None and not said,
            f"menu: {menu is not None}; notice {said!r}",
        )

        # A new build on the server (its worker's version and its page differ): the start after it
        # is seen plays the new page, and only the new build's copy is kept.
        browser.call("Network.emulateNetworkConditions", offline=False, **offline)
        server, _ = serve.start(folder, port)
        with open(os.path.join(folder, "sw.js")) as f:
            worker = f.read()
        version = worker.split("var VERSION = '", 1)[1].split("'", 1)[0]
        with open(os.path.join(folder, "sw.js"), "w") as f:
            f.write(worker.replace(version, version + "-next"))
        with open(os.path.join(folder, "index.html")) as f:
            index = f.read()
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write(index.replace("</head>", '<meta name="ropeshot-build" content="next">\n</head>'))
        first_frame(browser, page)
        caches = wait_true(
            browser,
            "caches.keys().then(function (k) { return k.length === 1 && k[0] === 'ropeshot-%s-next' ? k : null; })"
            % version,
            30,
        )
        first_frame(browser, page)
        new_page = browser.evaluate("!!document.querySelector('meta[name=ropeshot-build]')")
        check(
            "a new build on the server is kept in place of the old one and plays at the next start",
            bool(caches) and new_page,
            f"caches {browser.evaluate('caches.keys()')}; new page: {new_page}",
        )
    finally:
        browser.close()
        if server:
            server.shutdown()
            server.server_close()
        shutil.rmtree(folder, ignore_errors=True)


def run_all(url, build, check, shots):
    for run in (
        lambda: sound_on_touch(url, check),
        lambda: hidden_tab(url, check),
        lambda: two_tabs(url, check),
        lambda: art_kept_out(url, check),
        lambda: quit_ends(url, check),
        lambda: portrait_phone(url, check, shots),
        lambda: failed_files(url, build, check),
        lambda: cleared_data(url, check),
        lambda: console_and_log(url, check),
        lambda: offline_app(build, check),
        lambda: push_checks.push_messages(build, check),
    ):
        try:
            run()
        except (RuntimeError, OSError, subprocess.SubprocessError) as e:
            check(f"the check ran to its end ({e})", False)
