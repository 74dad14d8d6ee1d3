# Writes the browser build's service worker (cmake -P, after the program is linked): its version
# is a hash of every file it keeps and of its own code, so a build that changes any of them is a
# new worker that the browser installs, and a build that changes none leaves the players' copies
# alone.
#   cmake -DDIR=build-web -DTEMPLATE=tools/web/sw.js -P cmake/WebOffline.cmake
set(files index.html ropeshot.js ropeshot.wasm ropeshot.data manifest.webmanifest favicon.svg favicon.png)
set(hashes)
foreach(name ${files})
  file(SHA256 ${DIR}/${name} hash)
  string(APPEND hashes "${hash} ${name}\n")
endforeach()
# The worker's own code too: a change to how it keeps the files starts a cache of its own.
file(SHA256 ${TEMPLATE} hash)
string(APPEND hashes "${hash} sw.js\n")
string(SHA256 all "${hashes}")
string(SUBSTRING ${all} 0 16 ROPESHOT_WEB_VERSION)
list(JOIN files "', '" ROPESHOT_WEB_FILES)
set(ROPESHOT_WEB_FILES "'${ROPESHOT_WEB_FILES}'")
configure_file(${TEMPLATE} ${DIR}/sw.js @ONLY)
