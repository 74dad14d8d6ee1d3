"""Figures of the browser build in headless Chromium over loopback, for docs/performance.md:
the download (gzipped, as a web server sends it), the time from navigation to the first frame
and to the main menu (on a desktop profile, and on a phone profile with the processor slowed
four times), the page's memory after a start that follows ten window sizes, and the time the
game's frame takes on a level (WebGL, and SDL's software renderer drawing into a 2D canvas).
    measure.py BUILD_WEB_DIR [--level Level38] [--frames 600]"""

import argparse
import gzip
import os
import statistics
import time

import cdp
import serve

FILES = ["index.html", "ropeshot.js", "ropeshot.wasm", "ropeshot.data", "favicon.svg", "favicon.png"]

# Emscripten's main loop calls these around every frame of the game.
FRAME_CLOCK = """
  window.frameTimes = []; window.frameStarts = [];
  Module.preMainLoop = function () { window.frameStart = performance.now(); };
  Module.postMainLoop = function () {
    window.frameTimes.push(performance.now() - window.frameStart);
    window.frameStarts.push(window.frameStart);
  };
"""


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def load_times(browser, url, runs):
    """Seconds from the navigation to the first frame and to the main menu, read from the game's
    "Displayed" lines (the page's own clock, which starts at the navigation)."""
    first, menu = [], []
    for _ in range(runs):
        browser.navigate("about:blank")
        browser.pump(0.3)
        since = len(browser.console)
        browser.navigate(url + "index.html?trace")
        for scene, out in (("Startup", first), ("MainMenu", menu)):
            line = browser.wait_console(lambda l: f"Displayed {scene} +" in l, 60, since)
            if line is None:
                raise RuntimeError(f"{scene} was not displayed")
            out.append(int(line.rsplit("+", 1)[1].split()[0]) / 1000.0)
    return first, menu


def startup_memory(browser, url):
    """The page's memory once the main menu is up (the game's heap and the script heap), in MB."""
    browser.navigate("about:blank")
    browser.pump(0.3)
    since = len(browser.console)
    browser.navigate(url + "index.html?trace")
    browser.wait_console(lambda l: '"scene":"MainMenu"' in l, 60, since)
    browser.pump(1.0)
    metrics = {m["name"]: m["value"] for m in browser.call("Performance.getMetrics")["metrics"]}
    heap = browser.evaluate("HEAP8.length")
    return heap / 1e6, metrics.get("JSHeapUsedSize", 0) / 1e6


def frame_times(browser, url, level, frames, renderer):
    since = len(browser.console)
    query = f"index.html?trace&scene={level}" + (f"&renderer={renderer}" if renderer else "")
    browser.navigate(url + query)
    if browser.wait_console(lambda l: f'"scene":"{level}"' in l, 60, since) is None:
        raise RuntimeError(f"{level} did not load")
    browser.pump(1.0)
    browser.evaluate(FRAME_CLOCK)
    deadline = time.time() + 60
    while (browser.evaluate("window.frameTimes.length") or 0) < frames and time.time() < deadline:
        browser.pump(0.5)
    times = browser.evaluate("window.frameTimes")
    starts = browser.evaluate("window.frameStarts")
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    return times, gaps


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--level", default="Level38")
    parser.add_argument("--frames", type=int, default=600)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    sizes = {}
    for name in FILES:
        with open(os.path.join(args.build, name), "rb") as f:
            data = f.read()
        sizes[name] = (len(data), len(gzip.compress(data, 9)))
    for name, (raw, packed) in sizes.items():
        print(f"{name:14} {raw / 1e6:6.2f} MB, gzipped {packed / 1e6:5.2f} MB")
    print(
        f"{'download':14} {sum(r for r, _ in sizes.values()) / 1e6:6.2f} MB, gzipped "
        f"{sum(p for _, p in sizes.values()) / 1e6:5.2f} MB"
    )

    server, url = serve.start(os.path.abspath(args.build))
    browser = cdp.Browser()
    try:
        browser.call(
            "Emulation.setDeviceMetricsOverride", width=1280, height=720, deviceScaleFactor=1, mobile=False
        )
        first, menu = load_times(browser, url, args.runs)
        print(
            f"navigation to first frame: median {statistics.median(first):.2f} s (of {args.runs}: "
            f"{', '.join(f'{t:.2f}' for t in first)})"
        )
        print(f"navigation to main menu:   median {statistics.median(menu):.2f} s")
        browser.call("Performance.enable")
        before = startup_memory(browser, url)
        for i in range(10):
            browser.call(
                "Emulation.setDeviceMetricsOverride",
                width=900 + 37 * i,
                height=500 + 23 * i,
                deviceScaleFactor=1,
                mobile=False,
            )
            browser.pump(0.4)
        browser.pump(5.5)
        browser.call(
            "Emulation.setDeviceMetricsOverride", width=1280, height=720, deviceScaleFactor=1, mobile=False
        )
        after = startup_memory(browser, url)
        print(
            f"start-up memory (game heap, script heap): {before[0]:.0f} MB, {before[1]:.1f} MB; "
            f"after ten window sizes {after[0]:.0f} MB, {after[1]:.1f} MB"
        )
        # A phone: 844x390 at two device pixels to one, touch, the processor four times slower.
        browser.call(
            "Emulation.setDeviceMetricsOverride", width=844, height=390, deviceScaleFactor=2, mobile=True
        )
        browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        browser.call("Emulation.setCPUThrottlingRate", rate=4)
        first, menu = load_times(browser, url, args.runs)
        print(
            f"phone, processor 4x slower, to first frame: median {statistics.median(first):.2f} s "
            f"(of {args.runs}: {', '.join(f'{t:.2f}' for t in first)}); to main menu "
            f"{statistics.median(menu):.2f} s"
        )
        browser.call("Emulation.setCPUThrottlingRate", rate=1)
        browser.call("Emulation.setTouchEmulationEnabled", enabled=False)
        browser.call(
            "Emulation.setDeviceMetricsOverride", width=1280, height=720, deviceScaleFactor=1, mobile=False
        )
        for renderer in (None, "software"):
            times, gaps = frame_times(browser, url, args.level, args.frames, renderer)
            print(
                f"{args.level} frame, {renderer or 'WebGL'}: {len(times)} frames, median "
                f"{statistics.median(times):.2f} ms, p99 {percentile(times, 99):.2f} ms, max {max(times):.2f} ms; "
                f"frames every {statistics.median(gaps):.1f} ms"
            )
    finally:
        browser.close()
        server.shutdown()


if __name__ == "__main__":
    main()
