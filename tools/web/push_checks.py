"""A player of a site that sends push messages: Debian's mosquitto (a user name and a password, no
anonymous clients) behind websockify, which bridges a binary WebSocket to its TCP port, and the
site's push.json naming them. Messages are published with mosquitto_pub and must reach the page as
the browser's notifications, through the game's own rules: markup shown as text, a flood limited
to ten a minute with one summary, the password and the token never in the console or the log.
Run by player_checks.py."""

import json
import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.parse

import cdp

TOPIC = "ropeshot/news"
USER, PASSWORD = "player", "hunter2-secret"
DATA = "/libsdl/Ropeshot/Ropeshot"

# Debian's websockify answers only its own old "binary" subprotocol; an MQTT broker's WebSocket
# answers "mqtt", the one the page asks for. The bridge is taught that answer, nothing else.
BRIDGE = """
import sys
from websockify import websocketproxy, websockifyserver

def select_subprotocol(self, offered):
    return "mqtt" if "mqtt" in [p.strip() for p in offered] else ""

websockifyserver.CompatibleWebSocket.select_subprotocol = select_subprotocol
sys.argv = ["websockify"] + sys.argv[1:]
websocketproxy.websockify_init()
"""

# Installed before the page's own scripts: every notification the page makes, and every request
# for the permission with whether a gesture allowed it, are recorded.
RECORDER = """
(function () {
  if (window.shown) return; // installed once a document
  var Real = window.Notification;
  window.shown = [];
  window.asked = [];
  if (typeof Real !== 'function') return;
  function Recorded(title, options) {
    window.shown.push({ title: title, body: options && options.body, tag: options && options.tag });
    return new Real(title, options);
  }
  Object.defineProperty(Recorded, 'permission', { get: function () { return Real.permission; } });
  Recorded.requestPermission = function () {
    window.asked.push(!navigator.userActivation || navigator.userActivation.isActive);
    return Real.requestPermission.apply(Real, arguments);
  };
  window.Notification = Recorded;
})();
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.1)
    return False


def start_broker(folder):
    """mosquitto on a free port and websockify in front of it; returns (processes, mqtt, ws)."""
    mqtt, ws = free_port(), free_port()
    passwords = os.path.join(folder, "passwd")
    subprocess.run(["mosquitto_passwd", "-b", "-c", passwords, USER, PASSWORD], check=True)
    config = os.path.join(folder, "mosquitto.conf")
    with open(config, "w") as f:
        # Run as root, the broker would become the user "mosquitto", who cannot read this folder.
        f.write(f"listener {mqtt} 127.0.0.1\nallow_anonymous false\npassword_file {passwords}\n")
        f.write(f"user {pwd.getpwuid(os.getuid()).pw_name}\n")
    broker = subprocess.Popen(["mosquitto", "-c", config], **QUIET)
    processes = [start_bridge(ws, mqtt), broker]
    if not (wait_port(mqtt) and wait_port(ws)):
        stop(processes)
        raise RuntimeError("the broker or its WebSocket bridge did not start")
    return processes, mqtt, ws


QUIET = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def start_bridge(ws, mqtt):
    return subprocess.Popen(
        ["/usr/bin/python3", "-c", BRIDGE, f"127.0.0.1:{ws}", f"127.0.0.1:{mqtt}"], **QUIET
    )


def stop(processes):
    for p in processes:
        p.terminate()
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()


def publish(port, messages):
    """Publishes each message (one line each) at QoS 1, in order, from one client."""
    subprocess.run(
        ["mosquitto_pub", "-h", "127.0.0.1", "-p", str(port), "-u", USER, "-P", PASSWORD, "-t", TOPIC]
        + ["-q", "1", "-l"],
        input="".join(m + "\n" for m in messages).encode(),
        check=True,
        timeout=20,
    )


def publish_large(port, message):
    """One message given whole on the command line (a line of its own would be cut)."""
    subprocess.run(
        ["mosquitto_pub", "-h", "127.0.0.1", "-p", str(port), "-u", USER, "-P", PASSWORD, "-t", TOPIC]
        + ["-q", "1", "-m", message],
        check=True,
        timeout=20,
    )


def wait_true(browser, expression, timeout):
    end = time.time() + timeout
    while True:
        value = browser.evaluate(expression)
        if value or time.time() > end:
            return value
        browser.pump(0.1)


def open_game(browser, page, permission, until=f"push: subscribed to {TOPIC}"):
    origin = "{0.scheme}://{0.netloc}".format(urllib.parse.urlsplit(page))
    browser.call(
        "Browser.setPermission", permission={"name": "notifications"}, setting=permission, origin=origin
    )
    browser.call("Page.enable")
    browser.call("Page.addScriptToEvaluateOnNewDocument", source=RECORDER)
    browser.call(
        "Emulation.setDeviceMetricsOverride", width=1280, height=720, deviceScaleFactor=1, mobile=False
    )
    since = len(browser.console)
    browser.navigate(page)
    return since, browser.wait_console(lambda l: until in l, 60, since)


def site_page(site, name, settings):
    """A copy of the game's page in `site` that names `settings` as its push settings."""
    with open(os.path.join(site, "index.html")) as f:
        index = f.read()
    with open(os.path.join(site, name), "w") as f:
        f.write(
            index.replace('name="ropeshot-push" content=""', f'name="ropeshot-push" content="{settings}"')
        )
    return name


def push_messages(build, check):
    missing = [tool for tool in ("mosquitto", "mosquitto_pub", "websockify") if not shutil.which(tool)]
    if missing:
        return check(
            "push messages reach the page (the broker and its bridge are installed)", False, str(missing)
        )
    import serve

    folder = tempfile.mkdtemp(prefix="ropeshot-web-push-")
    site = os.path.join(folder, "site")
    os.mkdir(site)
    for name in os.listdir(build):
        if os.path.isfile(os.path.join(build, name)):
            shutil.copy(os.path.join(build, name), site)
    processes, server = [], None
    try:
        started, mqtt, ws = start_broker(folder)
        processes.extend(started)
        with open(os.path.join(site, "push.json"), "w") as f:
            json.dump(
                {"host": "127.0.0.1", "port": ws, "topic": TOPIC, "username": USER, "password": PASSWORD}, f
            )
        page = site_page(site, "play.html", "push.json")
        server, there = serve.start(site)
        if granted_player(there + page, mqtt, ws, processes, check):
            undecided_player(there + page, mqtt, check)
            refused_password(site, there, ws, check)
    finally:
        if server:
            server.shutdown()
            server.server_close()
        stop(processes)
        shutil.rmtree(folder, ignore_errors=True)


def granted_player(page, mqtt, ws, processes, check):
    """A player who allowed notifications: what the messages show, the secrets kept, a lost
    connection, a flood and a second tab."""
    browser = cdp.Browser()
    try:
        since, subscribed = open_game(browser, page, "granted")
        if not check(
            "the page connects to the broker over a WebSocket and subscribes", subscribed is not None
        ):
            return False
        markup = {"title": "Tom & Jerry <b>", "body": '<b>Ten</b> more & <img src=x onerror="window.ran=1">'}
        publish(
            mqtt,
            [
                json.dumps({"notification": markup}),
                json.dumps({"notification": {"title": "Opened", "body": "from the system"}, "opened": True}),
                "not a message {",
                json.dumps({"notification": {"title": "New levels", "body": "Ten more ropes to cut"}}),
            ],
        )
        shown = wait_true(browser, "window.shown.length >= 2 ? window.shown : null", 15) or []
        browser.pump(1.0)
        shown = browser.evaluate("window.shown")
        lines = [l for _, l in browser.console[since:]]
        check(
            "messages are shown as the browser's notifications, markup as the text it is",
            [(n["title"], n["body"]) for n in shown]
            == [(markup["title"], markup["body"]), ("New levels", "Ten more ropes to cut")]
            and not browser.evaluate("!!window.ran || !!document.querySelector('img')"),
            json.dumps(shown),
        )
        dropped = [l for l in lines if "dropped a message" in l]
        check(
            "an opened message only notes itself and a broken one is dropped with one line",
            sum("Updated in Background" in l for l in lines) == 1
            and len(dropped) == 1
            and "not a message" not in dropped[0],
            f"{sum('Updated in Background' in l for l in lines)} background lines; dropped: {dropped}",
        )
        token = (
            browser.evaluate(f"FS.readFile('{DATA}/push_token', {{encoding: 'utf8'}}).trim()") or "no token"
        )
        log = browser.evaluate(f"FS.readFile('{DATA}/ropeshot.log', {{encoding: 'utf8'}})") or ""
        warned = [l for l in lines if "unencrypted" in l]
        leaked = [l for l in lines + log.splitlines() if PASSWORD in l or token in l]
        check(
            "a password over ws:// is warned of once, and neither it nor the token is written",
            len(warned) == 1 and f"ws://127.0.0.1:{ws}/mqtt" in warned[0] and not leaked and len(token) == 32,
            f"warnings {warned}; lines with a secret: {len(leaked)}",
        )

        # Messages larger than one piece of the stream: one just under the limit arrives whole,
        # one over it is dropped with one line that gives its size, not its text.
        long_body = "rope " * 8000
        publish_large(mqtt, json.dumps({"notification": {"title": "Long", "body": long_body}}))
        publish_large(mqtt, json.dumps({"notification": {"title": "Too long", "body": "x" * 70000}}))
        since_long = len(browser.console)
        wait_true(browser, "window.shown.some(function (n) { return n.title === 'Long'; })", 10)
        browser.pump(1.0)
        bodies = {n["title"]: n["body"] for n in browser.evaluate("window.shown")}
        over = [l for _, l in browser.console[since_long:] if "dropped a message" in l]
        check(
            "a long message arrives whole and one over 64 KiB is dropped with one line",
            bodies.get("Long") == long_body
            and "Too long" not in bodies
            and len(over) == 1
            and "70" in over[0]
            and "xxxx" not in over[0],
            f"long body {len(bodies.get('Long') or '')} characters of {len(long_body)}; {over}",
        )

        # The connection is lost (the bridge goes away) while a message is sent: the page says so
        # once, connects again by itself, subscribes again, and the broker hands the message over
        # (the session is kept for the install).
        since = len(browser.console)
        stop(processes[:1])
        browser.pump(1.0)
        publish(mqtt, [json.dumps({"notification": {"title": "While away", "body": "kept"}})])
        browser.pump(2.0)
        processes[0] = start_bridge(ws, mqtt)
        again = browser.wait_console(lambda l: f"push: subscribed to {TOPIC}" in l, 30, since)
        kept = wait_true(browser, "window.shown.some(function (n) { return n.title === 'While away'; })", 10)
        lines = [l for _, l in browser.console[since:]]
        check(
            "a lost connection is said once, made again by itself, and what was sent meanwhile arrives",
            again is not None
            and kept
            and [l for l in lines if l.startswith("[error] push:")]
            == [f"[error] push: lost the connection to ws://127.0.0.1:{ws}/mqtt; reconnecting"],
            "; ".join(l for l in lines if "push:" in l),
        )

        # A flood, in a new visit (the limit counts per run): ten shown, the rest counted in one
        # summary that is updated in place and ends at the full count.
        since, subscribed = open_game(browser, page, "granted")
        publish(
            mqtt, [json.dumps({"notification": {"title": f"Flood {i}", "body": "x"}}) for i in range(1, 16)]
        )
        final = "5 more notifications in the last minute"
        wait_true(browser, f"window.shown.some(function (n) {{ return n.body === '{final}'; }})", 15)
        browser.pump(2.0)
        shown = browser.evaluate("window.shown") or []
        singles = [n for n in shown if n["title"].startswith("Flood")]
        summaries = [n for n in shown if not n["title"].startswith("Flood")]
        check(
            "a flood of 15 gives 10 notifications and one summary, updated in place to the full count",
            [n["title"] for n in singles] == [f"Flood {i}" for i in range(1, 11)]
            and len({n["tag"] for n in singles}) == 10
            and len({n["tag"] for n in summaries}) == 1
            and summaries
            and summaries[-1]["body"] == final
            and summaries[0]["tag"] not in {n["tag"] for n in singles},
            json.dumps([(n["title"], n["body"], n["tag"]) for n in shown]),
        )

        # A second tab takes the game over: the first one lets its connection go, so the two do
        # not take the broker's session (one client id, the install's) from each other, and a
        # message is shown once, by the tab that plays.
        first_since = len(browser.console)
        tab = browser.new_tab("about:blank")
        tab.call("Page.enable")
        tab.call("Page.addScriptToEvaluateOnNewDocument", source=RECORDER)
        tab.navigate(page)
        taken = tab.wait_console(lambda l: f"push: subscribed to {TOPIC}" in l, 60)
        tab.pump(4.0)
        publish(mqtt, [json.dumps({"notification": {"title": "Here", "body": "once"}})])
        wait_true(tab, "window.shown.length > 0", 10)
        tab.pump(1.0)
        browser.pump(0.5)
        connections = [l for _, l in tab.console if "push: connected to" in l]
        first_lines = [l for _, l in browser.console[first_since:] if l.startswith("[") and "push:" in l]
        titles = [n["title"] for n in tab.evaluate("window.shown")]
        check(
            "a tab that takes the game over has the push connection alone and shows a message once",
            taken is not None
            and len(connections) == 1
            and titles == ["Here"]
            and "Here" not in [n["title"] for n in browser.evaluate("window.shown")]
            and not first_lines,
            f"connections in the new tab {len(connections)}; shown there {titles}; the first tab: {first_lines}",
        )
    finally:
        browser.close()
    return True


def undecided_player(page, mqtt, check):
    """A player who has not decided yet: the page asks on the first gesture, and only then."""
    browser = cdp.Browser()
    try:
        since, subscribed = open_game(browser, page, "prompt")
        publish(mqtt, [json.dumps({"notification": {"title": f"Early {i}", "body": "x"}}) for i in (1, 2)])
        browser.pump(1.5)
        before = browser.evaluate("window.asked")
        not_allowed = [l for _, l in browser.console[since:] if "cannot show a notification" in l]
        check(
            "before the player allows them, messages show nothing and say so once",
            browser.evaluate("window.shown.length") == 0 and len(not_allowed) == 1,
            f"{browser.evaluate('window.shown.length')} shown; {not_allowed}",
        )
        browser.click(640, 360)
        browser.pump(0.5)
        browser.click(640, 360)
        browser.pump(0.5)
        after = browser.evaluate("window.asked")
        check(
            "the permission is asked for once, on the player's first gesture, never before",
            subscribed is not None and before == [] and after == [True],
            f"asked before a gesture: {before}; after two clicks: {after}",
        )
    finally:
        browser.close()


def refused_password(site, there, ws, check):
    """A site whose settings carry a password the broker does not take: the refusal is one line,
    however often the page tries again."""
    with open(os.path.join(site, "wrong.json"), "w") as f:
        json.dump({"host": "127.0.0.1", "port": ws, "topic": TOPIC, "username": USER, "password": "wrong"}, f)
    wrong_page = site_page(site, "wrong.html", "wrong.json")
    browser = cdp.Browser()
    try:
        open_game(browser, there + wrong_page, "granted", until="refused the connection")
        browser.pump(5.0)
        lines = [l for _, l in browser.console if l.startswith("[error] push:")]
        refused = [l for l in lines if "refused the connection" in l]
        check(
            "a broker that refuses the password is said once, with its reason",
            len(refused) == 1 and "not authorised" in refused[0] and len(lines) == 2,
            "; ".join(lines),
        )
    finally:
        browser.close()
