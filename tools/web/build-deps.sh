#!/bin/sh
# Builds the libraries the browser build links against, with Debian's emscripten, from Debian's
# own source packages, into a cache folder outside the repository:
#   SDL2, SDL2_image (SVG and PNG through its bundled readers), SDL2_mixer (Ogg through its
#   bundled decoder), SDL2_ttf with FreeType, Box2D, SQLite; the header-only libraries (JSON,
#   GLM, CLI11) are copied from the installed development packages.
# The cache survives between runs and is rebuilt piece by piece only when this script changes
# what a piece is built with. Prints the prefix to build against on its last line.
#   build-deps.sh --cached   only tells (exit status 0) whether everything is built already
#   ROPESHOT_WEB_CACHE   the cache folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/ropeshot-web,
#                        /var/cache/ropeshot-web without a home folder)
#   ROPESHOT_WEB_JOBS    parallel compile jobs (default: all cores, at most 8)
# Two runs sharing a cache take turns: the second waits for the first.
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/emenv.sh" # sets CACHE
JOBS=${ROPESHOT_WEB_JOBS:-$(n=$(nproc 2>/dev/null || echo 2); [ "$n" -gt 8 ] && n=8; echo "$n")}
PREFIX=$CACHE/prefix
SRC=$CACHE/src
APT=$CACHE/apt

say() { echo "build-deps: $*" >&2; }

# What the whole cache was built from: these scripts and the versions of the desktop libraries
# (whose sources are fetched).
complete_key() {
    cat "$HERE/build-deps.sh" "$HERE/sqlite.sh" "$HERE/emenv.sh" | sha256sum | cut -c1-16
    dpkg-query -W -f='${source:Version} ' libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev \
        libsdl2-ttf-dev libfreetype-dev libbox2d-dev libsqlite3-dev 2>/dev/null || true
    emcc --version 2>/dev/null | head -n 1
}
if [ "${1:-}" = --cached ]; then
    [ -f "$PREFIX/.complete" ] && [ "$(cat "$PREFIX/.complete")" = "$(complete_key)" ]
    exit
fi

mkdir -p "$CACHE" "$PREFIX" "$SRC"

# One build of the cache at a time: two checkouts building at once would unpack and install over
# each other. The lock goes with this shell (and the builds it started).
exec 9>"$CACHE/.lock"
if ! flock -n 9; then
    say "waiting for another build of the libraries in $CACHE"
    flock 9
fi

# --- The compiler's own cache -----------------------------------------------------------------
# Debian's packaged cache is read-only and frozen; the system libraries our flags need (native
# wasm exceptions, for one) are built into a copy of it the first time they are asked for.
if [ ! -f "$EM_CACHE/.seeded" ]; then
    say "seeding the compiler cache in $EM_CACHE"
    rm -rf "$EM_CACHE"
    cp -a /usr/share/emscripten/cache "$EM_CACHE"
    rm -f "$EM_CACHE/cache.lock"
    touch "$EM_CACHE/.seeded"
fi

# --- A private apt: the system's own package servers, with source entries ----------------------
# The system's apt configuration is never touched: apt reads its own sources file, lists and
# cache from the folder above.
apt_private() {
    apt-get -q -o Dir::Etc::SourceList="$APT/sources.list" -o Dir::Etc::SourceParts="$APT/sources.list.d" \
        -o Dir::State::Lists="$APT/lists" -o Dir::Cache="$APT/cache" \
        -o Dir::State::Status="$APT/status" -o Debug::NoLocking=1 -o APT::Sandbox::User=root "$@"
}

write_sources() {
    mkdir -p "$APT/sources.list.d" "$APT/lists/partial" "$APT/cache/archives/partial"
    : >"$APT/status"
    : >"$APT/sources.list.new"
    # One-line entries: each deb line again as deb-src.
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$APT/sources.list.new"
    done
    # deb822 entries: each stanza whose types include deb, with deb-src as its type.
    rm -f "$APT/sources.list.d/"*.sources
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ && !/(^|\n)Enabled:[ \t]*no/ {
                 sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
            "$f" >"$APT/sources.list.d/$(basename "$f")"
    done
    mv "$APT/sources.list.new" "$APT/sources.list"
}

# The version of a source package that matches the installed development package, so the web
# build runs the same library code as the desktop one; the newest known one otherwise.
source_version() { # DEVPKG
    dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

fetch() { # SOURCEPKG DEVPKG -> echoes the folder holding the downloaded files
    pkg=$1
    version=$(source_version "$2")
    dir=$SRC/$pkg-${version:-latest}
    if [ ! -f "$dir/.fetched" ]; then
        # Once a run (fetch runs in a subshell, so the mark is a file named after this shell).
        if [ ! -f "$APT/.lists-read-$$" ]; then
            write_sources
            say "reading the source package lists"
            apt_private update >&2
            rm -f "$APT"/.lists-read-*
            touch "$APT/.lists-read-$$"
        fi
        rm -rf "$dir" && mkdir -p "$dir"
        say "fetching the source of $pkg ${version:-(newest)}"
        (cd "$dir" && apt_private source --download-only "$pkg${version:+=$version}" >&2)
        touch "$dir/.fetched"
    fi
    echo "$dir"
}

# Unpacks the upstream tarball of a fetched source package into DIR/upstream (Debian's patches
# concern packaging, not the code we build).
unpack() { # FETCHED_DIR
    if [ ! -d "$1/upstream" ]; then
        tarball=$(ls "$1"/*.orig.tar.* | grep -v 'orig-' | head -n 1)
        mkdir -p "$1/upstream.new"
        tar -xf "$tarball" -C "$1/upstream.new" --strip-components=1
        mv "$1/upstream.new" "$1/upstream"
    fi
    echo "$1/upstream"
}

# A piece is rebuilt when the flags it is built with change: its stamp holds them.
built() { # NAME KEY
    [ -f "$PREFIX/.built-$1" ] && [ "$(cat "$PREFIX/.built-$1")" = "$2" ]
}
mark_built() { echo "$2" >"$PREFIX/.built-$1"; }

# Small code first: the download is what a player waits for. C++ is built with the same native
# wasm exceptions as the game, so that one C++ runtime serves both.
export CFLAGS="" CXXFLAGS="-fwasm-exceptions" LDFLAGS="-fwasm-exceptions"
COMMON_FLAGS="MinSizeRel $CXXFLAGS"
CMAKE_COMMON="-G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX=$PREFIX
-DCMAKE_PREFIX_PATH=$PREFIX -DCMAKE_FIND_ROOT_PATH=$PREFIX -DBUILD_SHARED_LIBS=OFF"

cmake_piece() { # NAME SOURCE_DIR EXTRA_CMAKE_ARGS...
    name=$1 srcdir=$2
    shift 2
    key="$COMMON_FLAGS $*"
    if built "$name" "$key"; then return 0; fi
    say "building $name"
    rm -rf "$CACHE/build/$name"
    # shellcheck disable=SC2086
    emcmake cmake -S "$srcdir" -B "$CACHE/build/$name" $CMAKE_COMMON "$@" >"$CACHE/build-$name.log" 2>&1 ||
        { tail -n 40 "$CACHE/build-$name.log" >&2; exit 1; }
    ninja -C "$CACHE/build/$name" -j"$JOBS" install >>"$CACHE/build-$name.log" 2>&1 ||
        { tail -n 40 "$CACHE/build-$name.log" >&2; exit 1; }
    mark_built "$name" "$key"
}

# --- The sources, fetched and unpacked one after the other (one apt at a time) ---------------------
sdl=$(unpack "$(fetch libsdl2 libsdl2-dev)")
ft=$(unpack "$(fetch freetype libfreetype-dev)")
ttf=$(unpack "$(fetch libsdl2-ttf libsdl2-ttf-dev)")
img=$(unpack "$(fetch libsdl2-image libsdl2-image-dev)")
mix=$(unpack "$(fetch libsdl2-mixer libsdl2-mixer-dev)")
b2=$(unpack "$(fetch box2d libbox2d-dev)")
sq=$(unpack "$(fetch sqlite3 libsqlite3-dev)")

# --- The builds, side by side where they do not need each other ------------------------------------
# SDL's configure runs a few hundred small compile-and-link checks, each waiting more on starting
# the compiler than on a core: FreeType, Box2D and SQLite build meanwhile, and the three SDL
# libraries together once SDL and FreeType are there.
wait_all() { # PID...
    failed=0
    for pid in "$@"; do wait "$pid" || failed=1; done
    [ "$failed" = 0 ] || { say "a library failed to build (its log is in $CACHE)"; exit 1; }
}

cmake_piece sdl2 "$sdl" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF \
    -DSDL_PTHREADS=OFF &
sdl_job=$!
(
    # FreeType (for SDL2_ttf): no optional codecs, the fonts are plain TrueType.
    cmake_piece freetype "$ft" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
    cmake_piece box2d "$b2" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
    "$HERE/sqlite.sh" "$sq" "$PREFIX" "$CACHE/build/sqlite" "$COMMON_FLAGS"
) &
others_job=$!
wait_all "$sdl_job" "$others_job"

cmake_piece sdl2_ttf "$ttf" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
    -DSDL2TTF_INSTALL=ON &
ttf_job=$!
# SDL2_image: SVG and PNG through the bundled readers, nothing else.
cmake_piece sdl2_image "$img" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_SVG=ON -DSDL2IMAGE_JPG=ON \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
    -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
    -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF \
    -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF -DSDL2IMAGE_INSTALL=ON &
img_job=$!
# SDL2_mixer: Ogg through the bundled decoder, nothing else.
cmake_piece sdl2_mixer "$mix" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_WAVE=ON -DSDL2MIXER_CMD=OFF \
    -DSDL2MIXER_INSTALL=ON &
mix_job=$!
wait_all "$ttf_job" "$img_job" "$mix_job"

# --- Header-only libraries, from the installed development packages --------------------------------
if ! built headers "1"; then
    mkdir -p "$PREFIX/include"
    for d in nlohmann glm CLI; do
        [ -d "/usr/include/$d" ] || { say "missing /usr/include/$d (install the -dev package)"; exit 1; }
        rm -rf "${PREFIX:?}/include/$d"
        cp -a "/usr/include/$d" "$PREFIX/include/$d"
    done
    mark_built headers "1"
fi

complete_key >"$PREFIX/.complete"
echo "$PREFIX"
