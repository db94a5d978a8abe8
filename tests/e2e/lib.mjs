// What the browser suites share: temp directories, `pos-harness serve` on a fresh HOME (a store
// with `.call` and `.sql`), what the program itself says about the administrator's initial
// password and the window's policy, the shell's test hook, the login through the real commands,
// Debian's Chromium through playwright-core (one per suite, a context per page), page helpers, screenshots and a small test registry
// whose runTests prints "N passed, M failed" last and exits with the result.
// The suites serve ui/dist-e2e, the web build with the test hook (`npm run build:e2e`); ui/dist,
// which the program packs, is the shipped build without it.
// POS_HARNESS names the harness binary (default build/pos-harness), CHROMIUM the browser
// (default /usr/bin/chromium); E2E_TIMING=1 prints launch/body/close times per page.
// Harnesses and temp dirs are removed however the suite ends, a crash or Ctrl-C included.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const uiDir = path.join(repo, 'ui');
export const webDir = path.join(uiDir, 'dist-e2e');
export const shippedDir = path.join(uiDir, 'dist');
export const shimFile = path.join(repo, 'tests/e2e/host-shim.js');
export const artifacts = path.join(repo, 'test-artifacts/e2e');
export const harnessBin = process.env.POS_HARNESS || path.join(repo, 'build/pos-harness');
// The seeded administrator as the shell's application store holds it after a login.
export const ADMIN = {
  id: 'ua-admin',
  name: '王店长',
  role: 'admin',
  username: 'admin',
  accountType: 'admin',
  employeeId: null,
  roleId: 'role-admin',
  roleName: '管理员',
  mustChangePassword: false,
  permissions: {},
  permissionKeys: [],
  dataScopes: {},
};

/** A staff account holding only `keys` (over: other fields), as the shell's store holds it. */
export const staffUser = (keys, over = {}) => ({
  ...ADMIN,
  id: 'ua-staff',
  name: '小李',
  role: 'technician',
  username: 'li',
  accountType: 'staff',
  roleId: 'role-technician',
  roleName: '美容师',
  permissionKeys: keys,
  ...over,
});

export const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';

const uiRequire = createRequire(path.join(uiDir, 'package.json'));
const { chromium } = uiRequire('playwright-core');
const { default: AxeBuilder } = uiRequire('@axe-core/playwright');

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
  '--disable-sync',
  '--disable-quic',
];

const timing = (what, since) => {
  if (process.env.E2E_TIMING) console.log(`   ${what} ${Date.now() - since} ms`);
};

// ---------------------------------------------------------------- cleanup

const tempDirs = [];
const harnesses = new Set();

export function tempDir(prefix) {
  const dir = mkdtempSync(path.join(tmpdir(), prefix));
  tempDirs.push(dir);
  return dir;
}

function removeTempDirs() {
  for (const dir of tempDirs.splice(0)) rmSync(dir, { recursive: true, force: true });
}

// The last resort when the process ends without reaching runTests' own cleanup: only
// synchronous work is possible here, so the harnesses get their signal and are not awaited.
process.on('exit', () => {
  for (const h of harnesses) h.kill();
  removeTempDirs();
});
for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => process.exit(130));

/** Stops every harness still running (waiting until each has ended) and removes the temp dirs. */
async function cleanup() {
  if (browser) await (await browser).close().catch(() => {});
  await Promise.all([...harnesses].map((h) => h.stop()));
  removeTempDirs();
}

// ---------------------------------------------------------------- the program's own values

/** `pos-harness info` under the given environment: the initial administrator password and the window's policy. */
export function programInfo(env = {}) {
  const r = spawnSync(harnessBin, ['info'], { env: { ...process.env, ...env }, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`pos-harness info failed: ${r.stderr}`);
  return JSON.parse(r.stdout);
}

/** The content policy the desktop window sends with its documents. */
export const windowPolicy = () => programInfo().content_policy;

// ---------------------------------------------------------------- harness

// The discard port: nothing listens there on a test machine.
const CLOSED_PORT = 9;

/**
 * Starts `pos-harness serve` on a free loopback port with a fresh HOME; `shim` adds the store
 * PC's window shim, `env` adds variables, `lan` also starts the real LAN service (the phones'
 * server, on its own free port, same web folder and store), `web` names another web folder
 * (default ui/dist-e2e), `prefix` a command to run the harness under (its words before the
 * harness's path, which it must exec). Resolves to { url, lanUrl, home, stop } once it is
 * listening (lanUrl only with `lan`).
 */
export function startHarness({ shim = false, env = {}, lan = false, web = webDir, home = tempDir('pos-e2e-home-'), prefix = [] } = {}) {
  const label = shim ? 'desktop' : 'phone';
  const args = ['serve', '--port', '0', '--web', web, ...(shim ? ['--shim', shimFile] : []), ...(lan ? ['--lan'] : [])];
  // The maker's service is a fake of the test (env) or a closed loopback port, never the real
  // one; and no printer of this machine is listed ("-": none), so that a suite sees the same
  // pages whatever queues the machine has: one that wants printers names them (env).
  const offline = {
    HARLUN_MAKER_SERVICE_URL: `http://127.0.0.1:${CLOSED_PORT}`,
    NO_PROXY: '127.0.0.1,localhost,::1',
    no_proxy: '127.0.0.1,localhost,::1',
    HARLUN_PRINTERS: '-',
  };
  const [bin, ...argv] = [...prefix, harnessBin, ...args];
  const child = spawn(bin, argv, { env: { ...process.env, ...offline, ...env, HOME: home }, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  let stopping = false;
  const running = () => child.exitCode === null && child.signalCode === null;
  const exited = new Promise((resolve) => {
    child.once('close', resolve);
    child.once('error', resolve); // never started: nothing to wait for
  });
  const handle = {
    kill: () => {
      stopping = true;
      if (running()) child.kill('SIGTERM');
    },
    stop: async () => {
      handle.kill();
      // A harness that ignores SIGTERM must not keep the suite (or its files) alive.
      const force = setTimeout(() => running() && child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(force);
      harnesses.delete(handle);
    },
  };
  harnesses.add(handle);
  child.stderr.on('data', (d) => (stderr += d));
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`harness did not start: ${stderr}`)), 20000);
    child.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`harness exited with ${code}: ${stderr}`));
      if (!stopping) console.error(`pos-harness (${label}) ended: code ${code} signal ${signal}\n${stderr}`);
    });
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on 127\.0\.0\.1:(\d+)/);
      // The LAN service's port comes first, on a line of its own.
      const l = out.match(/^lan port (\d+)$/m);
      if (m && (!lan || l)) {
        clearTimeout(timer);
        const lanUrl = lan ? `http://127.0.0.1:${l[1]}` : undefined;
        resolve({ url: `http://127.0.0.1:${m[1]}`, lanUrl, home, env, stop: handle.stop });
      }
    });
  });
}

/** A SQL value as an expression the sqlite3 shell binds: texts travel hex-encoded, never as SQL. */
function sqlValue(v) {
  if (v === null || v === undefined) return 'NULL';
  if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  if (typeof v === 'boolean') return v ? '1' : '0';
  return `CAST(X'${Buffer.from(String(v), 'utf8').toString('hex')}' AS TEXT)`;
}

/**
 * A store for a suite: the harness (with the window shim unless shim is false) plus
 *   call(cmd, args)       a command through the harness's dispatcher, as the page would run it
 *                         (resolves to the answer, rejects with an Error holding the command's text)
 *   sql(text, ...params)  statements on the store's database file, ?1, ?2... bound to params;
 *                         resolves to the output text, rows "|"-separated
 *   adminPassword         the initial administrator password this store was seeded with
 */
/**
 * `home` starts on the data folder of an earlier store (its file as a test left it); `prefix`
 * is a command the harness runs under (its words before the harness's path); `web` another web
 * folder (the benchmarks' shipped build).
 */
export async function startStore({ shim = true, env = {}, lan = false, home, prefix, web } = {}) {
  const harness = await startHarness({ shim, env, lan, home, prefix, web });
  const db = path.join(harness.home, '.harlun-pos', 'harlunai.db');
  return {
    ...harness,
    adminPassword: programInfo(env).admin_initial_password,
    call: async (cmd, args = {}) => {
      const r = await fetch(`${harness.url}/__harness/invoke`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ cmd, args }),
      });
      const answer = await r.json();
      if ('err' in answer) throw new Error(answer.err);
      return answer.ok;
    },
    sql: (text, ...params) => {
      const script = [...params.map((v, i) => `.parameter set ?${i + 1} "${sqlValue(v)}"`), text].join('\n');
      const r = spawnSync('sqlite3', ['-bail', db], { input: script, encoding: 'utf8' });
      if (r.status !== 0) throw new Error(`sqlite3: ${r.stderr}`);
      return r.stdout.trim();
    },
  };
}

/**
 * Logs the account in on the store's PC session through the real commands, as the login page
 * does; an account that must change its password changes it to newPassword (required then).
 * The next page load takes the session up only when it starts with automatic login
 * (hookScript's autoLogin), as a new start of the window does. Resolves to the account record
 * of the login reply.
 */
export async function loginAs(store, { username = 'admin', password = store.adminPassword, newPassword } = {}) {
  const r = await store.call('pc_login', { username, password });
  if (!r || !r.success) throw new Error(`login of ${username} failed: ${r?.message}`);
  if (r.user.must_change_password) {
    if (!newPassword) throw new Error(`${username} must change the password: give newPassword`);
    await store.call('pc_change_password', { oldPassword: password, newPassword });
  }
  return r.user;
}

/**
 * A phone's login on the real LAN service of a store started with { lan: true }: creates the
 * account `username` (with `roleId`, or with exactly `keys` plus mobile.access when keys are
 * given, linked to `employeeId` when given), switches phone access on, logs the device in with
 * POST /api/auth/login (with the `device` fields, { device_name, device_type }, the page sends) and, when a
 * page or context is given, puts the token in local storage `mobile_auth_token` before any
 * page script runs. Resolves to { token, user, deviceKey } (the device key the login answered). Give username 'admin' to log the seeded
 * administrator in (its initial password is changed to `password` first).
 */
export async function deviceLogin(store, { username, password = 'Passw0rd!', roleId, keys, dataScopes = {}, page, employeeId, device = {} } = {}) {
  if (!store.lanUrl) throw new Error('deviceLogin needs a store started with { lan: true }');
  await store.call('update_mobile_config', { accessEnabled: true });
  if (username === 'admin') {
    await loginAs(store, { newPassword: password });
    await store.call('pc_logout');
  } else {
    const accountId = await store.call('admin_create_user_account', {
      username,
      password,
      accountType: 'employee',
      employeeId: employeeId ?? null,
      roleId: roleId ?? null,
    });
    if (keys) {
      const permissionKeys = [...new Set([...keys, 'mobile.access'])];
      await store.call('admin_set_account_permissions', { accountId, permissionKeys, dataScopes });
    }
  }
  const r = await fetch(`${store.lanUrl}/api/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username, password, ...device }),
  });
  const body = await r.json();
  if (r.status !== 200 || !body.token) throw new Error(`device login of ${username} failed: ${r.status} ${JSON.stringify(body)}`);
  if (page) await page.addInitScript((token) => localStorage.setItem('mobile_auth_token', token), body.token);
  return { token: body.token, user: body.user, deviceKey: body.device_key };
}

/**
 * Opens a phone page of the store's LAN service (path under /m) and waits until the service has
 * registered its signaling socket as the one connected tablet; resolves to that device's name.
 */
export async function connectTablet(page, store, path) {
  const connected = page.waitForEvent('console', (m) => m.text().includes('[Signaling] Connected'));
  await page.goto(`${store.lanUrl}${path}`);
  await connected;
  // The service registers the socket as its handshake ends, about when the page hears of it.
  let tablets = [];
  for (let i = 0; i < 200 && tablets.length === 0; i++) tablets = await (await fetch(`${store.lanUrl}/api/connected-tablets`)).json();
  if (tablets.length !== 1) throw new Error(`${tablets.length} tablets registered, not one`);
  return tablets[0].device_name;
}

/** POST /api/bridge on the store's LAN service with a device token: { status, body }. */
export async function bridgeCall(store, token, command, args = {}) {
  const r = await fetch(`${store.lanUrl}/api/bridge`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ command, args }),
  });
  return { status: r.status, body: await r.json() };
}

/**
 * POST a JSON body to the store's LAN service from the loopback address `from` ("127.0.0.2", ...),
 * as another device on the shop's network would: { status, headers, body } (the body as text).
 */
export function lanPostFrom(store, from, target, body) {
  const url = new URL(target, store.lanUrl);
  const data = JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const req = http.request(
      { host: url.hostname, port: url.port, path: url.pathname, method: 'POST', localAddress: from, headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) } },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => (text += chunk));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: text }));
      },
    );
    req.on('error', reject);
    req.end(data);
  });
}

/**
 * bridgeCall again until `ok(body)` holds (at most 200 reads): for a write the page sends after it
 * shows its result, which a check of the store may otherwise read before it lands.
 */
export async function bridgeUntil(store, token, command, args, ok) {
  let answer;
  for (let i = 0; i < 200; i++) {
    answer = await bridgeCall(store, token, command, args);
    if (ok(answer.body)) return answer;
  }
  throw new Error(`${command} never answered as expected: ${JSON.stringify(answer.body)}`);
}

/**
 * The fake AI service (tests/fakes/fake_ai.py) on a free loopback port. Pass `env` of the result
 * to startHarness so the program sends its AI requests there. Resolves to { url, env, script,
 * requests, release, stop }: script(replies) sets the next replies (see the fake's header),
 * requests() lists what was sent, release() lets held replies go on once one is held.
 */
export async function startFakeAi() {
  const { port, stop } = await startPythonFake('fake_ai.py');
  const url = `http://127.0.0.1:${port}`;
  const control = (route, body) => fetch(`${url}/_fake/${route}`, body === undefined ? {} : { method: 'POST', body: JSON.stringify(body) }).then((r) => r.json());
  return {
    url,
    env: { HARLUN_MAKER_SERVICE_URL: url },
    script: (replies) => control('script', replies),
    requests: () => control('requests'),
    // Once a reply is held: the page shows its waiting state before its request reaches the
    // fake, and a release before that would leave the reply held for good.
    release: async () => {
      await control('await?n=1');
      return control('release', {});
    },
    stop,
  };
}

/** Starts a fake of tests/fakes (a Python program that prints its port first): { port, stop }. */
function startPythonFake(script, args = []) {
  const child = spawn(process.env.PYTHON3 || 'python3', [path.join(repo, 'tests/fakes', script), ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  const stop = () => new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once('close', resolve);
    child.kill('SIGTERM');
  });
  return new Promise((resolve, reject) => {
    let out = '';
    child.on('error', reject);
    child.once('exit', (code) => reject(new Error(`${script} ended with ${code}`)));
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/^(\d+)\n/);
      if (m) resolve({ port: Number(m[1]), stop });
    });
  });
}

/**
 * The fake maker's service (tests/fakes/fake_maker.py) over HTTPS on a free loopback port, with
 * a certificate for 127.0.0.1 made now by the openssl tool. Pass `env` of the result to
 * startHarness (it names the address and the CA file). Resolves to { url, env, script, requests,
 * reset, stop }: script(path, replies) answers that path's requests in order (the last reply
 * repeats; see the fake's header), requests() lists what the program sent.
 */
export async function startFakeMaker() {
  const dir = tempDir('pos-e2e-maker-');
  const cert = path.join(dir, 'cert.pem');
  const key = path.join(dir, 'key.pem');
  const made = spawnSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', cert], { encoding: 'utf8' });
  if (made.status !== 0) throw new Error(`openssl: ${made.stderr}`);
  const ca = readFileSync(cert);
  const { port, stop } = await startPythonFake('fake_maker.py', ['--cert', cert, '--key', key]);
  const url = `https://127.0.0.1:${port}`;
  const control = (route, body) => new Promise((done, failed) => {
    const req = https.request(`${url}/_fake/${route}`, { method: body === undefined ? 'GET' : 'POST', ca, headers: { 'Content-Type': 'application/json' } }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => (text += c));
      res.on('end', () => done(JSON.parse(text)));
    });
    req.on('error', failed);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
  return {
    url,
    env: { HARLUN_MAKER_SERVICE_URL: url, HARLUN_MAKER_CA_FILE: cert },
    script: (p, replies) => control('script', { path: p, replies }),
    requests: () => control('requests'),
    reset: () => control('reset', {}),
    stop,
  };
}

// ---------------------------------------------------------------- browser

// One Chromium per suite process, started with the first page: a context of its own per page
// keeps the pages as apart as a fresh browser did, without a browser's start-up each time.
let browser = null;

async function sharedBrowser() {
  if (!browser) {
    const started = Date.now();
    browser = chromium.launch({ executablePath: chromiumPath, headless: true, args: CHROMIUM_ARGS });
    browser.catch(() => (browser = null));
    await browser;
    timing('launch', started);
  }
  return browser;
}

/** A fresh browser context (its own storage, cookies and permissions); the caller closes it. */
export async function launchContext({ viewport = { width: 1440, height: 900 } } = {}) {
  return (await sharedBrowser()).newContext({ viewport, locale: 'zh-CN' });
}

let currentTest = '';
const suiteName = path.basename(process.argv[1] ?? 'suite', '.mjs');

/**
 * Runs fn(page, { pageErrors, context }) in a fresh browser context and always closes it. `init`
 * is [script, arg] for context.addInitScript, run before any page script. When fn fails, the page
 * as it stood is saved and the error names the picture.
 */
export async function withPage({ viewport, init } = {}, fn) {
  const context = await launchContext({ viewport });
  try {
    if (init) await context.addInitScript(...init);
    const page = await context.newPage();
    page.setDefaultTimeout(20000);
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(String(e)));
    const started = Date.now();
    try {
      await fn(page, { pageErrors, context });
    } catch (error) {
      const file = path.join(artifacts, `FAIL-${suiteName}-${currentTest.replace(/[^\p{L}\p{N}]+/gu, '-').slice(0, 80)}.png`);
      const saved = await page.screenshot({ path: file, timeout: 5000 }).then(() => true, () => false);
      if (saved && error instanceof Error && !error.screenshot) {
        error.screenshot = file;
        error.message += `\n     screenshot: ${file}`;
      }
      throw error;
    }
    timing('body', started);
  } finally {
    const started = Date.now();
    await context.close();
    timing('close', started);
  }
}

/**
 * What the desktop window grants its page and a browser does not: the desktop window's CORS
 * allow-list lets the cashier's page post its signature request to the LAN service on this
 * machine, which itself grants no other origin anything. Here the request is sent from the test
 * runner (the browser's preflight is answered by the interception) and its answer handed back
 * to the page.
 */
export async function allowDesktopSignatureRequest(context) {
  await context.route(/^http:\/\/(localhost|127\.0\.0\.1):\d+\/api\/signature\/request$/, async (route) => {
    // Nothing listening fails the page's request as it would fail in the window.
    const response = await route.fetch().catch(() => null);
    if (!response) return route.abort('connectionrefused');
    await route.fulfill({ response, headers: { ...response.headers(), 'access-control-allow-origin': '*' } });
  });
}

/**
 * The init script of a page whose shell should start as setup.user (and, with
 * onboardingCompleted false, with the wizard unfinished; with autoLogin, as a window whose login
 * ticked "自动登录"): it sets the test hook of the e2e build,
 * keeps the shell's stores on window.__stores and records policy violations on
 * window.__cspViolations. Use as withPage({ init: [hookScript, setup] }).
 */
export function hookScript(setup) {
  if (setup.autoLogin) localStorage.setItem('pc_auto_login', 'true');
  window.__HARLUN_TEST_HOOKS__ = {
    onStoresReady(stores) {
      window.__stores = stores;
      const app = stores.useAppStore.getState();
      if (setup.user) app.setCurrentUser(setup.user);
      if (setup.onboardingCompleted === false) app.setOnboardingCompleted(false);
    },
  };
  document.addEventListener('securitypolicyviolation', (e) => {
    (window.__cspViolations ||= []).push(`${e.violatedDirective} ${e.blockedURI}`);
  });
}

const pad2 = (n) => String(n).padStart(2, '0');
/** A date's local day, "YYYY-MM-DD": the store keeps local times. */
export const dayText = (d) => `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
/** The local day `offset` days from today, "YYYY-MM-DD". */
export function localDay(offset = 0) {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return dayText(d);
}

export const pathOf = (page) => new URL(page.url()).pathname;
export const waitPath = (page, p) => page.waitForURL((u) => u.pathname === p);
/** Waits for a kit message with this text. */
export const toast = (page, text) => page.locator('.ant-message-notice', { hasText: text }).waitFor();
/**
 * Runs an action and waits for a message with this text that was not shown before it. The
 * messages already shown are marked rather than counted: one of them may fade out meanwhile.
 */
export async function toastAfter(page, text, action) {
  await page.locator('.ant-message-notice').evaluateAll((els) => els.forEach((e) => e.setAttribute('data-shown-before', '')));
  await action();
  await page.locator('.ant-message-notice:not([data-shown-before])', { hasText: text }).first().waitFor();
}

/** A kit button by its label: the kit spaces out two-character labels, and an icon may come first. */
export const button = (scope, name) => scope.getByRole('button', { name: new RegExp(`^(\\S+ )?${[...name].join('\\s*')}$`) });

// The suites' build of the pages has the kit's motion off (ui/src/main.tsx): a dialog, menu or
// list stands where it ends up the moment it shows, so the clicks below wait for nothing else.

/**
 * Answers the kit's confirmation dialog titled `title` with the button `answer` and waits until
 * the dialog has gone.
 */
export async function answerConfirm(page, title, answer) {
  await answerDialog(page.locator('.ant-modal-confirm', { hasText: title }), answer);
}

/**
 * Clicks the button `answer` of a dialog and waits until the dialog has gone, so that the next
 * step never meets it still open. `within` narrows where the button is looked for (a footer,
 * where the corner's 关闭 also stands).
 */
export async function answerDialog(dialog, answer, within = dialog) {
  await button(within, answer).click();
  await dialog.waitFor({ state: 'hidden' });
}

/** Clears a date picker by its clear button, which takes pointer events only while the picker is hovered. */
export async function clearPicker(picker) {
  await picker.hover();
  await picker.locator('.ant-picker-clear').click({ force: true });
}

/**
 * Picks the option with this text of the select whose input is `input`; `search` is typed first.
 * The click is forced: the input lies under the select's shown value.
 */
export async function chooseOption(page, input, option, search) {
  await input.click({ force: true });
  if (search) await input.fill(search);
  await page.locator('.ant-select-dropdown:visible .ant-select-item-option', { hasText: option }).first().click();
}

/**
 * The stored keys among `keys` that the text of `locator` shows as words of their own (so "gold"
 * in "golden" does not count): none, for a page that names everything by its label.
 */
export async function keysShown(locator, keys) {
  const text = await locator.innerText();
  return keys.filter((k) => new RegExp(`(^|[^A-Za-z_])${k}($|[^A-Za-z_])`).test(text));
}

/** Picks the option with this text from the kit select that opens when `trigger` is clicked. */
export async function pickOption(page, trigger, text) {
  await trigger.click();
  await page.locator('.ant-select-dropdown:visible .ant-select-item-option', { hasText: text }).first().click();
}

/**
 * The option texts of the kit select that opens when `trigger` is clicked, read once the list
 * shows: it opens a frame after the click, and a read at once finds none. The list stays open.
 */
export async function optionsOf(page, trigger) {
  await trigger.click();
  const options = page.locator('.ant-select-dropdown:visible .ant-select-item-option');
  await options.first().waitFor();
  return (await options.allInnerTexts()).map((t) => t.trim());
}

/**
 * The store of the walks by key: the technician 小王 (e-tech) and the trainee 小徒 (e-trainee), a
 * customer 林小姐 (c1) whom each serves at `time` (the trainee's booking `traineeStatus`), a
 * service 补水护理 and a good 玫瑰面霜.
 */
export async function seedTwoPosts(store, { time, traineeStatus }) {
  store.sql(
    "INSERT INTO employees (id, name, role, status, can_book, created_at, updated_at) VALUES ('e-tech', '小王', 'technician', 'active', 1, '2024-01-01', '2024-01-01'), ('e-trainee', '小徒', 'trainee', 'active', 0, '2024-01-01', '2024-01-01');",
  );
  store.sql(
    "INSERT INTO customers (id, name, phone, join_date, created_at, updated_at) VALUES ('c1', '林小姐', '13800001111', '2024-01-01', '2024-01-01', '2024-01-01');",
  );
  store.sql(
    "INSERT INTO appointments (id, customer_id, technician_id, appointment_time, duration, status, created_at, updated_at) VALUES ('a1', 'c1', 'e-tech', ?1, 60, 'confirmed', '2024-01-01', '2024-01-01'), ('a2', 'c1', 'e-trainee', ?1, 60, ?2, '2024-01-01', '2024-01-01');",
    time,
    traineeStatus,
  );
  await store.call('create_product', { data: { name: '补水护理', category: '面部护理', type: 'service', price: 100, duration: 60 } });
  await store.call('create_product', { data: { name: '玫瑰面霜', category: '护肤', type: 'product', price: 88, stock_quantity: 5 } });
}

// ---------------------------------------------------------------- the desktop cashier (/billing)

/** Step 1 of the cashier: the customer card with this name, until it shows as chosen. */
export async function chooseCashierCustomer(page, name) {
  await page.locator('.customer-card', { hasText: name }).click();
  await page.locator('.customer-card[data-selected="true"]', { hasText: name }).waitFor();
}

/**
 * Step 2 of the cashier: adds the row of the service (kind 'service') or goods ('goods') column
 * `times` times; a hidden service row's category chip is clicked first when `category` is given.
 */
export async function addCashierItem(page, kind, name, times = 1, category) {
  const row = page.locator(`.${kind}-row[data-name="${name}"]`);
  if (kind === 'service' && category && !(await row.isVisible())) {
    await page.locator('.service-column .category-chip', { hasText: category }).click();
  }
  for (let i = 0; i < times; i++) await row.click();
}

/** Step 4 of the cashier: payment line i gets the method (null: keep it) and the amount. */
export async function payCashierLine(page, i, method, amount) {
  const line = page.locator('.payment-line').nth(i);
  if (method) await pickOption(page, line.locator('.payment-method'), method);
  const input = line.locator('.payment-amount input');
  await input.fill(String(amount));
  await input.blur();
}

// Rules a Lighthouse accessibility score counts whatever impact axe gives them (a heading level
// skipped is "moderate" to axe and still costs the page its 100); target-size is off in axe's
// defaults and on in Lighthouse's run.
const SCORED_AT_ANY_IMPACT = new Set([
  'aria-allowed-role',
  'aria-deprecated-role',
  'form-field-multiple-labels',
  'heading-order',
  'html-xml-lang-mismatch',
  'image-redundant-alt',
  'meta-viewport',
  'skip-link',
  'table-duplicate-name',
]);

/**
 * The axe-core violations of the page as it stands that are serious or critical, or of a rule a
 * Lighthouse accessibility score counts at any impact, one line per element ("rule (impact)
 * selector: what is wrong", the check's own message, e.g. the contrast found and the colours),
 * so a suite can assert the list is empty and print what broke.
 */
export async function axeViolations(page) {
  const { violations } = await new AxeBuilder({ page }).options({ rules: { 'target-size': { enabled: true } } }).analyze();
  return violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical' || SCORED_AT_ANY_IMPACT.has(v.id))
    .flatMap((v) =>
      v.nodes.map((n) => {
        const message = [...n.any, ...n.all, ...n.none].map((c) => c.message).find(Boolean) ?? v.help;
        return `${v.id} (${v.impact}) ${n.target.join(' ')}: ${message}`;
      }),
    );
}

export const shot = (page, name) => page.screenshot({ path: path.join(artifacts, `${name}.png`), fullPage: false });

// ---------------------------------------------------------------- tests

const tests = [];
export const test = (name, fn) => tests.push({ name, fn });

/** Builds ui/dist and ui/dist-e2e when missing; exits 2 when there is no harness binary or no build. */
function prepare() {
  if (!existsSync(harnessBin)) {
    console.error(`pos-harness not found at ${harnessBin} (set POS_HARNESS)`);
    process.exit(2);
  }
  for (const [dir, script] of [
    [shippedDir, 'build'],
    [webDir, 'build:e2e'],
  ]) {
    if (existsSync(path.join(dir, 'index.html'))) continue;
    const built = spawnSync('npm', ['run', script], { cwd: uiDir, stdio: 'inherit' });
    if (built.status !== 0) process.exit(2);
  }
  mkdirSync(artifacts, { recursive: true });
}

/**
 * Runs the registered tests whose name contains `filter` (default: the first command-line
 * argument), each as fn(fixture) where fixture is what `setup` resolved to, then cleans up,
 * prints the summary line and exits. A failing setup counts as one failed test.
 */
export async function runTests({ setup, filter = process.argv[2] ?? '' } = {}) {
  prepare();
  let passed = 0;
  let failed = 0;
  try {
    const fixture = setup ? await setup() : undefined;
    for (const t of tests.filter((t) => t.name.includes(filter))) {
      const started = Date.now();
      currentTest = t.name;
      try {
        await t.fn(fixture);
        passed++;
        console.log(`ok   ${t.name} (${Date.now() - started} ms)`);
      } catch (error) {
        failed++;
        console.log(`FAIL ${t.name}\n     ${String(error?.stack ?? error).split('\n').join('\n     ')}`);
      }
    }
  } catch (error) {
    console.error(error);
    failed++;
  } finally {
    await cleanup();
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}
