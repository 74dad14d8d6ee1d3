#!/bin/sh
# SQLite for the browser build: the single-file amalgamation is generated from Debian's full
# source tree with the host's compiler and tclsh, then compiled with emcc into a static library.
#   sqlite.sh SOURCE_DIR PREFIX BUILD_DIR KEY
set -eu
src=$1 prefix=$2 build=$3 key=$4
flags="-Os -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=0 -DSQLITE_DQS=0 -DSQLITE_DEFAULT_MEMSTATUS=0"
stamp=$prefix/.built-sqlite
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key $flags" ] && exit 0
echo "build-deps: building sqlite" >&2
rm -rf "$build" && mkdir -p "$build"
log=$build.log
(
    cd "$build"
    # Only the generator tools run here, natively; nothing of this configure reaches the wasm.
    env -u CFLAGS -u CXXFLAGS -u LDFLAGS CC=cc "$src/configure" --disable-tcl --disable-readline \
        --disable-load-extension >"$log" 2>&1
    make sqlite3.c >>"$log" 2>&1
    emcc $flags -c sqlite3.c -o sqlite3.o >>"$log" 2>&1
    emar rcs libsqlite3.a sqlite3.o
) || { tail -n 40 "$log" >&2; exit 1; }
mkdir -p "$prefix/include" "$prefix/lib"
cp "$build/sqlite3.h" "$build/sqlite3ext.h" "$prefix/include/"
cp "$build/libsqlite3.a" "$prefix/lib/"
echo "$key $flags" >"$stamp"
