# Sourced by the web build scripts: the environment Debian's emscripten needs here.
# Its JavaScript passes find their modules only through NODE_PATH; its packaged cache is frozen,
# so it works in a copy of its own inside the web cache.
: "${CACHE:=${ROPESHOT_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ropeshot-web}}"
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
export EM_CACHE=$CACHE/em-cache
export EM_FROZEN_CACHE=
