// Browser tests of the phone attendance page over the LAN test road: `pos-harness serve --lan`,
// a device login handed to the page as the shell stores it, Chromium at a phone viewport.
//   node tests/e2e/staff-phone.mjs [name-filter]
// Prints "N passed, M failed" last.
import assert from 'node:assert/strict';
import { answerConfirm, deviceLogin, localDay, runTests, shot, startStore, test, toast, withPage } from './lib.mjs';

const PHONE = { width: 390, height: 844 };
const now = new Date();
const TODAY = localDay();

async function withPhone(fn) {
  const store = await startStore({ shim: false, lan: true });
  try {
    store.sql(
      "INSERT INTO employees (id, name, phone, role, status, created_at, updated_at) VALUES ('e-li', '李娜', '13900000001', 'technician', 'active', '2024-01-01', '2024-01-01'), ('e-wang', '王芳', '13900000002', 'technician', 'active', '2024-01-01', '2024-01-01');",
    );
    await withPage({ viewport: PHONE }, async (page, { pageErrors }) => {
      const bridgeCalls = [];
      page.on('request', (r) => {
        if (r.url().endsWith('/api/bridge')) bridgeCalls.push(JSON.parse(r.postData() ?? '{}').command);
      });
      await fn(page, { store, pageErrors, bridgeCalls });
    });
  } finally {
    await store.stop();
  }
}

/**
 * A guest session whose account may use the phone pages: the seeded guest role lacks
 * mobile.access, so the store grants the public account that key alone first.
 */
async function guestToken(store) {
  await store.call('update_mobile_config', { accessEnabled: true });
  const guest = () => fetch(`${store.lanUrl}/api/auth/guest`, { method: 'POST' }).then((r) => r.json());
  await guest(); // creates the public account
  await store.call('admin_set_account_permissions', { accountId: 'ua-public', permissionKeys: ['mobile.access'], dataScopes: {} });
  const { token } = await guest();
  assert.ok(token);
  return token;
}

test('a technician checks in over a system absence mark, checks out and steps back a year', async () => {
  await withPhone(async (page, { store, pageErrors }) => {
    await deviceLogin(store, { username: 'li', roleId: 'role-technician', page });
    store.sql("UPDATE user_accounts SET employee_id = 'e-li' WHERE username = 'li';");
    // The store marks today's absentees before the technician arrives.
    assert.equal(await store.call('auto_mark_absent'), 2);

    await page.goto(`${store.lanUrl}/m/attendance`);
    await page.locator('.attendance-main', { hasText: '未签到' }).waitFor();
    const todayCard = page.locator(`.attendance-record[data-date="${TODAY}"]`);
    assert.match(await todayCard.innerText(), /今天[\s\S]*缺勤[\s\S]*-[\s\S]*-[\s\S]*系统自动标记/);
    await shot(page, 'phone-attendance-absent');

    await page.locator('.attendance-check-in').click();
    await toast(page, '签到成功');
    await page.locator('.attendance-main', { hasText: /^已签到 · \d\d:\d\d$/ }).waitFor();
    await page.locator('.attendance-check-out').click();
    await toast(page, '签退成功');
    await page.locator('.attendance-main', { hasText: /^已完成 · \d\d:\d\d - \d\d:\d\d$/ }).waitFor();
    await page.locator('.attendance-done', { hasText: '今日已完成' }).waitFor();
    await shot(page, 'phone-attendance-done');
    // One row for the day: the check-in took the absence mark over.
    assert.equal(store.sql("SELECT COUNT(*) FROM attendance WHERE employee_id = 'e-li';"), '1');
    assert.equal(store.sql("SELECT COUNT(*) FROM attendance WHERE employee_id = 'e-li' AND check_in_time IS NOT NULL AND check_out_time IS NOT NULL;"), '1');

    // Back across the year end: January needs one step, every later month one more.
    const month = now.getMonth() + 1;
    for (let i = 0; i < month; i++) await page.locator('.attendance-prev').click();
    await page.locator('.attendance-month', { hasText: `${now.getFullYear() - 1}年12月 考勤记录` }).waitFor();
    await page.getByText('本月暂无考勤记录').waitFor();
    await page.locator('.attendance-next').click();
    await page.locator('.attendance-month', { hasText: `${now.getFullYear()}年1月 考勤记录` }).waitFor();
    assert.deepEqual(pageErrors, []);
  });
});

test('another employee\'s attendance is refused to an account without the attendance key', async () => {
  await withPhone(async (page, { store }) => {
    await deviceLogin(store, { username: 'li', keys: [], page });
    store.sql("UPDATE user_accounts SET employee_id = 'e-li' WHERE username = 'li';");
    await page.goto(`${store.lanUrl}/m/attendance`);
    await page.locator('.attendance-main', { hasText: '未签到' }).waitFor();
    const answer = await page.evaluate(async () => {
      const r = await fetch('/api/bridge', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${localStorage.getItem('mobile_auth_token')}` },
        body: JSON.stringify({ command: 'check_in', args: { employee_id: 'e-wang' } }),
      });
      return { status: r.status, body: await r.json() };
    });
    assert.equal(answer.status, 403);
    assert.equal(answer.body.error, '没有权限访问该员工数据');
    assert.equal(store.sql('SELECT COUNT(*) FROM attendance;'), '0');
  });
});

test('a guest sees only the notice and calls no command', async () => {
  await withPhone(async (page, { store, bridgeCalls, pageErrors }) => {
    const token = await guestToken(store);
    await page.addInitScript((t) => localStorage.setItem('mobile_auth_token', t), token);
    await page.goto(`${store.lanUrl}/m/attendance`);
    await page.getByText('请使用员工账号登录后使用考勤签到功能').waitFor();
    await page.getByRole('button', { name: /去\s*登\s*录/ }).waitFor();
    assert.equal(await page.locator('.attendance-check-in').count(), 0);
    assert.deepEqual(bridgeCalls, []);
    await shot(page, 'phone-attendance-guest');
    assert.deepEqual(pageErrors, []);
  });
});

test('the profile: commission figures and lines, both sub-views and today\'s attendance', async () => {
  await withPhone(async (page, { store, pageErrors }) => {
    const at = `${TODAY} 10:00:00`;
    store.sql(
      `INSERT INTO orders (id, order_no, total_amount, discount_amount, final_amount, status, created_at) VALUES ('o1', 'NO-1', 298, 0, 298, 'completed', ?1);
       INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, subtotal, technician_id, commission_rate, commission_amount, created_at)
       VALUES ('o1-l', 'o1', 'service', 'svc', '面部护理', 298, 1, 298, 'e-li', 0.125, 37.25, ?1);`,
      at,
    );
    await deviceLogin(store, { username: 'li', roleId: 'role-technician', page });
    store.sql("UPDATE user_accounts SET employee_id = 'e-li' WHERE username = 'li';");
    await page.goto(`${store.lanUrl}/m/profile`);
    await page.locator('.profile-role', { hasText: '美容师' }).waitFor();
    const commission = page.getByRole('button', { name: '我的提成' });
    await commission.locator('.profile-entry-second', { hasText: '今日 ¥37.25 · 本月 ¥37.25' }).waitFor();
    await page.getByRole('button', { name: '服务记录' }).locator('.profile-entry-second', { hasText: '1 条服务流水' }).waitFor();
    assert.equal(await page.locator('.profile-password').count(), 0, 'no password card without settings.access');
    await shot(page, 'phone-profile');

    await page.locator('.profile-check-in').click();
    await toast(page, '签到成功');
    await page.locator('.profile-check-out').waitFor();
    assert.match(await page.locator('.profile-check-in-time').innerText(), /^\d\d:\d\d$/);

    await commission.click();
    await page.locator('.profile-commission .profile-line').waitFor();
    assert.equal(await page.locator('.profile-figure[data-figure="累计"]').innerText(), '¥37.25\n累计');
    assert.match(await page.locator('.profile-commission .profile-line').innerText(), /面部护理\nNO-1 · ¥298\.0 · 12\.5% · completed · \d\d-\d\d 10:00\n\+¥37\.3/);
    await shot(page, 'phone-profile-commission');
    await page.getByRole('button', { name: '返回我的' }).click();
    await page.getByRole('button', { name: '服务记录' }).click();
    assert.match(await page.locator('.profile-services .profile-line').innerText(), /面部护理\s+\d\d-\d\d 10:00\nNO-1 · 成交 ¥298\.0 · 状态 completed/);
    assert.deepEqual(pageErrors, []);
  });
});

test('the profile\'s password change refuses on the device, changes through the route, and logs out', async () => {
  await withPhone(async (page, { store, pageErrors }) => {
    await deviceLogin(store, { username: 'desk', keys: ['settings.access'], page });
    const sent = [];
    page.on('request', (r) => r.url().endsWith('/api/auth/change-password') && sent.push(r.postData()));
    await page.goto(`${store.lanUrl}/m/profile`);
    await page.locator('.profile-password').click();
    const fill = async (o, n, c) => {
      await page.locator('.password-old input').fill(o);
      await page.locator('.password-new input').fill(n);
      await page.locator('.password-confirm input').fill(c);
      // A click while the last answer is still being shown lands on a loading button, which ignores it.
      await page.locator('.ant-btn-loading').waitFor({ state: 'detached' });
      await page.getByRole('button', { name: /确\s*认\s*修\s*改/ }).click();
    };
    await fill('Passw0rd!', '', 'abcdef');
    await toast(page, '请填写所有字段');
    await fill('Passw0rd!', 'abcde', 'abcde');
    await toast(page, '新密码至少6位');
    await fill('Passw0rd!', 'abcdef', 'abcdeg');
    await toast(page, '两次输入的新密码不一致');
    assert.deepEqual(sent, [], 'nothing is sent for a refusal on the device');

    await fill('wrong-old', 'N3wPass!', 'N3wPass!');
    await page.locator('.ant-message-notice-error').waitFor();
    assert.equal(await page.locator('.password-new input').inputValue(), 'N3wPass!', 'the dialog keeps its fields');
    await fill('Passw0rd!', 'N3wPass!', 'N3wPass!');
    await toast(page, '密码修改成功');
    assert.equal(sent.length, 2);
    const relogin = await fetch(`${store.lanUrl}/api/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ username: 'desk', password: 'N3wPass!' }),
    });
    assert.equal(relogin.status, 200);

    await page.evaluate(() => localStorage.setItem('mobile_server_url', 'http://127.0.0.1:1'));
    await page.locator('.profile-logout').click();
    await answerConfirm(page, '确认退出', '退出');
    await page.waitForURL((u) => u.pathname === '/m/login');
    assert.deepEqual(await page.evaluate(() => [localStorage.getItem('mobile_server_url'), localStorage.getItem('mobile_auth_token')]), [null, null]);
    assert.deepEqual(pageErrors, []);
  });
});

test('a guest\'s profile shows only its notice and calls no command', async () => {
  await withPhone(async (page, { store, bridgeCalls, pageErrors }) => {
    const token = await guestToken(store);
    await page.addInitScript((t) => localStorage.setItem('mobile_auth_token', t), token);
    await page.goto(`${store.lanUrl}/m/profile`);
    await page.locator('.profile-guest-notice').waitFor();
    assert.equal(await page.locator('.profile-role').innerText(), '公共账号');
    assert.equal(await page.locator('.profile-entry').count(), 0);
    assert.equal(await page.locator('.profile-attendance').count(), 0);
    await page.locator('.profile-logout').waitFor();
    assert.deepEqual(bridgeCalls, []);
    assert.deepEqual(pageErrors, []);
  });
});

await runTests();
