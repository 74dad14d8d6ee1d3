#!/bin/sh
# The browser build's script as two checkouts and a failing machine meet it:
#   - a second build of the shared library cache waits for the first (the cache's lock);
#   - a library that fails to build is reported as such, with the script's own status;
#   - the game's own compile runs with the job setting (ROPESHOT_WEB_JOBS).
# Run from the checkout after `./ropeshot.sh web` has filled the cache (ropeshot.sh web_tests).
set -u
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() { # OK NAME DETAIL
    if [ "$1" = 0 ]; then echo "ok: $2"; else echo "FAILED: $2 ($3)"; failed=1; fi
}

# Another build holds the cache: this one says so and waits, touching nothing meanwhile.
mkdir -p "$work/cache"
flock "$work/cache/.lock" sleep 4 &
holder=$!
sleep 0.3
ROPESHOT_WEB_CACHE="$work/cache" timeout 2 tools/web/build-deps.sh >"$work/out" 2>"$work/err"
waited=1
grep -q "waiting for another build" "$work/err" && [ ! -e "$work/cache/em-cache" ] && waited=0
check "$waited" "a second build of the library cache waits for the first" "$(head -c 300 "$work/err")"
wait "$holder"

# A library build that fails (here: its cache cannot be made) is said as that.
ROPESHOT_WEB_CACHE=/dev/null/cache ./ropeshot.sh web >"$work/out" 2>"$work/err"
status=$?
said=1
[ "$status" != 0 ] && grep -q "libraries failed" "$work/err" && ! grep -q "ROPESHOT_WEB_PREFIX" "$work/err" && said=0
check "$said" "a failed library build is reported as such" "exit $status: $(tail -n 3 "$work/err")"

# The game's compile with the job setting: a stand-in ninja notes what it was asked.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$@" >>"%s/ninja-args"\n' "$work" >"$work/bin/ninja"
chmod +x "$work/bin/ninja"
PATH="$work/bin:$PATH" ROPESHOT_WEB_JOBS=3 ./ropeshot.sh web >"$work/out" 2>"$work/err"
jobs_ok=1
grep -q -- "-C build-web -j3" "$work/ninja-args" 2>/dev/null && jobs_ok=0
check "$jobs_ok" "the game's compile runs with ROPESHOT_WEB_JOBS" "ninja was run with: $(cat "$work/ninja-args" 2>/dev/null)"

[ "$failed" = 0 ] && echo "build test: every check held" || echo "build test: a check FAILED"
exit "$failed"
