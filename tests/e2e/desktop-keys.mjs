// Browser tests of the desktop pages by key: the store PC logged in as a technician and as a
// trainee, with their seeded roles, and every page walked. A control that calls a command shows
// only to an account holding the key the bridge checks for it, and every command a page runs on
// the way is one the bridge lets the same account run (asked of the real LAN service with the
// account's own device session). The walk writes nothing: the store is the same afterwards.
//   node tests/e2e/desktop-keys.mjs [name-filter]
import assert from 'node:assert/strict';
import { bridgeCall, button, deviceLogin, hookScript, localDay, loginAs, runTests, seedTwoPosts, shot, startStore, test, withPage } from './lib.mjs';

const TODAY = localDay();
const PASSWORD = 'Passw0rd!';

/** A customer whom the technician and the trainee each serve today (a booking each), a service and a good. */
async function fillStore(store) {
  await store.call('complete_onboarding');
  await seedTwoPosts(store, { time: `${TODAY} 20:00:00`, traineeStatus: 'confirmed' });
  // Every key on the bridge: a name refused even to this account is no bridge command at all.
  const boss = await deviceLogin(store, { username: 'boss', roleId: 'role-admin' });
  return { ...store, bossToken: boss.token };
}

// The store's business tables: what a walk must leave as it found them.
const KEPT = ['customers', 'appointments', 'orders', 'order_items', 'products', 'employees', 'stock_records', 'customer_photos', 'settings', 'backups'];
const tablesOf = (store) => new Set(store.sql("SELECT name FROM sqlite_master WHERE type = 'table';").split('\n'));
const snapshot = (store) => {
  const present = tablesOf(store);
  return Object.fromEntries(KEPT.filter((t) => present.has(t)).map((t) => [t, store.sql(`SELECT * FROM ${t} ORDER BY rowid;`)]));
};

// Names whose run changes the store: none may be sent while a page is only looked at.
const WRITES = /^(create|update|delete|save|set|apply|batch|stock_in|stock_out|stock_adjust|restore|backup|upload|void|submit|mark|clear|check_in|check_out|auto_mark|admin_(create|update|set|apply|delete|reset)|complete)/;

// Reads the bridge refuses these roles that pages of other owners still run on the desktop (the
// desktop's own dispatcher runs them): the frame's store name comes from the store settings, and
// the dashboard loads its staff and trend panels for every account. No control hangs on them.
const PENDING = new Set(['get_settings /dashboard', 'get_revenue_trend /dashboard', 'get_technician_performance /dashboard']);
const unexpected = (refusals) => refusals.filter((r) => !PENDING.has(r));

/**
 * The desktop logged in as a new account of the seeded role, linked to its employee; the same
 * account holds a device session for the bridge. fn(page, walk) where walk has the account's
 * keys, sent() (the commands the pages ran, with their arguments) and refused() (those of them
 * the bridge refuses this account but runs for an account with every key).
 */
async function asRole(store, { username, roleId, employee }, fn) {
  const { token } = await deviceLogin(store, { username, roleId });
  store.sql('UPDATE user_accounts SET employee_id = ?1 WHERE username = ?2;', employee, username);
  const user = await loginAs(store, { username, password: PASSWORD });
  const keys = new Set(user.permissions ?? []);
  const before = snapshot(store);
  await withPage({ init: [hookScript, { autoLogin: true }] }, async (page, { pageErrors }) => {
    const calls = new Map();
    page.on('request', (r) => {
      if (!r.url().endsWith('/__harness/invoke')) return;
      const { cmd, args } = r.postDataJSON();
      const key = `${cmd} ${JSON.stringify(args ?? {})}`;
      if (!calls.has(key)) calls.set(key, { cmd, args: args ?? {}, path: new URL(page.url()).pathname });
    });
    const sent = () => [...calls.values()];
    const refused = async () => {
      const out = [];
      for (const { cmd, args, path } of sent()) {
        if (WRITES.test(cmd)) continue; // listed by the caller's own check
        const mine = await bridgeCall(store, token, cmd, args);
        if (mine.status !== 403) continue;
        const boss = await bridgeCall(store, store.bossToken, cmd, args);
        if (boss.status !== 403) out.push(`${cmd} ${path}`);
      }
      return [...new Set(out)].sort();
    };
    await fn(page, { keys, sent, refused });
    assert.deepEqual(pageErrors, []);
  });
  await store.call('pc_logout');
  assert.deepEqual(snapshot(store), before, 'the walk changed the store');
}

// The controls that call a command, each with the key the bridge asks for it, page by page.
// `find(page)` is a locator of the control; it is counted where the page has settled.
const CONTROLS = {
  header: [
    { name: '搜索', key: 'customer.view', find: (p) => p.locator('.header-search') },
    { name: '系统设置', key: 'settings.access', find: (p) => p.locator('.ant-dropdown-menu-item', { hasText: '系统设置' }) },
    { name: 'AI 入口', key: 'ai.access', find: (p) => p.locator('.header-ai') },
  ],
  customers: [{ name: '添加客户', key: 'customer.create', find: (p) => button(p, '添加客户') }],
  customer: [
    { name: '编辑', key: 'customer.edit', find: (p) => button(p.locator('.customer-detail'), '编辑') },
    { name: '删除', key: 'customer.delete', find: (p) => p.locator('.customer-delete') },
    { name: '添加照片', key: 'customer.create', find: (p) => button(p, '添加照片') },
    { name: '删除照片', key: 'customer.delete', find: (p) => p.locator('.photo-delete') },
  ],
  appointments: [
    { name: '新建预约', key: 'appointment.create', find: (p) => button(p, '新建预约') },
    { name: '到店登记', key: 'appointment.create', find: (p) => button(p, '到店登记') },
  ],
  booking: [
    { name: '开始服务', key: 'appointment.edit', find: (p) => p.locator('.appointment-drawer-actions .ant-btn-primary') },
    { name: '编辑', key: 'appointment.edit', find: (p) => button(p.locator('.appointment-drawer-actions'), '编辑') },
    { name: '取消预约', key: 'appointment.cancel', find: (p) => button(p.locator('.appointment-drawer-actions'), '取消预约') },
  ],
};

/** The controls of `group` the page shows, each checked against the account's keys. */
async function controlsShown(page, group, keys) {
  const shown = [];
  for (const c of CONTROLS[group]) {
    if ((await c.find(page).count()) === 0) continue;
    assert.ok(keys.has(c.key), `${group}: 「${c.name}」 shown without ${c.key}`);
    shown.push(c.name);
  }
  return shown;
}

const captions = async (loc) => (await loc.allInnerTexts()).map((t) => t.trim()).filter((t) => t !== '');

/** Every desktop page as the account sees it: the menu, the header and the controls of each page. */
async function walk(page, store, keys, who) {
  const seen = {};
  await page.goto(`${store.url}/dashboard`);
  await page.locator('.app-sidebar .ant-menu-item').first().waitFor();
  seen.menu = await captions(page.locator('.app-sidebar .ant-menu-item'));
  seen.aiCard = await page.locator('.sidebar-ai-card').count();
  await page.locator('.header-avatar').click();
  await page.locator('.ant-dropdown-menu').waitFor();
  seen.header = await controlsShown(page, 'header', keys);
  await page.keyboard.press('Escape');
  await shot(page, `desktop-keys-${who}-dashboard`);

  await page.goto(`${store.url}/customer`);
  await page.locator('.customer-card, .customer-page .ant-empty').first().waitFor();
  seen.customers = await controlsShown(page, 'customers', keys);

  await page.goto(`${store.url}/customer/c1`);
  await page.locator('.customer-detail, .customer-missing').first().waitFor();
  if ((await page.locator('.customer-detail').count()) > 0) {
    await page.getByRole('tab', { name: '拍照记录' }).click();
    await page.locator('.customer-photos').waitFor();
    seen.customer = await controlsShown(page, 'customer', keys);
  }
  await shot(page, `desktop-keys-${who}-customer`);

  await page.goto(`${store.url}/appointment`);
  await page.locator('.appointment-page').waitFor();
  await page.locator('.appointment-side-card').first().waitFor();
  seen.appointments = await controlsShown(page, 'appointments', keys);
  await page.locator('.appointment-side-card').first().click();
  await page.locator('.appointment-drawer').waitFor();
  seen.booking = await controlsShown(page, 'booking', keys);
  await page.keyboard.press('Escape');
  await shot(page, `desktop-keys-${who}-appointments`);

  await page.goto(`${store.url}/billing`);
  await page.locator('.customer-card, .billing-page').first().waitFor();
  await shot(page, `desktop-keys-${who}-billing`);

  if (keys.has('ai.access')) {
    await page.goto(`${store.url}/ai`);
    await page.locator('.ai-module-card').first().waitFor();
    seen.ai = await page.locator('.ai-module-card').evaluateAll((cards) => cards.map((c) => c.dataset.module));
  }
  // The pages the menu leaves out say so when their address is opened.
  seen.closed = [];
  for (const path of ['/inventory', '/analytics', '/settings', '/ai']) {
    await page.goto(`${store.url}${path}`);
    await page.locator('.app-sidebar').waitFor();
    await page.locator('.desktop-content').waitFor();
    if ((await page.locator('.no-permission').count()) > 0) seen.closed.push(path);
  }
  return seen;
}

test('a technician on the desktop sees only the controls the bridge lets a technician use', async (store) => {
  await asRole(store, { username: 'tech', roleId: 'role-technician', employee: 'e-tech' }, async (page, { keys, sent, refused }) => {
    const seen = await walk(page, store, keys, 'technician');
    assert.deepEqual(seen.menu, ['首页仪表盘', '客户管理', '预约管理', '收银结账']);
    assert.equal(seen.aiCard, 1);
    assert.deepEqual(seen.header, ['搜索', 'AI 入口']);
    assert.deepEqual(seen.customers, ['添加客户']);
    assert.deepEqual(seen.customer, ['添加照片']);
    assert.deepEqual(seen.appointments, ['新建预约', '到店登记']);
    assert.deepEqual(seen.booking, ['开始服务', '编辑']);
    // Customer insight only: no sales, marketing or compass.
    assert.deepEqual(seen.ai, ['customer']);
    assert.deepEqual(seen.closed, ['/inventory', '/analytics', '/settings']);
    assert.deepEqual(sent().filter((c) => WRITES.test(c.cmd)).map((c) => c.cmd), []);
    assert.deepEqual(unexpected(await refused()), []);
  });
});

test('a trainee on the desktop sees only the controls the bridge lets a trainee use', async (store) => {
  await asRole(store, { username: 'trainee', roleId: 'role-trainee', employee: 'e-trainee' }, async (page, { keys, sent, refused }) => {
    const seen = await walk(page, store, keys, 'trainee');
    assert.deepEqual(seen.menu, ['首页仪表盘', '客户管理', '预约管理', '收银结账']);
    assert.equal(seen.aiCard, 0);
    assert.deepEqual(seen.header, ['搜索']);
    assert.deepEqual(seen.customers, []);
    assert.deepEqual(seen.customer, []);
    assert.deepEqual(seen.appointments, []);
    assert.deepEqual(seen.booking, []);
    assert.deepEqual(seen.closed, ['/inventory', '/analytics', '/settings', '/ai']);
    assert.deepEqual(sent().filter((c) => WRITES.test(c.cmd)).map((c) => c.cmd), []);
    assert.deepEqual(unexpected(await refused()), []);
  });
});

runTests({
  setup: async () => fillStore(await startStore({ lan: true })),
});
