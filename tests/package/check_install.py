#!/usr/bin/env python3
"""A packager's install, checked: what `DESTDIR=STAGING cmake --install BUILD` put into the
staging directory lies where the tree's GNUInstallDirs settings say (program in BINDIR, content
in DATADIR/ropeshot, desktop entry, metainfo, icons and documents under DATAROOTDIR, the man page
in MANDIR), nothing lies elsewhere, and the staged program runs from there on its own content.

  check_install.py --build-dir BUILD --staging STAGING --version X.Y.Z

A tree configured with BUILD_TESTING=OFF must also have looked for neither GoogleTest nor
Google Benchmark.
"""

import argparse
import os
import subprocess
import sys
import tempfile
from pathlib import Path

APP_ID = "org.ropeshot.Ropeshot"
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def cache_entries(build_dir):
    """The tree's CMakeCache.txt as a dict of name to value."""
    entries = {}
    for line in (build_dir / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(("#", "//")) or "=" not in line or ":" not in line.split("=", 1)[0]:
            continue
        key, value = line.split("=", 1)
        entries[key.split(":", 1)[0]] = value
    return entries


def layout(cache):
    """The install folders relative to the prefix, with GNUInstallDirs' defaults for the ones
    left empty."""
    dataroot = cache.get("CMAKE_INSTALL_DATAROOTDIR") or "share"
    return {
        "prefix": cache.get("CMAKE_INSTALL_PREFIX", "/usr/local"),
        "bin": cache.get("CMAKE_INSTALL_BINDIR") or "bin",
        "dataroot": dataroot,
        "data": cache.get("CMAKE_INSTALL_DATADIR") or dataroot,
        "man": cache.get("CMAKE_INSTALL_MANDIR") or dataroot + "/man",
    }


def check_no_test_libraries(cache):
    if cache.get("BUILD_TESTING", "ON").upper() not in ("OFF", "0", "FALSE", "NO"):
        return
    for package in ("GTest", "benchmark"):
        if f"{package}_DIR" in cache:
            fail(f"BUILD_TESTING is off, yet the tree looked for {package} ({package}_DIR is cached)")


def check_files(root, dirs):
    """`root` is the staged prefix. Every expected file is there, and every installed file lies in
    one of the folders the layout gives."""
    expected = [
        f"{dirs['bin']}/ropeshot",
        f"{dirs['data']}/ropeshot/levels/Level1.json",
        f"{dirs['data']}/ropeshot/art/bow.svg",
        f"{dirs['dataroot']}/applications/{APP_ID}.desktop",
        f"{dirs['dataroot']}/metainfo/{APP_ID}.metainfo.xml",
        f"{dirs['dataroot']}/icons/hicolor/scalable/apps/{APP_ID}.svg",
        f"{dirs['dataroot']}/icons/hicolor/48x48/apps/{APP_ID}.png",
        f"{dirs['man']}/man6/ropeshot.6.gz",
        f"{dirs['dataroot']}/doc/ropeshot/copyright",
    ]
    for rel in expected:
        if not (root / rel).is_file():
            fail(f"the install has no {rel} under {root}")
    allowed = [f"{dirs['bin']}/ropeshot", f"{dirs['data']}/ropeshot/", f"{dirs['dataroot']}/applications/",
               f"{dirs['dataroot']}/metainfo/", f"{dirs['dataroot']}/icons/", f"{dirs['man']}/",
               f"{dirs['dataroot']}/doc/ropeshot/"]
    installed = [p.relative_to(root).as_posix() for p in root.rglob("*") if not p.is_dir()]
    # An entry ending in "/" is a folder that may hold anything; the others are single files.
    stray = [rel for rel in installed
             if not any(rel.startswith(a) if a.endswith("/") else rel == a for a in allowed)]
    if stray:
        fail("installed outside the layout's folders: " + ", ".join(sorted(stray)[:10]))
    print(f"{len(installed)} files installed under {root}", flush=True)


def run_program(program, version):
    with tempfile.TemporaryDirectory(prefix="ropeshot-packager-") as tmp:
        home = Path(tmp)
        env = {k: v for k, v in os.environ.items() if not k.startswith("ROPESHOT_")}
        env.update(HOME=str(home), XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
                   SDL_AUDIODRIVER="dummy")
        for args, want in ((["--version"], f"ropeshot {version}"), (["check", "--level", "1"], "1 passed, 0 failed")):
            print("$ " + " ".join([str(program)] + args), flush=True)
            p = subprocess.run([str(program)] + args, cwd=tmp, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
            print("\n".join("  | " + line for line in p.stdout.rstrip().splitlines()), flush=True)
            if p.returncode != 0 or want not in p.stdout:
                fail(f"the staged `ropeshot {' '.join(args)}` exited with {p.returncode} without {want!r}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", type=Path, required=True)
    ap.add_argument("--staging", type=Path, required=True)
    ap.add_argument("--version", required=True)
    a = ap.parse_args()

    cache = cache_entries(a.build_dir)
    dirs = layout(cache)
    print("layout: " + ", ".join(f"{k}={v}" for k, v in dirs.items()), flush=True)
    check_no_test_libraries(cache)
    root = a.staging.resolve() / dirs["prefix"].lstrip("/")
    check_files(root, dirs)
    program = root / dirs["bin"] / "ropeshot"
    if program.is_file():
        run_program(program, a.version)

    if failures:
        print("the packager's install has the problems above", flush=True)
        return 1
    print("the packager's install is laid out as configured and plays", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
