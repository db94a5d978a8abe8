// The real-window test page: drives the page interface of the desktop host and reports what it
// saw through the document title ("done:" + JSON), which the test program watches.
const COMMAND = 'get_appointments';
const host = window.__HARLUN_HOST__;
const log = (line) => { document.getElementById('log').textContent += line + '\n'; };

function settle(promise) {
  return promise.then((ok) => ({ ok }), (err) => ({ err }));
}

function withTimeout(promise, ms, what) {
  return Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(`timed out: ${what}`), ms))]);
}

async function firstVisit() {
  const r = {};
  r.hostPresent = typeof host !== 'undefined';
  r.inlineHashed = window.__inlineHashed === true;
  try { r.evalAllowed = eval('1 + 1') === 2; } catch { r.evalAllowed = false; }
  const injected = document.createElement('script');
  injected.textContent = 'window.__injectedRan = true;';
  document.head.appendChild(injected);
  r.injectedRan = window.__injectedRan === true;
  localStorage.setItem('window-test', 'kept');
  r.localStorage = localStorage.getItem('window-test');

  // The update outcome was emitted at set-up, before this page listened: it must arrive now.
  const event = new Promise((resolve) => {
    const id = host.registerCallback((message) => resolve(message), false);
    r.listenId = host.invoke('plugin:event|listen', { event: 'update-failed', handler: id });
  });
  r.listenId = await r.listenId;
  r.event = await withTimeout(event, 20000, 'update-failed event');

  r.command = await settle(host.invoke(COMMAND, {}));
  r.badArgs = await settle(host.invoke('get_appointment', {}));
  r.unknown = await settle(host.invoke('no_such_command', {}));
  r.denied = await settle(host.invoke('plugin:fs|write_file', { path: '/tmp/x', data: [] }));
  r.badListen = await settle(host.invoke('plugin:event|listen', { event: 'x' }));
  r.unlisten = await settle(host.invoke('plugin:event|unlisten', { event: 'update-failed', eventId: r.listenId }));
  log(JSON.stringify(r, null, 2));
  sessionStorage.setItem('first', JSON.stringify(r));
  // A reload at a deep client-side path must still find the page's files.
  location.assign('/customer/42');
}

async function deepVisit() {
  const r = JSON.parse(sessionStorage.getItem('first'));
  r.deepPath = location.pathname;
  r.deepHost = typeof window.__HARLUN_HOST__ !== 'undefined';
  r.deepCommand = await settle(host.invoke(COMMAND, {}));
  // Where the glyphs are drawn, for the test to look at them in the snapshot.
  const box = (id) => {
    const b = document.getElementById(id).getBoundingClientRect();
    return { x: Math.round(b.left), y: Math.round(b.top), w: Math.round(b.width), h: Math.round(b.height) };
  };
  r.glyphs = { scale: window.devicePixelRatio, emoji: box('emoji'), han1: box('han1'), han2: box('han2') };
  log(JSON.stringify(r, null, 2));
  // Let the log paint before the snapshot.
  requestAnimationFrame(() => requestAnimationFrame(() => { document.title = 'done:' + JSON.stringify(r); }));
}

(location.pathname === '/' ? firstVisit() : deepVisit()).catch((e) => {
  document.title = 'done:' + JSON.stringify({ failure: String(e) });
});
