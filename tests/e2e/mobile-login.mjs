// Browser tests of the phone login page and the settings tab for phones and tablets, over the
// LAN test road: the page served by the real LAN service (`pos-harness serve --lan`), and the
// desktop window of the same store for the tab.
//   node tests/e2e/mobile-login.mjs [name-filter]
import assert from 'node:assert/strict';
import { networkInterfaces } from 'node:os';
import { ADMIN, deviceLogin, hookScript, lanPostFrom, runTests, shot, startStore, test, toast, toastAfter, waitPath, withPage } from './lib.mjs';

const PHONE = { width: 390, height: 844 };
const PASSWORD = 'Passw0rd!';

/** A staff account that may log in on a phone. */
async function account(store, username, roleId = 'role-technician') {
  await store.call('update_mobile_config', { accessEnabled: true });
  return store.call('admin_create_user_account', { username, password: PASSWORD, accountType: 'employee', roleId });
}

/** GET /api/auth/me with a token: the status. */
const meStatus = async (store, token) => (await fetch(`${store.lanUrl}/api/auth/me`, { headers: { Authorization: `Bearer ${token}` } })).status;

const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

const serverField = (page) => page.getByPlaceholder('PC端服务地址，如 192.168.1.10:5000');
const userField = (page) => page.getByPlaceholder('用户名');
const passwordField = (page) => page.getByPlaceholder('密码', { exact: true });

async function fillLogin(page, { server, username, password }) {
  if (server !== undefined) await serverField(page).fill(server);
  await userField(page).fill(username);
  await passwordField(page).fill(password);
}

test('a login from the form: unreachable address, wrong password, remembered choices, resume by token', async (store) => {
  await account(store, 'amy');
  await withPage({ viewport: PHONE }, async (page, { pageErrors }) => {
    await page.goto(`${store.lanUrl}/m/login`);
    await page.getByText('员工移动端登录').waitFor();
    // Served from a loopback host with nothing stored, the page's own origin is the address.
    assert.equal(await serverField(page).inputValue(), store.lanUrl);
    await shot(page, 'mobile-login-form');

    // The example address with a trailing "/" is shown and stored cleaned.
    await serverField(page).fill('192.168.1.10:5000/');
    await userField(page).click();
    assert.equal(await serverField(page).inputValue(), 'http://192.168.1.10:5000');
    assert.equal(await stored(page, 'mobile_server_url'), 'http://192.168.1.10:5000');

    // A closed port: the request itself fails.
    await fillLogin(page, { server: '127.0.0.1:1', username: 'amy', password: PASSWORD });
    await page.locator('.mobile-login-submit').click();
    await toast(page, '无法连接PC端服务，请确认电脑端已启动，手机和电脑在同一网络');

    // Ticking 自动登录 ticks 记住账号密码; unticking 记住账号密码 unticks both.
    const remember = page.locator('.mobile-login-remember input');
    const auto = page.locator('.mobile-login-auto input');
    await page.locator('.mobile-login-auto').click();
    assert.deepEqual([await remember.isChecked(), await auto.isChecked()], [true, true]);
    await page.locator('.mobile-login-remember').click();
    assert.deepEqual([await remember.isChecked(), await auto.isChecked()], [false, false]);
    await page.locator('.mobile-login-auto').click();

    // A refusal stores no token, but the address all the same.
    await fillLogin(page, { server: store.lanUrl, username: 'amy', password: 'wrong-one' });
    await page.locator('.mobile-login-submit').click();
    await toast(page, '用户名或密码错误');
    assert.equal(await stored(page, 'mobile_auth_token'), null);
    assert.equal(await stored(page, 'mobile_server_url'), store.lanUrl);

    await passwordField(page).fill(PASSWORD);
    await passwordField(page).press('Enter');
    await waitPath(page, '/m/dashboard');
    const token = await stored(page, 'mobile_auth_token');
    assert.equal(await meStatus(store, token), 200);
    assert.equal(await stored(page, 'mobile_saved_username'), 'amy');
    assert.equal(await stored(page, 'mobile_auto_login'), 'true');
    const row = store.sql('SELECT device_name, device_type FROM connected_devices WHERE status = ?1;', 'active');
    assert.equal(row, '手机 · amy|phone', 'named by its kind and its account');
    // The device key the login answered is kept for the name; the store holds only its hash.
    const keys = JSON.parse((await stored(page, 'mobile_device_keys')) ?? '{}');
    assert.match(keys.amy ?? '', /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    assert.equal(store.sql("SELECT COUNT(*) FROM device_keys k JOIN user_accounts u ON u.id = k.user_account_id WHERE u.username = 'amy';"), '1');
    assert.equal(store.sql('SELECT COUNT(*) FROM device_keys WHERE key_hash = ?1;', keys.amy), '0');

    // The stored token resumes the session: the form is never shown.
    await page.goto(`${store.lanUrl}/m/login`);
    await waitPath(page, '/m/dashboard');

    // Once the session has ended the form comes back with the remembered name and no password.
    await store.call('disconnect_device', { deviceId: store.sql('SELECT id FROM connected_devices WHERE status = ?1;', 'active') });
    await page.goto(`${store.lanUrl}/m/login`);
    await page.locator('.mobile-login-submit').waitFor();
    assert.equal(await userField(page).inputValue(), 'amy');
    assert.equal(await passwordField(page).inputValue(), '');
    assert.deepEqual([await remember.isChecked(), await auto.isChecked()], [true, true]);

    // A login with remember unticked forgets both choices.
    await page.locator('.mobile-login-remember').click();
    await passwordField(page).fill(PASSWORD);
    await page.locator('.mobile-login-submit').click();
    await waitPath(page, '/m/dashboard');
    assert.equal(await stored(page, 'mobile_saved_username'), null);
    assert.equal(await stored(page, 'mobile_auto_login'), null);
    assert.deepEqual(pageErrors, []);
  });
});

test('a login the service paces counts its wait down on the button and is sent again by itself, on a phone and on a tablet', async (store) => {
  for (const [username, viewport] of [['pace-phone', PHONE], ['pace-tablet', { width: 1024, height: 768 }]]) {
    await account(store, username);
    // Ten wrong passwords from another device put the name under the pace.
    const guess = { username, password: 'wrong' };
    for (let i = 0; i < 10; i++) assert.equal((await lanPostFrom(store, '127.0.0.2', '/api/auth/login', guess)).status, 401);
    await withPage({ viewport }, async (page, { pageErrors }) => {
      const asks = [];
      page.on('response', (r) => {
        if (new URL(r.url()).pathname === '/api/auth/login') asks.push(r.status());
      });
      await page.goto(`${store.lanUrl}/m/login`);
      await fillLogin(page, { server: store.lanUrl, username, password: PASSWORD });
      // What the button says and whether it takes a tap, each time it changes.
      await page.evaluate(() => {
        const seen = [];
        window.loginButtonSeen = seen;
        const note = () => {
          const b = document.querySelector('.mobile-login-submit');
          const now = b ? `${b.textContent}${b.disabled ? ' (disabled)' : ''}` : '';
          if (b && seen.at(-1) !== now) seen.push(now);
        };
        new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
        note();
      });
      // A third device takes the name's next check just before the tap's login reaches the
      // service: held at the route, so the pace's gap cannot run out while the page is slow.
      let third;
      await page.route('**/api/auth/login', async (route) => {
        third ??= lanPostFrom(store, '127.0.0.3', '/api/auth/login', guess);
        await third;
        await route.continue();
      });
      await page.locator('.mobile-login-submit').click();
      await waitPath(page, '/m/dashboard');
      assert.equal((await third).status, 401);
      // One refusal, never shown as such: the button counted the wait down, took no tap
      // meanwhile, and the page sent the login again by itself.
      assert.deepEqual(asks, [429, 200]);
      const seen = (await page.evaluate(() => window.loginButtonSeen)).filter((t) => t.startsWith('请稍候'));
      assert.ok(seen.length >= 1, JSON.stringify(seen));
      const first = Number(/^请稍候 (\d) 秒后重试/.exec(seen[0])?.[1]);
      assert.ok(first >= 1 && first <= 3, seen[0]);
      assert.deepEqual(seen, Array.from({ length: first }, (_, i) => `请稍候 ${first - i} 秒后重试 (disabled)`));
      assert.equal(await page.locator('.ant-message-notice', { hasText: '请求过于频繁' }).count(), 0);
      assert.deepEqual(pageErrors, []);
    });
  }
});

test('a phone whose session a login on a tablet ended says so; the tablet registers as 平板', async (store) => {
  const id = await account(store, 'cyd');
  await withPage({ viewport: PHONE }, async (page, { pageErrors }) => {
    await page.goto(`${store.lanUrl}/m/login`);
    await fillLogin(page, { server: store.lanUrl, username: 'cyd', password: PASSWORD });
    await page.locator('.mobile-login-submit').click();
    await waitPath(page, '/m/dashboard');
    const phoneToken = await stored(page, 'mobile_auth_token');

    // The same account on a tablet: the phone's session ends.
    await withPage({ viewport: { width: 1024, height: 768 } }, async (tablet) => {
      await tablet.goto(`${store.lanUrl}/m/login`);
      await fillLogin(tablet, { server: store.lanUrl, username: 'cyd', password: PASSWORD });
      await tablet.locator('.mobile-login-submit').click();
      await waitPath(tablet, '/m/dashboard');
    });
    assert.equal(await meStatus(store, phoneToken), 401);
    assert.equal(store.sql('SELECT device_name, device_type FROM connected_devices WHERE status = ?1 AND user_account_id = ?2;', 'active', id), '平板 · cyd|tablet');

    // The phone's next start lands on the login page with the reason.
    await page.goto(`${store.lanUrl}/m/login`);
    await page.locator('.mobile-login-notice').getByText('账号已在其他设备登录').waitFor();
    await shot(page, 'mobile-login-ended-elsewhere');
    assert.deepEqual(pageErrors, []);
  });
});

test('an account that must change its password changes it before it enters', async (store) => {
  const id = await account(store, 'bea');
  await store.call('admin_reset_password', { id, newPassword: 'Reset0ne!' });
  await withPage({ viewport: PHONE }, async (page) => {
    await page.goto(`${store.lanUrl}/m/login`);
    await fillLogin(page, { username: 'bea', password: 'Reset0ne!' });
    await page.locator('.mobile-login-submit').click();
    const dialog = page.locator('.login-change-dialog');
    await dialog.getByText('首次登录 — 请修改管理员密码').waitFor();
    assert.equal(await stored(page, 'mobile_auth_token'), null, 'no token before the change');
    await shot(page, 'mobile-login-change');

    await dialog.getByLabel('新密码', { exact: true }).fill('NewPass1!');
    await dialog.getByLabel('确认新密码').fill('NewPass2!');
    await dialog.getByRole('button', { name: '保存并登录' }).click();
    await dialog.getByText('两次输入的密码不一致').waitFor();
    assert.equal(new URL(page.url()).pathname, '/m/login');

    await dialog.getByLabel('确认新密码').fill('NewPass1!');
    await dialog.getByRole('button', { name: '保存并登录' }).click();
    await waitPath(page, '/m/dashboard');
    const token = await stored(page, 'mobile_auth_token');
    assert.equal(await meStatus(store, token), 200);
    assert.equal(store.sql('SELECT must_change_password FROM user_accounts WHERE id = ?1;', id), '0');
    // The new password is the one that logs in now.
    const again = await fetch(`${store.lanUrl}/api/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ username: 'bea', password: 'NewPass1!' }),
    });
    assert.equal(again.status, 200);
  });
});

test('a signature request posted from this machine opens the sheet on the phone', async (store) => {
  await withPage({ viewport: PHONE }, async (page) => {
    const { user } = await deviceLogin(store, { username: 'cat', roleId: 'role-technician', page });
    const connected = page.waitForEvent('console', (m) => m.text().includes('[Signaling] Connected'));
    await page.goto(`${store.lanUrl}/m/dashboard`);
    await connected;
    // The service registers the socket as its handshake ends, about when the page hears of it.
    let answer;
    for (let i = 0; i < 50; i++) {
      const r = await fetch(`${store.lanUrl}/api/signature/request`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ order_id: 'ord-1', order_no: 'NO-0001', customer_name: '林小姐', amount: 268, user_account_id: user.id }),
      });
      answer = await r.json();
      if (answer.success) break;
    }
    assert.equal(answer.success, true, JSON.stringify(answer));
    const sheet = page.locator('.signature-request-sheet');
    await sheet.getByText('签字请求').waitFor();
    await sheet.getByText('林小姐').waitFor();
    await shot(page, 'mobile-signature-request');
  });
});

test('the mobile access tab lists the devices, counts those online and disconnects one', async (store) => {
  const { token } = await deviceLogin(store, { username: 'dan', roleId: 'role-technician', device: { device_name: '手机', device_type: 'phone' } });
  const second = await deviceLogin(store, { username: 'eve', roleId: 'role-technician' });
  const clerk = await store.call('create_employee', { data: { name: '前台小王', status: 'active', position: '前台' } });
  await deviceLogin(store, { username: 'xiaowang', roleId: 'role-receptionist', employeeId: clerk.id, device: { device_name: '平板', device_type: 'tablet' } });
  await store.call('disconnect_device', { deviceId: store.sql('SELECT id FROM connected_devices WHERE auth_token IS NOT NULL AND user_account_id = (SELECT id FROM user_accounts WHERE username = ?1);', 'eve') });
  assert.equal(await meStatus(store, second.token), 401);
  await withPage({ init: [hookScript, { user: ADMIN }] }, async (page, { pageErrors }) => {
    await page.goto(`${store.url}/settings`);
    await page.getByRole('tab', { name: '移动端管理' }).click();
    const card = page.locator('.connected-devices');
    await card.waitFor();
    const active = Number(store.sql('SELECT COUNT(*) FROM connected_devices WHERE status = ?1;', 'active'));
    await card.locator('.online-count', { hasText: `${active} 在线` }).waitFor();
    const dan = card.locator('tr', { hasText: 'dan' });
    await dan.getByText('在线').waitFor();
    await dan.getByText('手机', { exact: true }).first().waitFor();
    // Each device is named by its kind and its account, the employee's name where it has one.
    await dan.getByText('手机 · dan', { exact: true }).waitFor();
    const pad = card.locator('tr', { hasText: '前台小王' });
    await pad.getByText('平板 · 前台小王', { exact: true }).waitFor();
    await pad.getByText('平板', { exact: true }).waitFor();
    const eve = card.locator('tr', { hasText: 'eve' });
    await eve.getByText('已断开').waitFor();
    assert.equal(await eve.locator('.device-disconnect').count(), 0);
    // The address phones open: each of this PC's network addresses with the service's port,
    // written out and as a QR code.
    const lan = Object.values(networkInterfaces())
      .flat()
      .filter((a) => a.family === 'IPv4' && !a.internal && !a.address.startsWith('169.254.'))
      .map((a) => `http://${a.address}:5000/m`);
    const addressCard = page.locator('.mobile-access-address');
    await addressCard.waitFor();
    if (lan.length > 0) {
      assert.deepEqual(await addressCard.locator('.mobile-access-url-text').allInnerTexts(), [...new Set(lan)]);
      assert.equal(await addressCard.locator('.mobile-access-port').innerText(), '5000');
      assert.equal(await addressCard.locator('.ant-qrcode canvas').count(), new Set(lan).size);
    } else {
      await addressCard.getByText('未检测到本机的局域网地址，请检查网络连接').waitFor();
    }
    await shot(page, 'settings-mobile-access');

    await toastAfter(page, '设备已断开', () => dan.locator('.device-disconnect').click());
    await dan.getByText('已断开').waitFor();
    await card.locator('.online-count', { hasText: `${active - 1} 在线` }).waitFor();
    assert.equal(await meStatus(store, token), 401);

    // The switch off hides the device card and stores the choice with the theme.
    await page.locator('.mobile-access-switch').click();
    await toast(page, '移动端设置已保存');
    await card.waitFor({ state: 'detached' });
    const config = await store.call('get_module_config');
    assert.equal(config.mobile_access_enabled, false);
    assert.equal(config.mobile_theme, 'rose-gold');
    assert.deepEqual(pageErrors, []);
  });
  await store.call('update_mobile_config', { accessEnabled: true });
});

test('the mobile access tab needs settings.mobile_access', async (store) => {
  await withPage({ init: [hookScript, { user: { ...ADMIN, accountType: 'employee', role: 'technician', permissionKeys: ['settings.access'] } }] }, async (page) => {
    await page.goto(`${store.url}/settings`);
    await page.locator('[data-tab-key="mobileAccess"]').click();
    await page.locator('.no-permission:visible', { hasText: '无权限访问' }).waitFor();
    assert.equal(await page.locator('.mobile-access-tab').count(), 0);
  });
});

runTests({ setup: () => startStore({ lan: true }) });
