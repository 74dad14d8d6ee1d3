#!/usr/bin/env python3
"""The Debian package as a player gets it: made by CPack from this build, checked by lintian,
installed with dpkg into a root of its own, played from there with none of the source tree, and
removed again; and the same build put by `cmake --install` into a prefix that is then moved.

  test_package.py --build-dir BUILD --source-dir SRC --version X.Y.Z

The validators' output (desktop entry, metainfo, lintian) is printed, so it stays in the test log.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

APP_ID = "org.ropeshot.Ropeshot"
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def run(args, cwd=None, env=None, check=True, quiet=False):
    """Runs a command (no shell), prints it and what it printed (when `quiet`, only if it
    failed); returns the CompletedProcess."""
    print("$ " + " ".join(str(a) for a in args), flush=True)
    p = subprocess.run([str(a) for a in args], cwd=cwd, env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
    if p.stdout and (not quiet or p.returncode != 0):
        # Indented, so that a program's own summary line is not read as this test's.
        print("\n".join("  | " + line for line in p.stdout.rstrip().splitlines()), flush=True)
    if check and p.returncode != 0:
        fail(f"{Path(str(args[0])).name} exited with {p.returncode}")
    return p


def png_size(path):
    """(width, height) of a PNG file, or None when the file is not one."""
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def make_deb(build_dir, out_dir):
    run(["cpack", "-G", "DEB", "--config", build_dir / "CPackConfig.cmake", "-B", out_dir])
    debs = sorted(out_dir.glob("*.deb"))
    if len(debs) != 1:
        fail(f"cpack made {len(debs)} packages in {out_dir}, not one")
        return None
    return debs[0]


def dpkg_root(root, depends):
    """A root of its own for dpkg. Its package database lists only the packages that this
    system has installed and the package depends on, so dpkg checks the dependencies against
    what is really here; none of their files are in the root, and the program runs on this
    system's libraries."""
    admin = root / "var/lib/dpkg"
    for d in ("info", "updates", "triggers", "alternatives"):
        (admin / d).mkdir(parents=True, exist_ok=True)
    names = {alt.split()[0] for dep in depends.split(",") for alt in dep.split("|") if alt.strip()}
    status = subprocess.run(["dpkg-query", "--status"] + sorted(names), stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True).stdout
    (admin / "status").write_text(status)
    # Their lists of files are empty: the root holds none of them.
    for stanza in status.split("\n\n"):
        f = dict(l.split(": ", 1) for l in stanza.splitlines() if ": " in l and not l.startswith(" "))
        if "Package" in f:
            same = f.get("Multi-Arch") == "same"
            (admin / "info" / (f["Package"] + (":" + f["Architecture"] if same else "") + ".list")).touch()
    (admin / "available").touch()
    cmd = ["dpkg", f"--root={root}", f"--log={root / 'dpkg.log'}", "--force-script-chrootless"]
    if os.geteuid() != 0:
        cmd = ["fakeroot"] + cmd + ["--force-not-root"]
    return cmd


def player_env(home, content=None):
    """The environment of a player's session: their own home, no content override."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("ROPESHOT_")}
    env["HOME"] = str(home)
    env["XDG_DATA_HOME"] = str(home / ".local/share")
    env["SDL_AUDIODRIVER"] = "dummy"
    if content:
        env["ROPESHOT_CONTENT"] = str(content)
    return env


def deb_fields(deb):
    fields = run(["dpkg-deb", "--field", deb, "Package", "Version", "Section", "Depends"]).stdout
    return dict(line.split(": ", 1) for line in fields.strip().splitlines() if ": " in line)


def check_versions(info, program, env, source_dir, version):
    """One version everywhere: the project's, the package's, the program's and the metainfo's
    newest release."""
    newest = ET.parse(source_dir / "dist" / f"{APP_ID}.metainfo.xml").find("releases/release")
    said = run([program, "--version"], env=env).stdout.strip()
    for where, got in (("the package", info.get("Version")),
                       ("ropeshot --version", said.removeprefix("ropeshot ")),
                       ("the metainfo's newest release", newest.get("version") if newest is not None else None)):
        if got != version:
            fail(f"{where} says version {got!r}, the project {version!r}")
    depends = info.get("Depends", "")
    for needed in ("libsdl2-2.0-0", "libbox2d2", "libsqlite3-0", "libglib2.0-0", "libfontconfig1",
                   "fonts-dejavu-core"):
        if needed not in depends:
            fail(f"the package does not depend on {needed}: Depends: {depends}")
    check_sqlite_version(depends, source_dir)
    # Notifications go over D-Bus through GIO; nothing of libnotify is linked.
    if "libnotify" in depends:
        fail(f"the package depends on libnotify: Depends: {depends}")


def check_sqlite_version(depends, source_dir):
    """The store's SQL needs a newer SQLite than the symbols it calls: the package asks for the
    version the build names as the oldest with every feature the store uses."""
    found = re.search(r"set\(ROPESHOT_SQLITE_MIN_VERSION ([0-9.]+)\)",
                      (source_dir / "CMakeLists.txt").read_text())
    if not found:
        fail("CMakeLists.txt does not name ROPESHOT_SQLITE_MIN_VERSION")
    needed = tuple(int(part) for part in found.group(1).split("."))
    asked = []
    for relation in depends.split(","):
        match = re.fullmatch(r"\s*libsqlite3-0\s*\(>=\s*([0-9.]+)[^)]*\)\s*", relation)
        if match:
            asked.append(tuple(int(part) for part in match.group(1).split(".") if part))
    if not asked or max(asked) < needed:
        fail(f"the package lets SQLite older than {found.group(1)} in: Depends: {depends}")


def check_screenshots(metainfo, source_dir):
    """The metainfo shows the pictures that the repository keeps in docs/screenshots/."""
    images = [i.text.strip() for i in ET.parse(metainfo).iter("image")]
    if not images:
        fail("the metainfo has no screenshots")
    for url in images:
        name = url.rsplit("/", 1)[-1]
        picture = source_dir / "docs/screenshots" / name
        if not picture.is_file() or png_size(picture) is None:
            fail(f"the metainfo's screenshot {url} is no picture in docs/screenshots/")


def check_installed_files(usr):
    for rel in ("games/ropeshot", "share/ropeshot/levels/Level1.json", "share/ropeshot/art/bow.svg",
                f"share/applications/{APP_ID}.desktop", f"share/metainfo/{APP_ID}.metainfo.xml",
                f"share/icons/hicolor/scalable/apps/{APP_ID}.svg", "share/man/man6/ropeshot.6.gz",
                "share/doc/ropeshot/copyright", "share/doc/ropeshot/changelog.gz"):
        if not (usr / rel).is_file():
            fail(f"the package installs no {rel}")
    for size in (16, 32, 48, 64, 128, 256, 512):
        png = usr / f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"
        got = png_size(png) if png.is_file() else None
        if got != (size, size):
            fail(f"the {size}x{size} icon is {got or 'missing'}")


def validate_metadata(usr):
    run(["desktop-file-validate", usr / f"share/applications/{APP_ID}.desktop"])
    print(f"desktop-file-validate: {APP_ID}.desktop checked", flush=True)
    run(["appstreamcli", "validate", "--no-net", "--strict", "--explain",
         usr / f"share/metainfo/{APP_ID}.metainfo.xml"])
    # The man page must lay out without a formatter warning.
    p = subprocess.run(["man", "--warnings", "-l", "-Tutf8", usr / "share/man/man6/ropeshot.6.gz"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                       env=dict(os.environ, MANWIDTH="80"))
    if p.returncode != 0 or p.stderr.strip():
        fail("the man page does not format cleanly: " + p.stderr.strip())


def play_installed(usr, work, version):
    """The installed program, started from a directory outside the source tree."""
    home = work / "home"
    home.mkdir()
    env = player_env(home)
    prog = usr / "games/ropeshot"
    p = run([prog, "check", "--level", "1"], cwd=work, env=env)
    if "1 passed, 0 failed" not in p.stdout:
        fail("the installed game's check of Level1 did not pass")
    out = work / "level1.png"
    run([prog, "shot", "--scene", "Level1", "--at", "1", "--out", out], cwd=work, env=env)
    if not out.is_file() or png_size(out) != (1280, 720) or out.stat().st_size < 20000:
        fail(f"the installed game's screenshot is {png_size(out) if out.is_file() else 'missing'}")
    if os.environ.get("DISPLAY"):
        # A short real run: the log's first line names the version and the installed content,
        # and the progress goes to the player's data directory.
        run([prog, "play", "--quit-after", "1"], cwd=work, env=env)
        data = home / ".local/share/Ropeshot/Ropeshot"
        log = data / "ropeshot.log"
        first = log.read_text().splitlines()[0] if log.is_file() else ""
        if f"ropeshot {version} starting; content in {usr / 'share/ropeshot'}," not in first:
            fail(f"the log's first line does not name version {version} and the installed content: {first!r}")
        if not (data / "progress.sqlite").is_file():
            fail(f"the installed game kept no progress in {data}")
    return prog


def check_cmake_install(build_dir, work, source_dir):
    """`cmake --install` into a prefix of its own, which is then moved: the program still finds
    its own content beside it, and never the source tree's; ROPESHOT_CONTENT still wins; and
    without its content it stops with an error instead of reading the source tree's."""
    prefix = work / "prefix"
    run(["cmake", "--install", build_dir, "--prefix", prefix], quiet=True)
    moved = work / "moved/opt/ropeshot"
    moved.parent.mkdir(parents=True)
    prefix.rename(moved)
    program = moved / "bin/ropeshot"
    if not program.is_file():
        fail("cmake --install put no bin/ropeshot in the prefix")
        return
    cases = [
        # what, remove Level1 from the moved prefix first, content override, Level1's check passes
        ("a moved prefix", False, None, True),
        ("a moved prefix without Level1", True, None, False),
        ("a moved prefix without Level1, the source content given", True, source_dir / "content", True),
    ]
    for i, (what, remove, content, passes) in enumerate(cases):
        if remove:
            (moved / "share/ropeshot/levels/Level1.json").unlink(missing_ok=True)
        print(f"-- {what}", flush=True)
        home = work / f"home-prefix-{i}"
        home.mkdir()
        p = run([program, "check", "--level", "1"], cwd=work, env=player_env(home, content), check=False)
        if ("1 passed, 0 failed" in p.stdout) != passes:
            fail(f"{what}: Level1's check {'failed' if passes else 'passed'}")
        if not passes and "Level1: no such scene" not in p.stdout:
            fail(f"{what}: the check did not miss Level1")

    # With its content gone the program must not play from the source tree it was built from
    # (which is still here): it fails, naming where it looked.
    content = moved / "share/ropeshot"
    shutil.rmtree(content)
    print("-- a moved prefix without its content", flush=True)
    home = work / "home-prefix-bare"
    home.mkdir()
    p = run([program, "check", "--level", "1"], cwd=work, env=player_env(home), check=False)
    if p.returncode == 0 or "passed" in p.stdout:
        fail(f"a moved prefix without its content still ran the check (exit {p.returncode})")
    if "content was not found" not in p.stdout or str(content) not in p.stdout:
        fail("a moved prefix without its content did not say which folder it looked in")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", type=Path, required=True)
    ap.add_argument("--source-dir", type=Path, required=True)
    ap.add_argument("--version", required=True)
    a = ap.parse_args()

    with tempfile.TemporaryDirectory(prefix="ropeshot-package-") as tmp:
        tmp = Path(tmp)
        deb = make_deb(a.build_dir.resolve(), tmp / "out")
        if deb is None:
            return 1
        # Every tag is shown, down to the pedantic ones; an error or a warning fails the test.
        run(["lintian", "--fail-on", "error,warning", "--display-info", "--pedantic", "--info",
             "--tag-display-limit", "0", deb])
        info = deb_fields(deb)

        root = tmp / "root"
        dpkg = dpkg_root(root, info.get("Depends", ""))
        run(dpkg + ["--install", deb])
        usr = root / "usr"
        check_installed_files(usr)
        validate_metadata(usr)
        work = tmp / "elsewhere"
        work.mkdir()
        prog = play_installed(usr, work, a.version)
        home = work / "home"
        check_versions(info, prog, player_env(home), a.source_dir.resolve(), a.version)
        check_screenshots(usr / f"share/metainfo/{APP_ID}.metainfo.xml", a.source_dir.resolve())
        check_cmake_install(a.build_dir.resolve(), work, a.source_dir.resolve())

        run(dpkg + ["--purge", "ropeshot"])
        left = [str(p.relative_to(root)) for p in usr.rglob("*") if not p.is_dir()] if usr.exists() else []
        if left:
            fail("removing the package left files behind: " + ", ".join(left[:10]))

    if failures:
        print("the package has the problems above", flush=True)
        return 1
    print("the package installs, plays and uninstalls cleanly", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
