// Browser tests of the desktop login page: Debian's Chromium driven by playwright-core against
// `pos-harness serve` with the host shim, on a fresh data directory whose initial administrator
// password is configured through the environment.
//   node tests/e2e/login.mjs
// POS_HARNESS names the harness binary (default build/pos-harness); ui/dist must be built.
// Prints "N passed, M failed" last; screenshots go to test-artifacts/e2e/.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const uiDir = path.join(repo, 'ui');
const webDir = path.join(uiDir, 'dist');
const artifacts = path.join(repo, 'test-artifacts/e2e');
const harnessBin = process.env.POS_HARNESS || path.join(repo, 'build/pos-harness');
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const { chromium } = createRequire(path.join(uiDir, 'package.json'))('playwright-core');

const INITIAL = 'e2e-initial-4711';

const temps = [];
const temp = (prefix) => {
  const dir = mkdtempSync(path.join(tmpdir(), prefix));
  temps.push(dir);
  return dir;
};

// A fresh store behind the harness, the store PC's window shim included.
function startStore() {
  const home = temp('pos-login-home-');
  const child = spawn(
    harnessBin,
    ['serve', '--port', '0', '--web', webDir, '--shim', path.join(repo, 'tests/e2e/host-shim.js')],
    { env: { ...process.env, HOME: home, HARLUN_ADMIN_INITIAL_PASSWORD: INITIAL }, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  return new Promise((resolve, reject) => {
    child.on('exit', (code) => reject(new Error(`harness exited with ${code}: ${err}`)));
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on 127\.0\.0\.1:(\d+)/);
      if (m) resolve({ url: `http://127.0.0.1:${m[1]}`, stop: () => child.kill('SIGTERM') });
    });
  });
}

async function withBrowser(fn) {
  const context = await chromium.launchPersistentContext(temp('pos-login-chromium-'), {
    executablePath: chromiumPath,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-sync'],
    viewport: { width: 1280, height: 800 },
    locale: 'zh-CN',
  });
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    page.setDefaultTimeout(20000);
    await fn(page);
  } finally {
    await context.close();
  }
}

const shot = (page, name) => page.screenshot({ path: path.join(artifacts, `${name}.png`) });
const invoke = (page, cmd, args = {}) => page.evaluate(([c, a]) => window.__HARLUN_HOST__.invoke(c, a), [cmd, args]);
const storage = (page) => page.evaluate(() => ({ ...localStorage }));
// Runs an action and waits for one more message with this text than there was before.
async function toastAfter(page, text, action) {
  const notices = page.locator('.ant-message-notice', { hasText: text });
  const before = await notices.count();
  await action();
  await notices.nth(before).waitFor();
}
const leftLogin = (page) => page.waitForURL((u) => u.pathname !== '/login');

async function fillLogin(page, username, password) {
  await page.getByPlaceholder('用户名').fill(username);
  await page.getByPlaceholder('密码', { exact: true }).fill(password);
  // By its place, not its name: the busy icon's fading out adds to the name for a moment.
  const button = page.locator('.login-form button[type="submit"]');
  assert.equal(await button.innerText(), '登录');
  await button.click();
}

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

test('first start: notice without a password, wrong password, forced change, then in', async (store) => {
  await withBrowser(async (page) => {
    await page.goto(`${store.url}/login`);
    const notice = page.locator('.login-admin-notice');
    await notice.waitFor();
    assert.match(await notice.innerText(), /初始管理员账户/);
    assert.doesNotMatch(await page.content(), new RegExp(INITIAL));
    await shot(page, 'login-first-start');

    await toastAfter(page, '用户名或密码错误', () => fillLogin(page, 'admin', 'not-the-password'));
    await toastAfter(page, '用户名或密码错误', () => fillLogin(page, 'nobody', 'whatever'));
    await shot(page, 'login-wrong-password');

    await fillLogin(page, 'admin', INITIAL);
    const dialog = page.locator('.login-change-dialog');
    await dialog.getByText('首次登录 — 请修改管理员密码').waitFor();
    assert.equal(new URL(page.url()).pathname, '/login');
    await page.keyboard.press('Escape');
    await page.mouse.click(10, 10);
    assert.ok(await dialog.isVisible(), 'the dialog cannot be dismissed');

    await dialog.getByPlaceholder('请输入新密码（至少6位）').fill('12345');
    await dialog.getByPlaceholder('请再次输入新密码').fill('12346');
    await dialog.locator('button[type="submit"]', { hasText: '保存并登录' }).click();
    await dialog.getByText('密码至少6位').waitFor();
    await dialog.getByText('两次输入的密码不一致').waitFor();
    await shot(page, 'login-forced-change');
    assert.equal(await invoke(page, 'is_admin_default_password'), true, 'nothing was saved');

    await dialog.getByPlaceholder('请输入新密码（至少6位）').fill('brand-new-pw');
    await dialog.getByPlaceholder('请再次输入新密码').fill('brand-new-pw');
    await toastAfter(page, '密码修改成功', () => dialog.locator('button[type="submit"]', { hasText: '保存并登录' }).click());
    await leftLogin(page);
    assert.equal(await invoke(page, 'is_admin_default_password'), false);
    for (const v of Object.values(await storage(page))) {
      assert.ok(!v.includes(INITIAL) && !v.includes('brand-new-pw'), 'no password in local storage');
    }

    // The next visit shows no notice and the new password logs in without the dialog.
    await invoke(page, 'pc_logout');
    await page.goto(`${store.url}/login`);
    await page.getByPlaceholder('用户名').waitFor();
    await toastAfter(page, '登录成功', () => fillLogin(page, 'admin', 'brand-new-pw'));
    await leftLogin(page);
    await page.goto(`${store.url}/login`);
    await page.getByPlaceholder('用户名').waitFor();
    assert.equal(await page.locator('.login-admin-notice').count(), 0);
  });
});

test('remembered user name, linked boxes and automatic login through the PC session', async (store) => {
  await withBrowser(async (page) => {
    await page.goto(`${store.url}/login`);
    const remember = page.locator('.login-remember input');
    const auto = page.locator('.login-auto input');
    await remember.waitFor({ state: 'attached' });
    assert.equal(await remember.isChecked(), false);
    await page.locator('.login-auto').click();
    assert.equal(await remember.isChecked(), true, 'auto login ticks remember');
    await page.locator('.login-remember').click();
    assert.equal(await auto.isChecked(), false, 'unticking remember unticks auto login');

    // Remember only: the name is kept, auto login is not.
    await page.locator('.login-remember').click();
    await fillLogin(page, 'admin', 'brand-new-pw');
    await leftLogin(page);
    let kept = await storage(page);
    assert.equal(kept.pc_saved_username, 'admin');
    assert.equal(kept.pc_auto_login, undefined);
    await invoke(page, 'pc_logout');
    await page.goto(`${store.url}/login`);
    assert.equal(await page.getByPlaceholder('用户名').inputValue(), 'admin');
    assert.equal(await page.getByPlaceholder('密码', { exact: true }).inputValue(), '');
    await shot(page, 'login-remembered');

    // Automatic login enters while the PC session lasts, and not after a logout.
    await page.locator('.login-auto').click();
    await fillLogin(page, 'admin', 'brand-new-pw');
    await leftLogin(page);
    kept = await storage(page);
    assert.equal(kept.pc_auto_login, 'true');
    for (const v of Object.values(kept)) assert.ok(!v.includes('brand-new-pw'), 'no password in local storage');
    await page.goto(`${store.url}/login`);
    await leftLogin(page);
    await invoke(page, 'pc_logout');
    await page.goto(`${store.url}/login`);
    await page.getByPlaceholder('用户名').waitFor();
    await page.waitForTimeout(0);
    assert.equal(new URL(page.url()).pathname, '/login');
    assert.equal(await page.getByPlaceholder('用户名').inputValue(), 'admin');
    await shot(page, 'login-after-logout');
  });
});

test('an account whose password an administrator reset must change it before entering', async (store) => {
  await withBrowser(async (page) => {
    await page.goto(`${store.url}/login`);
    await page.getByPlaceholder('用户名').waitFor();
    await invoke(page, 'admin_create_user_account', { username: 'mei', password: 'first-pw', accountType: 'employee' });
    const accounts = await invoke(page, 'admin_get_user_accounts');
    const mei = accounts.find((a) => a.username === 'mei');
    await invoke(page, 'admin_reset_password', { id: mei.id, newPassword: 'reset-pw' });
    await fillLogin(page, 'mei', 'reset-pw');
    const dialog = page.locator('.login-change-dialog');
    await dialog.getByText('首次登录 — 请修改管理员密码').waitFor();
    await dialog.getByPlaceholder('请输入新密码（至少6位）').fill('meis-own-pw');
    await dialog.getByPlaceholder('请再次输入新密码').fill('meis-own-pw');
    await toastAfter(page, '密码修改成功', () => dialog.locator('button[type="submit"]', { hasText: '保存并登录' }).click());
    await leftLogin(page);
    const me = await invoke(page, 'pc_get_current_user');
    assert.equal(me.username, 'mei');
    assert.equal(me.must_change_password, false);
  });
});

mkdirSync(artifacts, { recursive: true });
const store = await startStore();
let passed = 0;
let failed = 0;
try {
  for (const t of tests) {
    try {
      await t.fn(store);
      passed += 1;
      console.log(`ok - ${t.name}`);
    } catch (e) {
      failed += 1;
      console.log(`not ok - ${t.name}\n${e?.stack ?? e}`);
    }
  }
} finally {
  store.stop();
  for (const dir of temps) rmSync(dir, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
