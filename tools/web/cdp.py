"""A small DevTools-protocol client for headless Chromium: start the browser on a private profile,
open a page, read its console, take screenshots, move the mouse."""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time
import urllib.request

import websocket  # Debian: python3-websocket


class Browser:
    """One headless Chromium with its own profile folder (kept across restart() so that the
    page's IndexedDB survives, as it does for a player closing and reopening the browser)."""

    def __init__(self, width=1280, height=720, profile=None):
        self.width, self.height = width, height
        self.profile = profile or tempfile.mkdtemp(prefix="ropeshot-chromium-")
        self.own_profile = profile is None
        self.proc = None
        self.ws = None
        self.next_id = 0
        self.console = []  # (time, text) of every console message of the page
        self.console_levels = []  # the kind of each: log, info, warning, error, exception
        self.start()

    def start(self):
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        if os.path.exists(port_file):
            os.remove(port_file)
        # As a player's browser: sound is not muted and may start only after a gesture. The
        # sandbox cannot run as root; a player's browser keeps it.
        args = [
            os.environ.get("ROPESHOT_CHROMIUM") or shutil.which("chromium") or "chromium",
            "--headless=new",
            *(["--no-sandbox"] if hasattr(os, "geteuid") and os.geteuid() == 0 else []),
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-quic",
            "--disable-extensions",
            "--use-angle=swiftshader",
            "--enable-unsafe-swiftshader",
            "--disable-background-timer-throttling",
            "--disable-renderer-backgrounding",
            "--remote-debugging-address=127.0.0.1",
            "--remote-debugging-port=0",
            f"--user-data-dir={self.profile}",
            f"--window-size={self.width},{self.height}",
            "about:blank",
        ]
        self.proc = subprocess.Popen(
            args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL
        )
        deadline = time.time() + 30
        while not os.path.exists(port_file):
            if time.time() > deadline or self.proc.poll() is not None:
                raise RuntimeError("chromium did not open its DevTools port")
            time.sleep(0.05)
        time.sleep(0.1)
        port = open(port_file).read().split()[0]
        self.port = port
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=10))
        page = next(t for t in targets if t["type"] == "page")
        self.target = page["id"]
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=30, suppress_origin=True)
        self.call("Runtime.enable")
        self.call("Page.enable")

    def stop(self):
        """Closes the browser as a player does: its pages and their storage shut down in order."""
        if self.ws:
            try:
                self.call("Browser.close")
            except (RuntimeError, OSError, websocket.WebSocketException):
                pass
            self.ws.close()
            self.ws = None
        if self.proc:
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                pass
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
            self.proc = None

    def restart(self):
        self.stop()
        self.start()

    def close(self):
        self.stop()
        if self.own_profile:
            shutil.rmtree(self.profile, ignore_errors=True)

    def _handle(self, message):
        if message.get("method") == "Runtime.consoleAPICalled":
            parts = [a.get("value", a.get("description", "")) for a in message["params"]["args"]]
            self.console.append((time.time(), " ".join(str(p) for p in parts)))
            self.console_levels.append(message["params"].get("type", "log"))
        elif message.get("method") == "Runtime.exceptionThrown":
            details = message["params"]["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text", "")
            self.console.append((time.time(), "exception: " + text))
            self.console_levels.append("exception")

    def new_tab(self, url):
        """Opens a second tab of this browser (the first one goes to the background)."""
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/list", timeout=10))
        page = next(t for t in targets if t["id"] == target)
        tab = Tab(self, target, page["webSocketDebuggerUrl"])
        tab.navigate(url)
        return tab

    def activate(self):
        """Brings this tab to the front."""
        urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/activate/{self.target}", timeout=10).read()

    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == my_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self._handle(message)

    def pump(self, seconds):
        """Reads events (console lines) for this long."""
        end = time.time() + seconds
        while True:
            left = end - time.time()
            if left <= 0:
                return
            self.ws.settimeout(left)
            try:
                self._handle(json.loads(self.ws.recv()))
            except websocket.WebSocketTimeoutException:
                return
            finally:
                self.ws.settimeout(30)

    def wait_console(self, predicate, timeout, since=0):
        """Waits until a console line after index `since` satisfies predicate; returns it."""
        end = time.time() + timeout
        checked = since
        while True:
            for i in range(checked, len(self.console)):
                if predicate(self.console[i][1]):
                    return self.console[i][1]
            checked = len(self.console)
            if time.time() > end:
                return None
            self.pump(min(0.2, max(0.0, end - time.time())))

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        return result.get("result", {}).get("value")

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def mouse(self, kind, x, y, buttons=1):
        self.call(
            "Input.dispatchMouseEvent",
            type=kind,
            x=x,
            y=y,
            button="left",
            buttons=buttons if kind != "mouseReleased" else 0,
            clickCount=1,
        )

    def drag(self, start, end, steps=12, step_seconds=1 / 60):
        self.mouse("mouseMoved", *start, buttons=0)
        self.mouse("mousePressed", *start)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i / steps
            y = start[1] + (end[1] - start[1]) * i / steps
            self.mouse("mouseMoved", x, y)
            self.pump(step_seconds)
        self.mouse("mouseReleased", *end)

    def touch_drag(self, start, end, steps=12, step_seconds=1 / 60):
        def point(x, y):
            return [{"x": x, "y": y, "id": 1, "radiusX": 4, "radiusY": 4, "force": 1}]

        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=point(*start))
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i / steps
            y = start[1] + (end[1] - start[1]) * i / steps
            self.call("Input.dispatchTouchEvent", type="touchMove", touchPoints=point(x, y))
            self.pump(step_seconds)
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def press_key(self, key, code, key_code, modifiers=0, hold=0.2):
        """Presses a key and lets it go after `hold` seconds, as a hand does (the game sees the
        press in one frame and the release in a later one). modifiers: 1 Alt, 2 Ctrl, 8 Shift,
        each held down around the key as a hand holds it."""
        held = {}
        if modifiers & 1:
            held["Alt"] = ("AltLeft", 18, 1)
        if modifiers & 2:
            held["Control"] = ("ControlLeft", 17, 2)
        if modifiers & 8:
            held["Shift"] = ("ShiftLeft", 16, 8)
        for name, (c, k, m) in held.items():
            self.call(
                "Input.dispatchKeyEvent",
                type="rawKeyDown",
                key=name,
                code=c,
                windowsVirtualKeyCode=k,
                modifiers=m,
            )
        self.call(
            "Input.dispatchKeyEvent",
            type="rawKeyDown",
            key=key,
            code=code,
            windowsVirtualKeyCode=key_code,
            modifiers=modifiers,
        )
        self.pump(hold)
        self.call(
            "Input.dispatchKeyEvent",
            type="keyUp",
            key=key,
            code=code,
            windowsVirtualKeyCode=key_code,
            modifiers=modifiers,
        )
        for name, (c, k, _) in held.items():
            self.call("Input.dispatchKeyEvent", type="keyUp", key=name, code=c, windowsVirtualKeyCode=k)

    def tap(self, x, y):
        point = [{"x": x, "y": y, "id": 1, "radiusX": 4, "radiusY": 4, "force": 1}]
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=point)
        self.pump(0.05)
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def click(self, x, y):
        self.mouse("mouseMoved", x, y, buttons=0)
        self.mouse("mousePressed", x, y)
        self.pump(0.05)
        self.mouse("mouseReleased", x, y)


class Tab(Browser):
    """Another tab of a running browser, driven over its own connection."""

    def __init__(self, browser, target, ws_url):
        self.width, self.height = browser.width, browser.height
        self.port, self.target = browser.port, target
        self.proc = None
        self.next_id = 0
        self.console, self.console_levels = [], []
        self.ws = websocket.create_connection(ws_url, timeout=30, suppress_origin=True)
        self.call("Runtime.enable")
        self.call("Page.enable")

    def close(self):
        try:
            self.call("Page.close")
        except (RuntimeError, OSError, websocket.WebSocketException):
            pass
        self.ws.close()
