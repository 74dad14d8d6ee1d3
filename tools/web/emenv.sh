# Sourced by the web build scripts: the environment Debian's emscripten needs here.
# Its JavaScript passes find their modules only through NODE_PATH; its packaged cache is frozen,
# so it works in a copy of its own inside the web cache.
if [ -z "${CACHE:-}" ]; then
    if [ -n "${ROPESHOT_WEB_CACHE:-}" ]; then
        CACHE=$ROPESHOT_WEB_CACHE
    elif [ -n "${XDG_CACHE_HOME:-}" ]; then
        CACHE=$XDG_CACHE_HOME/ropeshot-web
    elif [ -n "${HOME:-}" ]; then
        CACHE=$HOME/.cache/ropeshot-web
    else
        CACHE=/var/cache/ropeshot-web # a runner without a home folder
    fi
fi
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
export EM_CACHE=$CACHE/em-cache
export EM_FROZEN_CACHE=
