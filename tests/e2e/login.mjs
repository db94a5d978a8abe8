// Browser tests of the desktop login page: Debian's Chromium driven by playwright-core against
// `pos-harness serve` with the host shim, on a fresh data directory whose initial administrator
// password is configured through the environment.
//   node tests/e2e/login.mjs
// POS_HARNESS names the harness binary (default build/pos-harness). Builds the web builds first
// when they are missing. Prints "N passed, M failed" last; screenshots go to test-artifacts/e2e/.
import assert from 'node:assert/strict';
import { axeViolations, runTests, shot, startHarness, test, toastAfter, withPage } from './lib.mjs';

const INITIAL = 'e2e-initial-4711';

const withBrowser = (fn) => withPage({ viewport: { width: 1280, height: 800 } }, (page) => fn(page));
const invoke = (page, cmd, args = {}) => page.evaluate(([c, a]) => window.__HARLUN_HOST__.invoke(c, a), [cmd, args]);
const storage = (page) => page.evaluate(() => ({ ...localStorage }));
const leftLogin = (page) => page.waitForURL((u) => u.pathname !== '/login');

async function fillLogin(page, username, password) {
  await page.getByPlaceholder('用户名').fill(username);
  await page.getByPlaceholder('密码', { exact: true }).fill(password);
  // By its place, not its name: the busy icon's fading out adds to the name for a moment.
  const button = page.locator('.login-form button[type="submit"]');
  assert.equal(await button.innerText(), '登录');
  await button.click();
}

test('first start: notice without a password, wrong password, forced change, then in', async (store) => {
  await withBrowser(async (page) => {
    await page.goto(`${store.url}/login`);
    const notice = page.locator('.login-admin-notice');
    await notice.waitFor();
    assert.match(await notice.innerText(), /初始管理员账户/);
    assert.doesNotMatch(await page.content(), new RegExp(INITIAL));
    assert.deepEqual(await axeViolations(page), [], 'no accessibility fault that fails a page');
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

    // The initial password again is no change: refused, and the change is still due.
    await dialog.getByPlaceholder('请输入新密码（至少6位）').fill(INITIAL);
    await dialog.getByPlaceholder('请再次输入新密码').fill(INITIAL);
    await toastAfter(page, '新密码不能与初始密码相同', () => dialog.locator('button[type="submit"]', { hasText: '保存并登录' }).click());
    assert.ok(await dialog.isVisible(), 'the dialog stays');
    assert.equal(await invoke(page, 'is_admin_default_password'), true, 'the initial password was not taken again');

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
    // The page asks for the PC session once it opens; the path is read after the answer came.
    const asked = page.waitForResponse((r) => r.url().endsWith('/__harness/invoke') && (r.request().postData() ?? '').includes('"pc_get_current_user"'));
    await page.goto(`${store.url}/login`);
    await asked;
    await page.getByPlaceholder('用户名').waitFor();
    assert.equal(new URL(page.url()).pathname, '/login');
    assert.equal(await page.getByPlaceholder('用户名').inputValue(), 'admin');
    await shot(page, 'login-after-logout');
  });
});

test('a new start of the counter PC asks for the password unless automatic login was ticked', async (store) => {
  await withPage({ viewport: { width: 1280, height: 800 } }, async (first, { context }) => {
    // A new start of the window: a new page with the same local storage and none of the
    // window's own session storage.
    const restart = async (closing) => {
      await closing.close();
      const page = await context.newPage();
      await page.goto(`${store.url}/`);
      return page;
    };
    const ticked = async (page, cls) => page.locator(`.${cls} input`).isChecked();
    // Past the session check and somewhere other than the login page (the wizard included).
    const entered = async (page) => {
      await page.locator('.session-check').waitFor({ state: 'detached' });
      await page.waitForURL((u) => u.pathname !== '/' && u.pathname !== '/login');
    };

    await first.goto(`${store.url}/login`);
    await first.getByPlaceholder('用户名').waitFor();
    if (!(await ticked(first, 'login-remember'))) await first.locator('.login-remember').click();
    if (await ticked(first, 'login-auto')) await first.locator('.login-auto').click();
    await fillLogin(first, 'admin', 'brand-new-pw');
    await leftLogin(first);
    // A reload of the same window keeps its login.
    await first.reload();
    await entered(first);

    const second = await restart(first);
    await second.waitForURL((u) => u.pathname === '/login');
    assert.equal(await second.getByPlaceholder('用户名').inputValue(), 'admin', 'remember fills the name only');
    assert.equal(await second.getByPlaceholder('密码', { exact: true }).inputValue(), '');
    assert.equal(await invoke(second, 'pc_get_current_user'), null, 'the session of the last person is over');
    await shot(second, 'login-restart-without-auto');

    await second.locator('.login-auto').click();
    await fillLogin(second, 'admin', 'brand-new-pw');
    await leftLogin(second);
    const third = await restart(second);
    await entered(third);
    assert.equal((await invoke(third, 'pc_get_current_user')).username, 'admin');

    // Automatic login off again, for the tests that follow.
    await invoke(third, 'pc_logout');
    await third.evaluate(() => localStorage.removeItem('pc_auto_login'));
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

// One store for all three tests, run in this order: the later ones go on from the password the
// first one set, so a name filter would only break them and is not applied.
await runTests({
  // A fresh store, the store PC's window shim included.
  setup: () => startHarness({ shim: true, env: { HARLUN_ADMIN_INITIAL_PASSWORD: INITIAL } }),
  filter: '',
});
