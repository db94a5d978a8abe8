// Browser tests of a new store's first day on the desktop: the first login from the forced
// password change through the first-run wizard to the dashboard, the header's search, profile
// and bell, and the labels (never the stored keys) on the cashier, customer and reports pages.
// Debian's Chromium driven by playwright-core against `pos-harness serve` with the host shim, a
// fresh store per test.
//   node tests/e2e/first-day.mjs [name-filter]
// Prints "N passed, M failed" last; screenshots go to test-artifacts/e2e/.
import assert from 'node:assert/strict';
import { ADMIN, button, hookScript, keysShown, optionsOf, runTests, shot, startStore, test, toast, toastAfter, waitPath, withPage } from './lib.mjs';

const INITIAL = 'first-day-initial-1';
// Every stored key a page could leak: member levels, roles, payment methods, a seeded category.
const KEYS = ['normal', 'silver', 'gold', 'platinum', 'diamond', 'admin', 'manager', 'technician', 'receptionist', 'trainee', 'cash', 'wechat', 'alipay', 'card', 'skincare'];

/**
 * fn(page, { store, pageErrors }) on a fresh store; opts.user starts the shell as that user (no PC
 * session), opts.autoLogin as a window that takes up the PC session at start.
 */
async function withStore(opts, fn) {
  const store = await startStore({ env: { HARLUN_ADMIN_INITIAL_PASSWORD: INITIAL } });
  try {
    if (opts.prepare) await opts.prepare(store);
    const init = opts.user || opts.autoLogin ? [hookScript, { user: opts.user, autoLogin: opts.autoLogin }] : undefined;
    await withPage({ init }, (page, { pageErrors }) => fn(page, { store, pageErrors }));
  } finally {
    await store.stop();
  }
}

/** The store's administrator logged in on the PC with a changed password and the wizard done. */
async function ownerSession(store, password) {
  await store.call('pc_login', { username: 'admin', password: INITIAL });
  await store.call('pc_change_password', { oldPassword: INITIAL, newPassword: password });
  await store.call('complete_onboarding');
}

async function fillLogin(page, username, password) {
  await page.getByPlaceholder('用户名').fill(username);
  await page.getByPlaceholder('密码', { exact: true }).fill(password);
  await page.locator('.login-form button[type="submit"]').click();
}

// ---------------------------------------------------------------- the first day

test('first login: the forced change leads straight into the wizard, which ends on the dashboard', async () => {
  await withStore({}, async (page, { store, pageErrors }) => {
    const paths = [];
    page.on('framenavigated', (f) => f === page.mainFrame() && paths.push(new URL(f.url()).pathname));
    await page.goto(`${store.url}/login`);
    await fillLogin(page, 'admin', INITIAL);
    const dialog = page.locator('.login-change-dialog');
    await dialog.getByPlaceholder('请输入新密码（至少6位）').fill('owner-pw-2026');
    await dialog.getByPlaceholder('请再次输入新密码').fill('owner-pw-2026');
    await dialog.locator('button[type="submit"]').click();

    // No restart and no second login: the wizard opens at once.
    await waitPath(page, '/onboarding');
    await page.getByRole('button', { name: '开始设置' }).click();
    await page.getByPlaceholder('请输入门店名称').fill('  初见美学  ');
    await page.getByRole('button', { name: '下一步' }).click();
    await button(page, '跳过').click();
    await shot(page, 'first-day-wizard-done');
    await page.getByRole('button', { name: '进入系统' }).click();

    await waitPath(page, '/dashboard');
    await page.locator('.sidebar-store-name', { hasText: '初见美学' }).waitFor();
    assert.match(await page.locator('.header-greeting').innerText(), /，/);
    await shot(page, 'first-day-dashboard');
    assert.equal(store.sql("SELECT value FROM settings WHERE key = 'onboarding_completed';"), 'true');
    assert.equal(store.sql("SELECT value FROM settings WHERE key = 'store_name';"), '初见美学');
    assert.equal((await store.call('pc_get_current_user')).username, 'admin', 'the session of the first login goes on');
    // The root only passes the request on to the desktop guard.
    const visited = paths.filter((p) => p !== '/').filter((p, i, all) => p !== all[i - 1]);
    assert.deepEqual(visited, ['/login', '/onboarding', '/dashboard'], 'from the login to the wizard and on, never back to the login');
    assert.deepEqual(pageErrors, []);
  });
});

test('every login asks for the wizard again while it is unfinished; a finished one goes to the dashboard', async () => {
  await withStore({}, async (page, { store }) => {
    await store.call('pc_login', { username: 'admin', password: INITIAL });
    await store.call('pc_change_password', { oldPassword: INITIAL, newPassword: 'owner-pw-2026' });
    await store.call('pc_logout');
    // The page was opened while the store was finished; the wizard is reset before the login.
    await store.call('complete_onboarding');
    await page.goto(`${store.url}/login`);
    await page.getByPlaceholder('用户名').waitFor();
    store.sql("UPDATE settings SET value = 'false' WHERE key = 'onboarding_completed';");
    await toastAfter(page, '登录成功', () => fillLogin(page, 'admin', 'owner-pw-2026'));
    await waitPath(page, '/onboarding');

    await store.call('complete_onboarding');
    await store.call('pc_logout');
    await page.goto(`${store.url}/login`);
    await toastAfter(page, '登录成功', () => fillLogin(page, 'admin', 'owner-pw-2026'));
    await waitPath(page, '/dashboard');
  });
});

// ---------------------------------------------------------------- the header

test('the header search opens the customer list with the term', async () => {
  const prepare = async (store) => {
    await store.call('create_customer', { data: { name: '林小姐', phone: '13800001111' } });
    await store.call('create_customer', { data: { name: '周先生', phone: '13900002222' } });
  };
  await withStore({ user: ADMIN, prepare }, async (page, { store }) => {
    await page.goto(`${store.url}/dashboard`);
    await page.locator('.header-search').click();
    const field = page.getByPlaceholder('搜索客户、订单...');
    // Enter on an empty field goes nowhere.
    await field.press('Enter');
    assert.equal(new URL(page.url()).pathname, '/dashboard');
    await field.fill(' 林 ');
    await field.press('Enter');
    await waitPath(page, '/customer');
    assert.equal(new URL(page.url()).searchParams.get('search'), '林');
    await page.locator('.customer-card', { hasText: '林小姐' }).waitFor();
    assert.deepEqual(await page.locator('.customer-card .customer-name').allInnerTexts(), ['林小姐']);
    assert.equal(await page.locator('.customer-page input[placeholder*="搜索"]').first().inputValue(), '林');
    await shot(page, 'first-day-header-search');

    // A second search from the list itself follows the new term.
    await page.locator('.header-search').click();
    await page.getByPlaceholder('搜索客户、订单...').fill('1390000');
    await page.getByPlaceholder('搜索客户、订单...').press('Enter');
    await page.waitForFunction(() => new URL(location.href).searchParams.get('search') === '1390000');
    await page.locator('.customer-card', { hasText: '周先生' }).waitFor();
    assert.deepEqual(await page.locator('.customer-card .customer-name').allInnerTexts(), ['周先生']);
  });
});

test('个人信息 shows the account and changes its own password', async () => {
  await withStore({ prepare: (store) => ownerSession(store, 'owner-pw-2026'), autoLogin: true }, async (page, { store }) => {
    await page.goto(`${store.url}/dashboard`);
    await page.locator('.header-avatar').click();
    await page.getByRole('menuitem', { name: '个人信息' }).click();
    const dialog = page.locator('.profile-dialog');
    const account = (await dialog.locator('.profile-account').innerText()).replace(/\s+/g, ' ');
    for (const t of ['用户名 admin', '账号类型 管理员账号', '岗位权限 管理员']) assert.ok(account.includes(t), `${t} in ${account}`);
    await shot(page, 'first-day-profile');

    const fill = async (old, next, again) => {
      await dialog.getByPlaceholder('请输入当前密码').fill(old);
      await dialog.getByPlaceholder('请输入新密码（至少6位）').fill(next);
      await dialog.getByPlaceholder('请再次输入新密码').fill(again);
      await button(dialog, '修改密码').click();
    };
    await fill('owner-pw-2026', 'next-pw-2026', 'next-pw-2027');
    await dialog.getByText('两次输入的密码不一致').waitFor();
    await toastAfter(page, '修改密码失败: 原密码错误', () => fill('wrong-pw', 'next-pw-2026', 'next-pw-2026'));
    assert.equal((await store.call('pc_login', { username: 'admin', password: 'owner-pw-2026' })).success, true, 'nothing changed yet');

    await toastAfter(page, '密码修改成功', () => fill('owner-pw-2026', 'next-pw-2026', 'next-pw-2026'));
    await dialog.waitFor({ state: 'hidden' });
    assert.equal((await store.call('pc_login', { username: 'admin', password: 'owner-pw-2026' })).success, false);
    assert.equal((await store.call('pc_login', { username: 'admin', password: 'next-pw-2026' })).success, true);
  });
});

test('the bell lists the notifications, 暂无通知 when there are none, and marks them read', async () => {
  await withStore({ user: ADMIN }, async (page, { store }) => {
    await page.goto(`${store.url}/dashboard`);
    await page.locator('.header-bell').click();
    const panel = page.locator('.notification-panel');
    await panel.getByText('暂无通知').waitFor();
    assert.ok((await panel.boundingBox()).height > 40, 'the panel has a height');
    await shot(page, 'first-day-bell-empty');
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'hidden' });

    await store.call('create_notification', { title: '林小姐明天生日', message: '记得送上祝福', type: 'birthday' });
    await store.call('create_notification', { title: '玫瑰面霜库存不足', message: '仅剩 2 件' });
    await page.locator('.header-bell').click();
    await panel.locator('.notification-item').nth(1).waitFor();
    const items = await panel.locator('.notification-item').allInnerTexts();
    assert.equal(items.length, 2);
    assert.ok(items.some((t) => t.includes('林小姐明天生日') && t.includes('记得送上祝福')), items.join(' | '));
    assert.equal(await page.locator('.header-bell .ant-badge-count').innerText(), '2');
    await shot(page, 'first-day-bell');

    await panel.locator('.notification-item', { hasText: '玫瑰面霜库存不足' }).click();
    await page.waitForFunction(() => document.querySelector('.header-bell .ant-badge-count')?.textContent === '1');
    await page.waitForFunction(() => document.querySelectorAll('.notification-unread').length === 1);
    assert.equal(store.sql("SELECT is_read FROM notifications WHERE title = '玫瑰面霜库存不足';"), '1');
    await button(panel, '全部已读').click();
    await page.locator('.header-bell .ant-badge-count').waitFor({ state: 'detached' });
    assert.equal(store.sql('SELECT COUNT(*) FROM notifications WHERE is_read = 0;'), '0');
  });
});

// ---------------------------------------------------------------- labels, not keys

/** A technician, a gold member with a cash order, a service and a product of the seeded category skincare. */
async function labelStore(store) {
  await store.call('create_product', { data: { name: '补水护理', category: '面部护理', type: 'service', price: 199, duration: 60 } });
  await store.call('create_product', { data: { name: '玫瑰面霜', category: 'skincare', type: 'product', price: 88, stock_quantity: 5 } });
  await store.call('create_employee', { data: { name: '陈静', role: 'technician' } });
  const c = await store.call('create_customer', { data: { name: '林小姐', phone: '13800001111', gender: 'female', member_level: 'gold' } });
  const at = store.sql("SELECT strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime');");
  store.sql(
    "INSERT INTO orders (id, order_no, customer_id, total_amount, discount_amount, final_amount, status, created_at) VALUES ('o1', 'ORD-L1', ?1, 88, 0, 88, 'completed', ?2);",
    c.id,
    at,
  );
  store.sql("INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, subtotal, created_at) VALUES ('oi1', 'o1', 'product', 'x', '玫瑰面霜', 88, 1, 88, ?1);", at);
  store.sql("INSERT INTO payments (id, order_id, method, amount, created_at) VALUES ('p1', 'o1', 'cash', 88, ?1);", at);
  return c;
}

test('the cashier names levels, categories and roles by their labels', async () => {
  await withStore({ user: ADMIN, prepare: labelStore }, async (page, { store }) => {
    await page.goto(`${store.url}/billing`);
    await page.locator('.customer-card', { hasText: '林小姐' }).click();
    await page.locator('.billing-page', { hasText: '金卡会员' }).first().waitFor();
    await button(page, '下一步').click();
    await page.locator('.goods-column .category-chip', { hasText: '护肤类' }).waitFor();
    await page.locator('.service-row[data-name="补水护理"]').click();
    await toast(page, '已添加 补水护理');
    const options = await optionsOf(page, page.locator('.cart-line[data-name="补水护理"] .technician-select'));
    assert.ok(options.includes('陈静 (技师)'), options.join(' | '));
    await shot(page, 'first-day-labels-cashier');
    assert.deepEqual(await keysShown(page.locator('body'), KEYS), []);
  });
});

test('the customer list, detail and form name the level by its label', async () => {
  await withStore({ user: ADMIN, prepare: labelStore }, async (page, { store }) => {
    const id = store.sql("SELECT id FROM customers WHERE name = '林小姐';");
    await page.goto(`${store.url}/customer`);
    await page.locator('.customer-card', { hasText: '林小姐' }).locator('.level-badge', { hasText: '金卡会员' }).waitFor();
    assert.deepEqual(await keysShown(page.locator('body'), KEYS), []);
    await page.goto(`${store.url}/customer/${id}`);
    await page.locator('.customer-profile .level-badge', { hasText: '金卡会员' }).waitFor();
    await page.locator('.customer-orders tbody tr.ant-table-row').first().waitFor();
    assert.deepEqual(await keysShown(page.locator('body'), KEYS), []);
    await button(page, '编辑').click();
    const form = page.locator('.customer-form');
    await form.locator('.ant-select-content, .ant-select-selection-item', { hasText: '金卡会员' }).first().waitFor();
    assert.deepEqual(await keysShown(form, KEYS), []);
    await shot(page, 'first-day-labels-customer');
  });
});

test('the reports name payment methods by their labels', async () => {
  await withStore({ user: ADMIN, prepare: labelStore }, async (page, { store }) => {
    await page.goto(`${store.url}/analytics`);
    await page.getByRole('button', { name: '今 日' }).click();
    await page.locator('.order-list tr.ant-table-row', { hasText: '林小姐' }).click();
    const dialog = page.locator('.order-detail');
    await dialog.locator('.order-detail-payment', { hasText: '现金' }).waitFor();
    assert.deepEqual(await keysShown(page.locator('body'), KEYS), []);
    await shot(page, 'first-day-labels-reports');
  });
});

await runTests();
