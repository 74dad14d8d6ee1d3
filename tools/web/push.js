// Push messages in a page. Runs inside the game's module before main().
//
// The game's own code reads the push settings, keeps the registration token, checks every
// message and decides what is shown, with the same rules as on the desktop
// (engine/services/PushClient.cpp, Notifications.cpp). This file only does what a page must do
// itself:
//   - it fetches the site's push settings (the address in <meta name="ropeshot-push">) before the
//     game starts, into memory only: they are the site's, not the player's saved data;
//   - it speaks MQTT 3.1.1 over a binary WebSocket (subprotocol "mqtt"), a page having no TCP
//     socket: connect, subscribe, receive at QoS 0, 1 and 2, keep alive, open again after a
//     second, doubling up to 30 s;
//   - it asks for the permission to show notifications on the player's first gesture (a tap, a
//     click, a key), once a visit, and only when the site has push settings. Never without a
//     gesture: browsers hold such prompts against a page.
// It never writes the password or the client id (the registration token) anywhere.
(function () {
  if (typeof window === 'undefined' || typeof document === 'undefined') return;

  // --- The site's settings -------------------------------------------------------------------
  var SETTINGS = '/site/push.json';
  var FETCH_WAIT_MS = 5000; // a site that does not answer must not hold the game's start
  var meta = document.querySelector('meta[name="ropeshot-push"]');
  var address = meta ? meta.getAttribute('content') : '';
  if (address) {
    Module.ropeshotPushSettings = address;
    var settings = null, settled = false, whenSettled = null;
    var abort = typeof AbortController === 'function' ? new AbortController() : null;
    var timer = abort && setTimeout(function () { abort.abort(); }, FETCH_WAIT_MS);
    fetch(address, { cache: 'no-cache', signal: abort ? abort.signal : undefined }).then(function (r) {
      if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
      return r.arrayBuffer();
    }).then(function (bytes) { settings = new Uint8Array(bytes); }, function (e) {
      console.error('[error] push: cannot fetch the push settings ' + address + ' (' +
                    (e && e.message || e) + '); push messages are off');
    }).then(function () {
      clearTimeout(timer);
      settled = true;
      if (whenSettled) whenSettled();
    });
    Module.preRun = Module.preRun || [];
    Module.preRun.push(function () {
      function place() {
        if (!settings) return;
        FS.mkdirTree('/site');
        FS.writeFile(SETTINGS, settings);
      }
      if (settled) return place();
      addRunDependency('ropeshot-push-settings');
      whenSettled = function () {
        place();
        removeRunDependency('ropeshot-push-settings');
      };
    });
  }

  // --- The permission to show notifications --------------------------------------------------
  var wanted = false, asked = false;
  function askOnGesture() {
    var Shown = window.Notification;
    if (!wanted || asked || typeof Shown !== 'function' || Shown.permission !== 'default') return;
    if (navigator.userActivation && !navigator.userActivation.isActive) return;
    asked = true;
    try {
      var answer = Shown.requestPermission();
      if (answer && answer.then) answer.catch(function () {});
    } catch (e) {}
  }
  ['touchend', 'pointerup', 'click', 'keydown'].forEach(function (type) {
    window.addEventListener(type, askOnGesture, true);
  });

  // --- MQTT 3.1.1 over a WebSocket -----------------------------------------------------------
  var CONNECT = 0x10, CONNACK = 0x20, PUBLISH = 0x30, PUBACK = 0x40, PUBREC = 0x50, PUBREL = 0x60,
      PUBCOMP = 0x70, SUBSCRIBE = 0x80, SUBACK = 0x90, PINGREQ = 0xc0, DISCONNECT = 0xe0;
  var config = null, socket = null, retry = null, pinger = null;
  var delay = 1000, stopped = true, nextId = 1;

  function utf8(text) { return new TextEncoder().encode(text); }
  function u16(n) { return new Uint8Array([(n >> 8) & 255, n & 255]); }
  function text16(bytes) { // a length-prefixed string
    var out = new Uint8Array(2 + bytes.length);
    out.set(u16(bytes.length), 0);
    out.set(bytes, 2);
    return out;
  }
  function packet(type, parts) {
    var size = 0;
    parts.forEach(function (p) { size += p.length; });
    var header = [type], n = size;
    do {
      var digit = n % 128;
      n = Math.floor(n / 128);
      header.push(n > 0 ? digit | 128 : digit);
    } while (n > 0);
    var out = new Uint8Array(header.length + size), at = header.length;
    out.set(header, 0);
    parts.forEach(function (p) { out.set(p, at); at += p.length; });
    return out;
  }
  function send(bytes) { if (socket && socket.readyState === 1) socket.send(bytes); }
  function call(name) {
    var f = Module['_ropeshot_push_' + name];
    if (f) f.apply(null, Array.prototype.slice.call(arguments, 1));
  }

  function connectPacket() {
    // No clean session: the broker keeps this install's session and the messages it missed.
    var flags = 0, payload = [text16(utf8(config.clientId))];
    if (config.username !== null) { flags |= 0x80; payload.push(text16(utf8(config.username))); }
    if (config.password !== null) { flags |= 0x40; payload.push(text16(utf8(config.password))); }
    return packet(CONNECT, [text16(utf8('MQTT')), new Uint8Array([4, flags]), u16(config.keepalive)].concat(payload));
  }

  function deliver(topic, payload) {
    var size = topic.length + payload.length;
    var at = Module._malloc(Math.max(1, size));
    HEAPU8.set(topic, at);
    HEAPU8.set(payload, at + topic.length);
    try { call('message', at, topic.length, at + topic.length, payload.length); } finally { Module._free(at); }
  }

  function open() {
    retry = null;
    if (stopped) return;
    var ws, connected = false, buffered = new Uint8Array(0), lastHeard = Date.now(), qos2 = {};
    function closed() {
      if (socket !== ws) return;
      socket = null;
      clearInterval(pinger);
      call('closed', connected ? 1 : 0);
      if (stopped) return;
      retry = setTimeout(open, delay);
      delay = Math.min(delay * 2, 30000);
    }
    try {
      ws = new WebSocket(config.url, 'mqtt');
    } catch (e) { // an address the page may not open (ws:// from an https page)
      ws = null;
      socket = null;
      call('closed', 0);
      retry = setTimeout(open, delay);
      delay = Math.min(delay * 2, 30000);
      return;
    }
    socket = ws;
    ws.binaryType = 'arraybuffer';
    ws.onopen = function () {
      lastHeard = Date.now();
      send(connectPacket());
      var every = config.keepalive * 1000;
      pinger = setInterval(function () {
        // Nothing heard for two rounds: the connection is dead though the socket does not know.
        if (Date.now() - lastHeard > 2 * every) return ws.close();
        send(packet(PINGREQ, []));
      }, every);
    };
    ws.onclose = closed;
    ws.onmessage = function (event) {
      lastHeard = Date.now();
      var more = new Uint8Array(event.data), joined = new Uint8Array(buffered.length + more.length);
      joined.set(buffered, 0);
      joined.set(more, buffered.length);
      buffered = joined;
      while (buffered.length >= 2) {
        var size = 0, scale = 1, i = 1, digit;
        do {
          if (i >= buffered.length) return; // the length itself is not all here yet
          digit = buffered[i++];
          size += (digit & 127) * scale;
          scale *= 128;
        } while ((digit & 128) && i < 5);
        if (digit & 128) return ws.close(); // a length of more than four bytes: not MQTT
        if (buffered.length < i + size) return;
        var type = buffered[0], body = buffered.subarray(i, i + size);
        buffered = buffered.slice(i + size);
        if (stopped || socket !== ws) return;
        switch (type & 0xf0) {
          case CONNACK:
            if (body[1] === 0) { connected = true; delay = 1000; }
            call('connack', body[1]);
            break;
          case SUBACK:
            call('suback', (body[0] << 8) | body[1], body[2]);
            break;
          case PUBLISH: {
            var qos = (type >> 1) & 3, length = (body[0] << 8) | body[1], at = 2 + length, id = 0;
            if (qos > 0) { id = (body[at] << 8) | body[at + 1]; at += 2; }
            // QoS 2: delivered once, however often the broker sends it again before its release.
            if (qos < 2 || !qos2[id]) deliver(body.subarray(2, 2 + length), body.subarray(at));
            if (qos === 1) send(packet(PUBACK, [u16(id)]));
            if (qos === 2) { qos2[id] = true; send(packet(PUBREC, [u16(id)])); }
            break;
          }
          case PUBREL: {
            var released = (body[0] << 8) | body[1];
            delete qos2[released];
            send(packet(PUBCOMP, [u16(released)]));
            break;
          }
        }
      }
    };
  }

  Module.ropeshotPush = {
    connect: function (url, clientId, username, password, keepalive) {
      config = { url: url, clientId: clientId, username: username, password: password, keepalive: keepalive };
      wanted = true;
      stopped = false;
      delay = 1000;
      open();
    },
    // Returns the subscription's packet id (the broker's answer names it), 0 when not connected.
    subscribe: function (topic, qos) {
      if (!socket || socket.readyState !== 1) return 0;
      var id = nextId;
      nextId = nextId % 65535 + 1;
      send(packet(SUBSCRIBE | 2, [u16(id), text16(utf8(topic)), new Uint8Array([qos])]));
      return id;
    },
    stop: function () {
      stopped = true;
      clearTimeout(retry);
      clearInterval(pinger);
      var ws = socket;
      if (ws) {
        send(packet(DISCONNECT, []));
        socket = null;
        ws.close();
      }
    }
  };
})();
