// Runs inside the game's module before main(). In a browser the saved data folder (SDL's
// preference path, under /libsdl) lives in IndexedDB: it is loaded before the game starts, and
// Module.ropeshotSync() writes it back (the game calls it after each committed write).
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
  var root = '/libsdl';
  var syncing = false, again = false;
  Module.ropeshotSync = function () {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.error('ropeshot: saving to IndexedDB failed: ' + err);
      if (again) { again = false; Module.ropeshotSync(); }
    });
  };
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir(root);
    FS.mount(IDBFS, {}, root);
    addRunDependency('ropeshot-saved-data');
    FS.syncfs(true, function (err) {
      // A store that cannot be read starts empty, as a missing folder does on the desktop.
      if (err) console.error('ropeshot: reading the saved data from IndexedDB failed: ' + err);
      removeRunDependency('ropeshot-saved-data');
    });
  });
})();
