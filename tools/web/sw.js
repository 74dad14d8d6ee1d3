// Keeps the game's files in the browser, so that it starts without a connection and installs
// as an app. The build writes VERSION (a hash of the files it serves): a new build is a new worker,
// which fetches the new files into a cache of its own, takes over and removes the old cache. A
// page that is already running keeps the files it loaded; the next start plays the new build.
var VERSION = '@ROPESHOT_WEB_VERSION@';
var CACHE = 'ropeshot-' + VERSION;
var FILES = [@ROPESHOT_WEB_FILES@];

self.addEventListener('install', function (event) {
  // Past the browser's own cache: the files of this build, not what an earlier visit kept.
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES.map(function (name) { return new Request(name, { cache: 'no-cache' }); }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.lastIndexOf('ropeshot-', 0) === 0 && name !== CACHE;
    }).map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

// The game's files from the cache (a start's arguments are in the query, the file is the same;
// the folder's own address is its index.html); anything else, and anything missing, from the
// network.
self.addEventListener('fetch', function (event) {
  var request = event.request;
  var url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  var key = url.origin + url.pathname === self.registration.scope ? 'index.html' : request;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(key, { ignoreSearch: true }).then(function (kept) {
      return kept || fetch(request);
    });
  }));
});
