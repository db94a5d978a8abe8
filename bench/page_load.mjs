// Each desktop page's first load in Debian's Chromium: the bytes it fetched and the main thread's
// long tasks, against the 600 KiB and 200 ms goals; the phone home beside them for comparison.
//   node bench/page_load.mjs [runs] [path...]      (default 3 runs of every page)
// PAGE_LOAD_FILES=1 also lists each page's files, largest first, as gzip bytes; PAGE_LOAD_WEB
// names another web build to measure (an earlier commit's ui/dist, to compare).
// Serves the shipped web build (ui/dist, built first when missing) on a fresh store: the desktop
// pages from `pos-harness serve` with the window shim (the administrator logged in, the page
// taking the session up at start as the window does), the phone home from the real LAN service.
// Every page is opened in a browser with a new, empty profile, and measured until its content is
// drawn and the network is idle:
//   files    the scripts, styles and other responses of the load (the invoke calls not counted)
//   raw      their decoded bytes: what the window's built-in table holds and runs
//   gzip     the same files as the LAN service sends them to a browser over plain HTTP (each
//            asked of it with Accept-Encoding: gzip, as Chromium asks): the "transferred" figure
//   window   as the window's built-in table holds them (brotli, quality 11), what the desktop
//            window reads through its own scheme
//   TBT      the total blocking time: the long tasks' time over 50 ms each (PerformanceObserver
//            'longtask'), from the first contentful paint on, as Lighthouse counts it
//   long     the number of long tasks and the longest
// No throttling (Lighthouse's desktop preset slows no processor). POS_HARNESS names the harness
// binary, CHROMIUM the browser. Prints one line per run and page, then the medians against the
// goals; the figures depend on the machine's load, so missing a goal is reported, not failed.
import http from 'node:http';
import { brotliCompressSync, constants } from 'node:zlib';
import { ADMIN, deviceLogin, launchContext, loginAs, shippedDir, startStore } from '../tests/e2e/lib.mjs';
import { requireShippedWeb } from './shipped_web.mjs';

const GOAL_BYTES = 600 * 1024;
const GOAL_TBT_MS = 200;
const runs = Number(process.argv[2] ?? 3);
const only = process.argv.slice(3);

const DESKTOP = ['/login', '/dashboard', '/customer', '/appointment', '/billing', '/inventory', '/analytics', '/ai', '/settings'];
const PHONE = ['/m/dashboard'];

// Recorded by the page itself from its first script on.
function watchMainThread() {
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__longTasks.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: 'longtask', buffered: true });
}

// Drawn: the page's own content is in the frame (the lazy page's fallback is gone).
async function drawn(page, p) {
  const root = p === '/login' ? '.login-form' : p.startsWith('/m/') ? '.mobile-layout, .mobile-dashboard' : '.desktop-content';
  await page.locator(root).first().waitFor({ timeout: 60000 });
  await page.waitForFunction(() => !document.querySelector('.page-loading') && !document.querySelector('.ant-spin-spinning'), null, { timeout: 60000, polling: 100 });
  await page.waitForLoadState('networkidle');
}

// A file as the LAN service sends it in a coding: its bytes.
function fetchCoded(lanUrl, pathname, coding) {
  return new Promise((resolve, reject) => {
    http
      .get(`${lanUrl}${pathname}`, { headers: { 'Accept-Encoding': coding } }, (res) => {
        const parts = [];
        res.on('data', (d) => parts.push(d));
        res.on('end', () => resolve(Buffer.concat(parts)));
      })
      .on('error', reject);
  });
}

// Per file: its decoded size, the LAN service's gzip reply, and the brotli stream the window's
// built-in table holds (tools/webfiles: quality 11, a 4 MiB window; images are stored as
// they are).
const sizes = new Map();
async function sizeOf(lanUrl, pathname) {
  if (!sizes.has(pathname)) {
    const plain = await fetchCoded(lanUrl, pathname, 'identity');
    const gzip = (await fetchCoded(lanUrl, pathname, 'gzip')).length;
    const packed = brotliCompressSync(plain, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 22 } }).length;
    const window = /\.(png|ico|jpe?g|webp)$/.test(pathname) ? plain.length : Math.min(packed, plain.length);
    sizes.set(pathname, { raw: plain.length, gzip, window });
  }
  return sizes.get(pathname);
}

async function measure(store, base, p, prepare) {
  const context = await launchContext({ viewport: { width: 1350, height: 940 } });
  try {
    await context.addInitScript(watchMainThread);
    if (prepare) await prepare(context);
    const page = context.pages()[0] ?? (await context.newPage());
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    const urls = new Map();
    cdp.on('Network.responseReceived', (e) => urls.set(e.requestId, e.response.url));
    await page.goto(`${base}${p}`);
    await drawn(page, p);
    const { tasks, fcp } = await page.evaluate(() => ({
      tasks: window.__longTasks,
      fcp: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? 0,
    }));
    let rawBytes = 0;
    let gzip = 0;
    let packed = 0;
    let files = 0;
    const list = [];
    for (const url of urls.values()) {
      const u = new URL(url);
      // The invoke calls and the bridge are the page's commands; the shim is the test's stand-in
      // for the window's own bridge, not part of the page.
      if (u.pathname.startsWith('/__harness/') || u.pathname.startsWith('/api/')) continue;
      files++;
      const s = await sizeOf(store.lanUrl, u.pathname === p ? '/' : u.pathname);
      rawBytes += s.raw;
      gzip += s.gzip;
      packed += s.window;
      list.push([s.gzip, u.pathname]);
    }
    if (process.env.PAGE_LOAD_FILES) for (const [n, f] of list.sort((a, b) => b[0] - a[0])) console.log(`   ${String(n).padStart(8)} ${f}`);
    const tbt = Math.round(tasks.filter((t) => t.start + t.duration > fcp).reduce((sum, t) => sum + Math.max(0, t.duration - Math.max(0, fcp - t.start) - 50), 0));
    const longest = Math.round(Math.max(0, ...tasks.map((t) => t.duration)));
    return { files, raw: rawBytes, gzip, window: packed, tbt, long: tasks.length, longest };
  } finally {
    await context.close();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const kib = (n) => `${Math.round(n / 1024)} KiB`;

requireShippedWeb();

const store = await startStore({ lan: true, web: process.env.PAGE_LOAD_WEB || shippedDir });
const pages = [...DESKTOP, ...PHONE].filter((p) => only.length === 0 || only.includes(p));
const results = new Map(pages.map((p) => [p, []]));
try {
  const phone = PHONE.some((p) => pages.includes(p)) ? await deviceLogin(store, { username: 'bench-phone', roleId: 'role-receptionist' }) : null;
  // The seeded administrator with a password of its own, as after the first start.
  await loginAs(store, { username: ADMIN.username, newPassword: 'Bench-2026!' });
  await store.call('complete_onboarding');
  for (let i = 0; i < runs; i++) {
    for (const p of pages) {
      const onPhone = p.startsWith('/m/');
      const prepare = onPhone
        ? (context) => context.addInitScript((token) => localStorage.setItem('mobile_auth_token', token), phone.token)
        : p === '/login'
          ? null
          : (context) => context.addInitScript(() => localStorage.setItem('pc_auto_login', 'true'));
      const r = await measure(store, onPhone ? store.lanUrl : store.url, p, prepare);
      results.get(p).push(r);
      console.log(`run ${i + 1} ${p.padEnd(13)} ${String(r.files).padStart(3)} files, raw ${kib(r.raw)}, gzip ${kib(r.gzip)}, window ${kib(r.window)}, TBT ${r.tbt} ms (${r.long} long tasks, longest ${r.longest} ms)`);
    }
  }
} finally {
  await store.stop();
}

console.log(`medians of ${runs}:`);
for (const [p, rs] of results) {
  const gzip = median(rs.map((r) => r.gzip));
  const tbt = median(rs.map((r) => r.tbt));
  const verdict = (ok) => (ok ? 'within' : 'OVER');
  console.log(
    `${p.padEnd(13)} raw ${kib(median(rs.map((r) => r.raw)))}, gzip ${kib(gzip)} (${verdict(gzip <= GOAL_BYTES)} 600 KiB), window ${kib(median(rs.map((r) => r.window)))}, TBT ${tbt} ms (${verdict(tbt <= GOAL_TBT_MS)} 200 ms), longest task ${median(rs.map((r) => r.longest))} ms`,
  );
}
process.exit(0);
