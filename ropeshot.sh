#!/bin/sh
# Ropeshot's one entry point for people and CI:
#   ./ropeshot.sh play [options]   build, then start the game (options go to `ropeshot play`)
#   ./ropeshot.sh test             build, run every test, make and test the package, build
#                                  and install as a packager would, test again under the
#                                  sanitizers, fuzz, and test the browser version
#   ./ropeshot.sh build            build only
#   ./ropeshot.sh package          build the program in Release and make the Debian package
#   ./ropeshot.sh sim|check|solve|shot [options]   build, then run that `ropeshot` subcommand
#   ./ropeshot.sh web [--serve [PORT]]   build the browser version into build-web/; --serve
#                                        then serves it on 127.0.0.1 (port 8080 by default)
# Settings: ROPESHOT_JOBS parallel jobs of builds and tests (default: one a core);
# ROPESHOT_WEB_JOBS those of the browser build (default: ROPESHOT_JOBS).
# Options before the command:
#   --sanitize   build into build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer
# Missing Debian packages are installed first with apt-get (as root, or through sudo).
set -eu

cd "$(dirname "$0")"

PACKAGES="cmake ninja-build g++ pkg-config libbox2d-dev libsdl2-dev libsdl2-image-dev
libsdl2-ttf-dev libsdl2-mixer-dev libfontconfig-dev fonts-dejavu-core nlohmann-json3-dev libglm-dev
libsqlite3-dev libmosquitto-dev mosquitto mosquitto-clients libglib2.0-dev python3-dbusmock
dbus dbus-x11 libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool clang
libclang-rt-14-dev clang-format librsvg2-bin imagemagick xauth python3 help2man dpkg-dev file
lintian desktop-file-utils appstream man-db pyflakes3 black"

BUILD_DIR=build
# Our own builds treat warnings as errors; a plain `cmake` build (a packager's) does not.
CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DROPESHOT_WERROR=ON"

# The browser build: Debian's emscripten, the browser and tools its test drives (with the bridge
# that puts the push test's broker behind a WebSocket), the font cutter, what
# tools/web/build-deps.sh needs to make SQLite's single source file, and a compiler cache.
WEB_PACKAGES="emscripten chromium python3-websocket websockify python3-fonttools tcl ccache"

usage() {
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
        --sanitize)
            BUILD_DIR=build-sanitize
            CMAKE_FLAGS="$CMAKE_FLAGS -DROPESHOT_SANITIZE=ON -DROPESHOT_BENCH=OFF"
            shift ;;
        -h|--help) usage ;;
        -*) echo "ropeshot.sh: unknown option $1" >&2; usage ;;
        *) break ;;
    esac
done
[ $# -ge 1 ] || usage
COMMAND=$1
shift

install_missing_packages() {
    missing=""
    for p in $PACKAGES ${EXTRA_PACKAGES:-}; do
        status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
        case "$status" in
            *"install ok installed"*) ;;
            *) missing="$missing $p" ;;
        esac
    done
    [ -n "$missing" ] || return 0
    echo "ropeshot.sh: installing missing packages:$missing"
    if [ "$(id -u)" -eq 0 ]; then
        SUDO=""
    elif command -v sudo >/dev/null 2>&1; then
        SUDO="sudo"
    else
        echo "ropeshot.sh: these packages are missing and I am neither root nor able to use sudo:$missing" >&2
        exit 1
    fi
    # shellcheck disable=SC2086
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
    # shellcheck disable=SC2086
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
}

build() {
    # shellcheck disable=SC2086
    cmake -S . -B "$BUILD_DIR" -G Ninja $CMAKE_FLAGS >/dev/null
    ninja -C "$BUILD_DIR"
}

# Parallel jobs for every build and test run: ROPESHOT_JOBS, or one a core.
jobs() {
    echo "${ROPESHOT_JOBS:-$(nproc 2>/dev/null || echo 2)}"
}

# Window tests need a display; without one, run the command under a virtual X server.
with_display() {
    if [ -z "${DISPLAY:-}" ]; then
        xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
    else
        "$@"
    fi
}

# Every tree after the first builds the program's libraries as unity builds (CMake joins each
# library's sources into a few files): the first tree has already compiled every file on its own,
# so the later ones only need the code built again with other flags, and joined it builds in a
# fraction of the time.
UNITY=-DROPESHOT_UNITY=ON

# The program alone (not the tests) as a player's Release build would make it, warnings as
# errors: release_build DIR C-COMPILER C++-COMPILER [MORE-TARGETS...].
release_build() {
    dir=$1 cc=$2 cxx=$3
    shift 3
    CC=$cc CXX=$cxx cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DROPESHOT_WERROR=ON \
        -DROPESHOT_BENCH=OFF $UNITY >/dev/null
    ninja -C "$dir" ropeshot "$@"
}

# The Debian package comes from the GCC Release tree, compiled with the hardening flags that
# Debian builds its own packages with (less their -g -O2: Release chooses the optimisation), plus
# the files that only the install needs: the icons, the man page and the changelog.
PACKAGE_DIR=build-release-gcc
hardened() {
    DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_STRIP="-g -O2" dpkg-buildflags --get "$1"
}
package_build() (
    CXXFLAGS="$(hardened CPPFLAGS) $(hardened CXXFLAGS)"
    LDFLAGS="$(hardened LDFLAGS)"
    export CXXFLAGS LDFLAGS
    release_build "$PACKAGE_DIR" gcc g++ ropeshot_icons ropeshot_man ropeshot_changelog
)

# The package built, checked by lintian, desktop-file-validate and appstreamcli, installed into a
# root of its own and played from there (tests/package/test_package.py); verbose, so that the
# validators' output stays in the log.
package_tests() {
    package_build
    with_display ctest --test-dir "$PACKAGE_DIR" -L package -V
}

# A packager's build as a distribution's tools make it: plain cmake (its own generator, warnings
# left as warnings), no tests (BUILD_TESTING=OFF: no GoogleTest, no Google Benchmark, so ctest
# finds nothing to run and must say so without failing), Debian's layout for games (the program
# in games/, its content in share/games/, the rest under share/), installed into a staging
# folder; tests/package/check_install.py then checks that every file lies where GNUInstallDirs
# says and that the staged program plays from its own content.
# Compiled from scratch it takes about 3 minutes on two cores; with ccache on the machine (the
# browser build installs it) a later run recompiles only what changed.
PACKAGER_DIR=build-packager
packager_tests() (
    staging=$PWD/$PACKAGER_DIR/staging
    rm -rf "$staging"
    launcher=""
    if command -v ccache >/dev/null 2>&1; then
        launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
        export CCACHE_BASEDIR="$PWD"
    fi
    cmake -S . -B "$PACKAGER_DIR" -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
        -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_DATADIR=share/games $launcher >/dev/null
    cmake --build "$PACKAGER_DIR" --parallel "$(jobs)"
    ctest --test-dir "$PACKAGER_DIR"
    DESTDIR=$staging cmake --install "$PACKAGER_DIR" >/dev/null
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$PACKAGER_DIR/CMakeCache.txt")
    /usr/bin/python3 tests/package/check_install.py --build-dir "$PACKAGER_DIR" --staging "$staging" \
        --version "$version"
)

# The second half of `test`: the whole suite again with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/, then a short run of every fuzz target (built with
# clang in build-fuzz/; ROPESHOT_FUZZ_SECONDS each, 20 by default), then the program alone in a
# clang Release build (build-release-clang/; the GCC one is the package's). ROPESHOT_SKIP_SANITIZERS=1
# leaves this out of a quick local run.
sanitizer_tests() {
    [ "${ROPESHOT_SKIP_SANITIZERS:-0}" = 1 ] && return 0
    # -O1, as the sanitizers are usually built: it compiles in far less time than -O2 and still
    # keeps the checked code fast enough for the whole suite.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROPESHOT_WERROR=ON \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DROPESHOT_SANITIZE=ON -DROPESHOT_BENCH=OFF \
        $UNITY >/dev/null
    ninja -C build-asan
    # The design checks replay every solution some forty times over, nudged; the sanitized level
    # check already plays each level in full, and the nudges would only repeat it, slowly. They
    # run in the first tree.
    with_display ctest --test-dir build-asan -j"$(jobs)" --output-on-failure -E '^levels\.design$'
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DROPESHOT_WERROR=ON -DROPESHOT_FUZZ=ON -DROPESHOT_BENCH=OFF -DROPESHOT_FUZZ_SECONDS="${ROPESHOT_FUZZ_SECONDS:-20}" $UNITY >/dev/null
    ninja -C build-fuzz fuzz_targets
    ctest --test-dir build-fuzz -L fuzz -j"$(jobs)" --output-on-failure
    release_build build-release-clang clang clang++
}

# Builds the browser version into build-web/: the libraries first (cached outside the
# repository, see tools/web/build-deps.sh), then the game with emscripten's CMake wrapper.
web_build() {
    EXTRA_PACKAGES=$WEB_PACKAGES install_missing_packages
    # The status is the script's own (a pipe would report the last command's): a library that
    # failed to build is said as such, not as a missing prefix later.
    if ! prefix=$(ROPESHOT_WEB_JOBS=${ROPESHOT_WEB_JOBS:-$(jobs)} tools/web/build-deps.sh); then
        echo "ropeshot.sh: building the browser build's libraries failed (see the lines above)" >&2
        exit 1
    fi
    prefix=$(printf '%s\n' "$prefix" | tail -n 1)
    # shellcheck disable=SC1091
    . tools/web/emenv.sh
    # The game's own objects are kept in the same cache: a clean checkout compiles only what
    # changed since the last build on this machine.
    export EM_COMPILER_WRAPPER=ccache CCACHE_DIR="$CACHE/ccache" CCACHE_BASEDIR="$PWD" CCACHE_MAXSIZE=1G
    emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DROPESHOT_WERROR=ON \
        -DROPESHOT_WEB_PREFIX="$prefix" >/dev/null
    ninja -C build-web -j"${ROPESHOT_WEB_JOBS:-$(jobs)}"
}

# The last part of `test`: the build script's own checks (tools/web/build_test.sh), the browser
# build in headless Chromium as players meet it (menu, Level 1 with a drag, progress across a
# reload and a browser restart, a phone's taps with sound, two tabs, a hidden tab, an upright
# phone, a missing file, cleared site data, push messages from a broker), then every level's solution replayed in its
# wasm under node against the desktop build. The libraries and the game's objects are cached
# between runs (tools/web/build-deps.sh, ccache); without the cache the whole part takes about
# 9 minutes on two cores, with it about 3. ROPESHOT_SKIP_WEB=1 leaves it out.
web_tests() {
    [ "${ROPESHOT_SKIP_WEB:-0}" = 1 ] && return 0
    web_build
    sh tools/web/build_test.sh
    /usr/bin/python3 tools/web/browser_test.py build-web
    /usr/bin/python3 tools/web/replay_compare.py --native "$BUILD_DIR/ropeshot" --web build-web --jobs "$(jobs)"
}

case "$COMMAND" in
    play)
        install_missing_packages
        build
        exec "$BUILD_DIR/ropeshot" play "$@"
        ;;
    test)
        install_missing_packages
        build
        # The package has a run of its own, from the Release tree.
        with_display ctest --test-dir "$BUILD_DIR" -j"$(jobs)" --output-on-failure -LE package "$@"
        if [ "$BUILD_DIR" != build-sanitize ]; then
            package_tests
            packager_tests
            sanitizer_tests
            web_tests
        fi
        ;;
    build)
        install_missing_packages
        build
        ;;
    package)
        install_missing_packages
        package_build
        cpack -G DEB --config "$PACKAGE_DIR/CPackConfig.cmake" -B "$PACKAGE_DIR/package"
        ;;
    web)
        web_build
        if [ "${1:-}" = --serve ]; then
            exec /usr/bin/python3 tools/web/serve.py build-web "${2:-8080}"
        fi
        ;;
    sim|check|solve|shot)
        install_missing_packages
        build
        exec "$BUILD_DIR/ropeshot" "$COMMAND" "$@"
        ;;
    *)
        echo "ropeshot.sh: unknown command $COMMAND" >&2
        usage
        ;;
esac
