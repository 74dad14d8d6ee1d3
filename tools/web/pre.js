// Runs inside the game's module before main().
//
// In a browser the saved data folder (SDL's preference path, under /libsdl) is in memory while the
// page runs and is kept in the page's IndexedDB: read back before the game starts, written after
// each committed preference write (Module.ropeshotSaveNow, called by the game) and every few
// seconds. Two kinds of files are kept differently:
//   - whole files (the preference store, a damaged store set aside): written again whole when
//     they change; the store is a few kilobytes.
//   - files that only grow (the log, analytics: *.log, *.jsonl): what is saved stays, and each
//     save adds only the new end as a piece of its own, so a long log is never written again.
// The cache folder (rasterised art, which the game can make again) is kept apart and bounded:
// the most recently used pictures up to ART_BYTES, the rest deleted from memory and from
// IndexedDB. So the art of the window size in use is there at the next start, and a start never
// reads more than that, however many sizes the window had. (An older page kept the cache among
// the files, unbounded: those are removed unread.)
// Only one tab writes: the one that holds the store's lock. A tab opened later asks the holder to
// hand over; the holder saves what it has, stops its game and says so, and the new tab then reads
// the saved data. So no tab ever writes over what another saved.
(function () {
  if (typeof process === 'object' && process.versions && process.versions.node) {
    // Under node (the replay test) the host's files are under /host, so that input timelines
    // and traces are read and written where the caller has them.
    Module.preRun = Module.preRun || [];
    Module.preRun.push(function () {
      FS.mkdir('/host');
      FS.mount(NODEFS, { root: '/' }, '/host');
    });
    return;
  }
  if (typeof window === 'undefined') return;
  // The page may ask for one of SDL's renderers (?renderer=software), for comparing them.
  if (Module.renderDriver) {
    Module.preRun = Module.preRun || [];
    Module.preRun.push(function () { ENV.SDL_RENDER_DRIVER = Module.renderDriver; });
  }
  if (typeof indexedDB === 'undefined') return;

  var ROOT = '/libsdl';
  var SAVE_EVERY_MS = 5000;
  var COMPACT_ABOVE = 200; // pieces of one file; joined into one when the page loads
  var ART_BYTES = 16 * 1024 * 1024; // the art of one window size, with room to spare
  var VERSION = 2; // 2: the art in a store of its own
  var db = null;
  var reportedFailure = false;
  // What IndexedDB holds (or will, once the transactions already sent commit), per path:
  //   whole files: {mtime, size}; growing files: {size, next} (next: the next piece's number).
  var whole = {};
  var growing = {};
  var art = {}; // art files IndexedDB holds: path -> true (a name says its content)

  function isGrowing(path) { return /\.(log|jsonl)$/.test(path); }
  function isCache(path) { return /\/cache(\/|$)/.test(path.substring(ROOT.length)); }

  function artUnder(dir, out) {
    var names;
    try { names = FS.readdir(dir); } catch (e) { return out; }
    names.forEach(function (name) {
      if (name === '.' || name === '..') return;
      var path = dir + '/' + name;
      var st = FS.stat(path);
      if (FS.isDir(st.mode)) artUnder(path, out);
      else if (FS.isFile(st.mode) && /\.rgba$/.test(name)) out.push({ path: path, size: st.size, used: st.mtime.getTime() });
    });
    return out;
  }

  // The art kept: the most recently used pictures up to ART_BYTES; the others leave memory.
  function keptArt() {
    var all = [];
    filesOf(ROOT, function (dir) { artUnder(dir, all); });
    all.sort(function (a, b) { return b.used - a.used; });
    var total = 0, kept = {};
    all.forEach(function (f) {
      total += f.size;
      if (total <= ART_BYTES) kept[f.path] = f;
      else try { FS.unlink(f.path); } catch (e) {}
    });
    return kept;
  }

  // Calls visit(dir) for each cache folder under the data folder.
  function filesOf(dir, visit) {
    var names;
    try { names = FS.readdir(dir); } catch (e) { return; }
    names.forEach(function (name) {
      if (name === '.' || name === '..') return;
      var path = dir + '/' + name;
      if (!FS.isDir(FS.stat(path).mode)) return;
      if (name === 'cache') visit(path);
      else filesOf(path, visit);
    });
  }

  function fail(what, err) {
    // One line per outage: a full quota should not flood the console.
    if (!reportedFailure) console.error('ropeshot: ' + what + ' failed: ' + err);
    reportedFailure = true;
  }

  function filesUnder(dir, out) {
    var names;
    try { names = FS.readdir(dir); } catch (e) { return out; }
    names.forEach(function (name) {
      if (name === '.' || name === '..') return;
      var path = dir + '/' + name;
      if (isCache(path)) return;
      var st = FS.stat(path);
      if (FS.isDir(st.mode)) filesUnder(path, out);
      else if (FS.isFile(st.mode)) out[path] = st;
    });
    return out;
  }

  function readPart(path, from, to) {
    var bytes = new Uint8Array(to - from);
    var stream = FS.open(path, 'r');
    try { FS.read(stream, bytes, 0, bytes.length, from); } finally { FS.close(stream); }
    return bytes;
  }

  // Sends every change since the last save to IndexedDB in one transaction, started before this
  // returns: a write the game saw return is on its way even if the tab closes right after.
  // `always` names a file to write whole even if its time and size look the same (two writes in
  // one millisecond).
  function save(always) {
    if (!db) return null;
    var files = filesUnder(ROOT, {});
    var puts = [], removals = [];
    Object.keys(files).forEach(function (path) {
      var st = files[path];
      if (isGrowing(path)) {
        var had = growing[path];
        if (had && st.size === had.size) return;
        if (had && st.size > had.size) {
          puts.push(['pieces', [path, had.next], readPart(path, had.size, st.size)]);
          growing[path] = { size: st.size, next: had.next + 1 };
        } else {
          // New, or shorter than what is saved (replaced): saved again from its start.
          removals.push(['pieces', IDBKeyRange.bound([path, 0], [path, Infinity])]);
          if (st.size > 0) puts.push(['pieces', [path, 0], readPart(path, 0, st.size)]);
          growing[path] = { size: st.size, next: st.size > 0 ? 1 : 0 };
        }
      } else {
        var was = whole[path];
        if (path !== always && was && was.mtime === st.mtime.getTime() && was.size === st.size) return;
        puts.push(['files', path, FS.readFile(path)]);
        whole[path] = { mtime: st.mtime.getTime(), size: st.size };
      }
    });
    Object.keys(whole).forEach(function (path) {
      if (!files[path]) { removals.push(['files', path]); delete whole[path]; }
    });
    Object.keys(growing).forEach(function (path) {
      if (!files[path]) {
        removals.push(['pieces', IDBKeyRange.bound([path, 0], [path, Infinity])]);
        delete growing[path];
      }
    });
    var pictures = keptArt();
    Object.keys(pictures).forEach(function (path) {
      if (art[path]) return;
      puts.push(['art', path, { used: pictures[path].used, data: FS.readFile(path) }]);
      art[path] = true;
    });
    Object.keys(art).forEach(function (path) {
      if (!pictures[path]) { removals.push(['art', path]); delete art[path]; }
    });
    if (!puts.length && !removals.length) return null;
    var tx;
    try {
      tx = db.transaction(['files', 'pieces', 'art'], 'readwrite');
      removals.forEach(function (r) { tx.objectStore(r[0]).delete(r[1]); });
      puts.forEach(function (p) { tx.objectStore(p[0]).put(p[2], p[1]); });
    } catch (e) {
      forget();
      fail('saving to IndexedDB', e);
      return null;
    }
    tx.oncomplete = function () { reportedFailure = false; };
    tx.onabort = function () {
      // Not saved: the next save sends everything again.
      forget();
      fail('saving to IndexedDB', tx.error);
    };
    if (tx.commit) tx.commit(); // no need to wait for the next turn of the event loop
    return tx;
  }

  function forget() { whole = {}; growing = {}; art = {}; }

  // The game calls this after each committed preference write, with the store's path.
  Module.ropeshotSaveNow = function (path) { save(path); };

  // Reads what IndexedDB holds, while the game's code and data are still downloading; calls
  // done({db, files, pieces}), with db null when there is no saved data to be had.
  var whenDone = null;
  function read(done) {
    whenDone = done;
    var request;
    try {
      request = indexedDB.open('ropeshot', VERSION);
    } catch (e) {
      fail('opening IndexedDB', e);
      return done({ db: null });
    }
    request.onupgradeneeded = function () {
      ['files', 'pieces', 'art'].forEach(function (name) {
        if (!request.result.objectStoreNames.contains(name)) request.result.createObjectStore(name);
      });
    };
    request.onerror = function () {
      // No saved data to be had (a private window, storage turned off): the game starts as on a
      // new machine and keeps its progress for this visit only.
      fail('opening IndexedDB', request.error);
      done({ db: null });
    };
    request.onsuccess = function () {
      var opened = request.result;
      // Keys only: a cache folder an older page saved is dropped without being read.
      var drop = opened.transaction(['files', 'pieces'], 'readwrite');
      ['files', 'pieces'].forEach(function (name) {
        var store = drop.objectStore(name);
        store.openKeyCursor().onsuccess = function (e) {
          var c = e.target.result;
          if (!c) return;
          if (isCache(name === 'files' ? c.key : c.key[0])) store.delete(c.primaryKey);
          c.continue();
        };
      });
      drop.oncomplete = drop.onabort = function () { readAll(opened); };
    };
  }

  function readAll(opened) {
    var tx = opened.transaction(['files', 'pieces', 'art'], 'readonly');
    var files = {}, pieces = {}, pictures = {};
    tx.objectStore('art').openCursor().onsuccess = function (e) {
      var c = e.target.result;
      if (!c) return;
      pictures[c.key] = c.value;
      c.continue();
    };
    tx.objectStore('files').openCursor().onsuccess = function (e) {
      var c = e.target.result;
      if (!c) return;
      files[c.key] = c.value;
      c.continue();
    };
    tx.objectStore('pieces').openCursor().onsuccess = function (e) {
      var c = e.target.result;
      if (!c) return;
      var path = c.key[0];
      (pieces[path] = pieces[path] || { parts: [], last: 0 }).parts.push(c.value);
      pieces[path].last = c.key[1];
      c.continue();
    };
    tx.onabort = tx.onerror = function () {
      fail('reading the saved data from IndexedDB', tx.error);
      whenDone({ db: null });
    };
    tx.oncomplete = function () { whenDone({ db: opened, files: files, pieces: pieces, art: pictures }); };
  }

  // Puts the saved files in the game's folder and starts saving.
  function restore(saved) {
    if (!saved.db) return;
    db = saved.db;
    // The browser closes the connection itself when the site's data is cleared: from then on
    // nothing would be saved, so the player is told.
    db.onclose = function () {
      if (handingOver) return;
      db = null;
      fail('saving to IndexedDB', "the site's data was cleared");
      if (Module.onStoreCleared) Module.onStoreCleared();
    };
    db.onversionchange = function () { db.close(); };
    var compact = [];
    Object.keys(saved.files).forEach(function (path) {
      FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
      FS.writeFile(path, saved.files[path]);
      var st = FS.stat(path);
      whole[path] = { mtime: st.mtime.getTime(), size: st.size };
    });
    Object.keys(saved.art).forEach(function (path) {
      var picture = saved.art[path];
      FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
      FS.writeFile(path, picture.data);
      FS.utime(path, picture.used, picture.used);
      art[path] = true;
    });
    Object.keys(saved.pieces).forEach(function (path) {
      var p = saved.pieces[path], size = 0;
      p.parts.forEach(function (part) { size += part.length; });
      var joined = new Uint8Array(size), at = 0;
      p.parts.forEach(function (part) { joined.set(part, at); at += part.length; });
      FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
      FS.writeFile(path, joined);
      growing[path] = { size: size, next: p.last + 1 };
      if (p.parts.length > COMPACT_ABOVE) compact.push(path);
    });
    // A file saved in very many pieces is joined once, so that loading stays quick.
    compact.forEach(function (path) { delete growing[path]; });
    if (compact.length) save(null);
    setInterval(function () { save(null); }, SAVE_EVERY_MS);
    // A window being resized has its art made again at every size: what goes beyond the bound
    // leaves memory at once (at most once a second), not only at the next save.
    var lastTrim = 0;
    window.addEventListener('resize', function () {
      var now = Date.now();
      if (now - lastTrim < 1000) return;
      lastTrim = now;
      setTimeout(keptArt, 0);
    });
    // A page being hidden may be closed next without another chance to save.
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'hidden') save(null);
    });
    window.addEventListener('pagehide', function (e) {
      save(null);
      // A page kept for the back button would keep the lock from the next tab or visit. The
      // save just sent still commits first: a transaction of another tab that reads what this
      // one writes waits for it. Shown again, the page starts afresh (and asks for the lock).
      if (e.persisted && releaseLock && !handingOver) {
        handingOver = true;
        db = null;
        releaseLock();
      }
    });
    window.addEventListener('pageshow', function (e) { if (e.persisted) location.reload(); });
  }

  // --- One tab at a time -----------------------------------------------------------------------
  var LOCK = 'ropeshot-store';
  var HAND_OVER_WAIT_MS = 3000; // a tab that does not answer by then (frozen) loses the lock
  var channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('ropeshot-store') : null;
  var handingOver = false;
  var releaseLock = null;

  // Calls then() once this tab holds the store's lock (at once where the browser has no locks).
  function holdStore(then) {
    if (!channel || !navigator.locks || !navigator.locks.request) return then();
    var holding = false;
    function held() {
      holding = true;
      then();
      return new Promise(function (resolve) { releaseLock = resolve; });
    }
    function lost() {
      // Taken by a tab that found this one not answering: stop writing at once.
      if (handingOver) return;
      handingOver = true;
      db = null;
      if (Module.onStoreTakenOver) Module.onStoreTakenOver();
    }
    navigator.locks.request(LOCK, { ifAvailable: true }, function (lock) {
      if (lock) return held();
      if (Module.onWaitingForStore) Module.onWaitingForStore();
      channel.postMessage('hand-over');
      var wait = typeof AbortController === 'function' ? new AbortController() : null;
      var timer = wait && setTimeout(function () { wait.abort(); }, HAND_OVER_WAIT_MS);
      navigator.locks.request(LOCK, wait ? { signal: wait.signal } : {}, function () {
        clearTimeout(timer);
        return held();
      }).catch(function () {
        if (holding) return lost();
        navigator.locks.request(LOCK, { steal: true }, held).catch(lost);
      });
      return null;
    }).catch(function () { if (holding) lost(); });
  }

  // Another tab asks for the store: what this tab has is saved, its game stops, and the lock goes
  // once every write sent before has been committed.
  function handOver() {
    if (!releaseLock || handingOver) return;
    handingOver = true;
    save(null);
    if (Module.onStoreTakenOver) Module.onStoreTakenOver();
    var release = function () {
      if (db) db.close();
      db = null;
      releaseLock();
    };
    if (!db) return release();
    try {
      // Transactions on one connection commit in order: an empty one ends after all the others.
      var last = db.transaction(['files', 'pieces', 'art'], 'readwrite');
      last.oncomplete = last.onabort = last.onerror = release;
      if (last.commit) last.commit();
    } catch (e) {
      release();
    }
  }
  if (channel) channel.onmessage = function (e) { if (e.data === 'hand-over') handOver(); };

  var saved = null, whenRead = null;
  holdStore(function () {
    read(function (result) {
      saved = result;
      if (whenRead) whenRead();
    });
  });
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdirTree(ROOT);
    if (saved) return restore(saved);
    addRunDependency('ropeshot-saved-data');
    whenRead = function () {
      restore(saved);
      removeRunDependency('ropeshot-saved-data');
    };
  });
})();
