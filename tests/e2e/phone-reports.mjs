// Browser tests of the phone home page and the phone reports page: Debian's Chromium at a phone
// viewport on the real LAN service (`pos-harness serve --lan`), logged in as devices with and
// without the pages' keys, every figure through POST /api/bridge. The store is filled by a
// small SQL fixture.
//   node tests/e2e/phone-reports.mjs [name-filter]
import assert from 'node:assert/strict';
import { bridgeCall, deviceLogin, hookScript, localDay, runTests, shot, startStore, test, toast, withPage } from './lib.mjs';

const PHONE = { width: 390, height: 844 };
const TODAY = localDay(0);
const YESTERDAY = localDay(-1);
const yuan = (n) => `¥${n.toLocaleString('zh-CN')}`;
// Yesterday's order counts in the month unless today is the first.
const MONTH_REVENUE = 350.5 + (YESTERDAY.slice(0, 7) === TODAY.slice(0, 7) ? 50 : 0);

/**
 * Customers 林小姐 and 陈女士; completed orders today (100 and 250.5) and yesterday at 23:59:59
 * (50), a voided one today and one a month ago; today two appointments behind twelve of the
 * coming days, and one yesterday.
 */
function fillStore(store) {
  store.sql(
    "INSERT INTO customers (id, name, member_level, join_date, created_at, updated_at) VALUES ('c1', '林小姐', 'gold', ?1, ?1, ?1), ('c2', '陈女士', 'normal', ?1, ?1, ?1);",
    '2024-01-01',
  );
  const order = (id, customer, amount, at, status, line, subtotal) => {
    store.sql(
      'INSERT INTO orders (id, order_no, customer_id, total_amount, discount_amount, final_amount, status, created_at) VALUES (?1, ?2, ?3, ?4, 0, ?4, ?5, ?6);',
      id, `NO-${id}`, customer, amount, status, at,
    );
    store.sql(
      "INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, subtotal, created_at) VALUES (?1, ?2, 'service', 'svc', ?3, ?4, 1, ?4, ?5);",
      `${id}-l`, id, line, subtotal, at,
    );
  };
  order('o1', 'c1', 100, `${TODAY} 10:00:00`, 'completed', '面部护理', 100);
  order('o2', 'c2', 250.5, `${TODAY} 11:00:00`, 'completed', '肩颈按摩', 250.5);
  order('o3', 'c1', 50, `${YESTERDAY} 23:59:59`, 'completed', '面部护理', 50);
  order('o4', 'c1', 999, `${TODAY} 12:00:00`, 'voided', '面部护理', 999);
  order('o5', 'c2', 70, `${localDay(-30)} 15:00:00`, 'completed', '肩颈按摩', 70);
  const appointment = (id, customer, at, status) =>
    store.sql("INSERT INTO appointments (id, customer_id, appointment_time, duration, status, created_at, updated_at) VALUES (?1, ?2, ?3, 60, ?4, ?3, ?3);", id, customer, at, status);
  for (let i = 1; i <= 12; i++) appointment(`f${i}`, 'c2', `${localDay(i)} 10:00:00`, 'pending');
  appointment('t1', 'c1', `${TODAY} 09:30:00`, 'confirmed');
  appointment('t2', 'c2', `${TODAY} 15:00:00`, 'no_show');
  appointment('y1', 'c1', `${YESTERDAY} 16:00:00`, 'completed');
}

let users = 0;
/** A fresh phone browser logged in as a new device account with `keys` (all data in scope). */
const asDevice = (store, keys, fn, opts = {}) =>
  withPage({ viewport: PHONE, init: [hookScript, {}] }, async (page, ctx) => {
    const username = `phone${++users}`;
    if (opts.employee) {
      store.sql("INSERT OR IGNORE INTO employees (id, name, created_at, updated_at) VALUES (?1, '小王', '2024-01-01', '2024-01-01');", opts.employee);
    }
    const login = await deviceLogin(store, {
      username,
      keys,
      dataScopes: { appointment_scope: 'all', customer_scope: 'all', order_scope: 'all' },
      page,
    });
    if (opts.employee) {
      store.sql('UPDATE user_accounts SET employee_id = ?1 WHERE username = ?2;', opts.employee, username);
    }
    await fn(page, { ...ctx, token: login.token });
  });

const texts = async (page, sel) => (await page.locator(sel).allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());
const figure = (page, sel, key) => page.locator(`${sel}[data-card="${key}"] ${sel}-value`).innerText();
const setTheme = (page, id) => page.evaluate((t) => window.__stores.useThemeStore.getState().setTheme(t), id);

// ---------------------------------------------------------------- home

test('the phone home shows the day and the month, and today behind the coming days', async (store) => {
  await asDevice(store, ['dashboard.view', 'dashboard.view_revenue', 'analytics.view', 'appointment.view', 'billing.view', 'inventory.view', 'customer.view'], async (page, { pageErrors }) => {
    await page.goto(`${store.lanUrl}/m`);
    await page.locator('.phone-figure').first().waitFor();
    assert.equal(new URL(page.url()).pathname, '/m/dashboard');
    assert.equal(await figure(page, '.phone-figure', 'today-revenue'), '¥350.5');
    assert.equal(await figure(page, '.phone-figure', 'today-orders'), '2');
    assert.equal(await figure(page, '.phone-figure', 'today-customers'), '2');
    assert.equal(await figure(page, '.phone-figure', 'month-revenue'), yuan(MONTH_REVENUE));
    // Newest first, today's only; a status outside the table shows as pending.
    assert.deepEqual(await texts(page, '.home-appointment'), ['15:00 陈女士 待确认', '09:30 林小姐 已确认']);
    assert.equal((await page.locator('.home-appointments-count').innerText()).trim(), '2 个');
    assert.deepEqual(await texts(page, '.home-shortcut-caption'), ['收银开单', '预约管理', '打卡签到', '进销存', '客户管理', '数据分析']);
    await shot(page, 'phone-dashboard-light');
    await setTheme(page, 'obsidian');
    await shot(page, 'phone-dashboard-dark');
    // The shortcuts lead to their pages.
    await page.locator('.home-shortcut[data-key="analytics"]').click();
    await page.waitForURL((u) => u.pathname === '/m/analytics');
    assert.deepEqual(pageErrors, []);
  });
});

test('without the takings key the home and the reports hide the takings and show the counts as they are', async (store) => {
  await asDevice(store, ['dashboard.view', 'analytics.view'], async (page, { pageErrors, token }) => {
    for (const target of ['/m/dashboard', '/m/analytics']) {
      await page.goto(`${store.lanUrl}${target}`);
      await page.locator('.phone-figure').first().waitFor();
      assert.deepEqual(await page.locator('.phone-figure').evaluateAll((cards) => cards.map((c) => c.dataset.card)), ['today-orders', 'today-customers'], target);
      assert.deepEqual(await texts(page, '.phone-figure-value'), ['2', '2'], target);
    }
    // The service withheld them: the answers themselves hold no takings.
    for (const command of ['get_today_summary', 'get_dashboard_stats']) {
      const summary = await bridgeCall(store, token, command);
      assert.equal(summary.status, 200, command);
      assert.equal(summary.body.today_revenue, null, command);
      assert.equal(summary.body.month_revenue, null, command);
      assert.equal(summary.body.today_orders, 2, command);
    }
    assert.deepEqual(pageErrors, []);
  });
});

test('an account without an employee is asked to check in as staff', async (store) => {
  await asDevice(store, ['dashboard.view'], async (page) => {
    await page.goto(`${store.lanUrl}/m/dashboard`);
    await page.locator('.home-shortcut[data-key="check-in"]').click();
    await toast(page, '请使用员工账号登录后签到');
    assert.equal(await page.locator('.home-shortcut[data-key="check-in"] .home-shortcut-caption').innerText(), '打卡签到');
  });
});

test('a staff member checks in once a day', async (store) => {
  await asDevice(
    store,
    ['dashboard.view'],
    async (page) => {
      await page.goto(`${store.lanUrl}/m/dashboard`);
      const tile = page.locator('.home-shortcut[data-key="check-in"]');
      await tile.click();
      await toast(page, '签到成功');
      assert.match(await tile.innerText(), /^已签到 \d\d:\d\d$/);
      // Opened again the same day: the tile shows the check-in, and a second check-in is refused.
      await page.reload();
      await page.locator('.phone-figure').first().waitFor();
      assert.match(await tile.innerText(), /^已签到 \d\d:\d\d$/);
      await tile.click();
      await page.waitForURL((u) => u.pathname === '/m/attendance');
    },
    { employee: 'e-phone' },
  );
});

test('a check-in made elsewhere after the home opened is found, not repeated', async (store) => {
  await asDevice(
    store,
    ['dashboard.view'],
    async (page) => {
      await page.goto(`${store.lanUrl}/m/dashboard`);
      await page.locator('.phone-figure').first().waitFor();
      const tile = page.locator('.home-shortcut[data-key="check-in"]');
      assert.equal(await tile.locator('.home-shortcut-caption').innerText(), '打卡签到');
      // The same employee checks in at the store PC meanwhile.
      await store.call('check_in', { employeeId: 'e-desk' });
      await tile.click();
      await toast(page, '今日已签到');
      await page.locator('.home-shortcut[data-key="check-in"]', { hasText: /^已签到 \d\d:\d\d$/ }).waitFor();
      assert.equal(store.sql("SELECT COUNT(*) FROM attendance WHERE employee_id = 'e-desk';"), '1');
    },
    { employee: 'e-desk' },
  );
});

// ---------------------------------------------------------------- reports

test('the phone reports page moves its range a week at a time with both charts', async (store) => {
  await asDevice(store, ['analytics.view', 'dashboard.view_revenue'], async (page, { pageErrors }) => {
    await page.goto(`${store.lanUrl}/m/analytics`);
    await page.locator('.phone-figure').first().waitFor();
    assert.equal(await figure(page, '.phone-figure', 'today-revenue'), '¥350.5');
    assert.equal(await figure(page, '.phone-figure', 'month-revenue'), yuan(MONTH_REVENUE));
    assert.equal(await page.locator('.phone-range-text').textContent(), `${localDay(-7)}~${TODAY}`);
    // The trend has yesterday and today; the services chart is 40 + 36 x 2 px high.
    // Each svg stands before echarts draws into it: wait for a figure of the range in it.
    const trend = page.locator('.phone-trend-chart svg', { hasText: TODAY.slice(5) });
    await trend.waitFor();
    const trendText = await trend.textContent();
    for (const d of [YESTERDAY, TODAY]) assert.ok(trendText.includes(d.slice(5)), `${d} on the axis: ${trendText}`);
    const services = page.locator('.phone-services-chart');
    await services.locator('svg', { hasText: '¥250.5' }).waitFor();
    assert.equal(await services.evaluate((el) => el.style.height), '112px');
    const bars = await services.textContent();
    for (const t of ['面部护理', '肩颈按摩', '¥150', '¥250.5']) assert.ok(bars.includes(t), `${t} in ${bars}`);
    // This device may not read orders: the list reports its failure.
    await toast(page, '加载订单失败');
    await page.locator('.phone-orders', { hasText: '暂无订单' }).waitFor();
    await shot(page, 'phone-analytics-light');
    await setTheme(page, 'obsidian');
    await shot(page, 'phone-analytics-dark');

    await page.locator('.phone-range-forward').click();
    await page.locator('.phone-range-text', { hasText: `${TODAY}~${TODAY}` }).waitFor();
    // The chart of the range before stays drawn until the new figures arrive: wait for today's.
    await page.locator('.phone-services-chart', { hasText: '¥100' }).locator('svg').waitFor();
    await page.locator('.phone-range-back').click();
    await page.locator('.phone-range-text', { hasText: `${localDay(-7)}~${localDay(-7)}` }).waitFor();
    await page.locator('.phone-trend', { hasText: '暂无数据' }).waitFor();
    assert.equal(await page.locator('.phone-services').count(), 0);
    assert.deepEqual(pageErrors, []);
  });
});

test('the phone reports page lists the orders and opens one', async (store) => {
  await asDevice(store, ['analytics.view', 'billing.view'], async (page) => {
    await page.goto(`${store.lanUrl}/m/analytics`);
    await page.locator('.phone-order').first().waitFor();
    assert.ok((await texts(page, '.phone-order-name')).includes('陈女士'));
    await page.locator('.phone-order', { hasText: '陈女士' }).first().click();
    await page.locator('.phone-order-detail .phone-order-no').waitFor();
    assert.equal(await page.locator('.phone-order-detail .phone-order-amount').innerText(), '¥250.5');
    assert.ok((await page.locator('.phone-order-detail').innerText()).includes('暂无签名记录'));
  });
});

test('a device with the home key alone sees the counts, no takings, no appointments and no report', async (store) => {
  await asDevice(store, ['dashboard.view'], async (page) => {
    await page.goto(`${store.lanUrl}/m/dashboard`);
    await page.locator('.phone-figure').first().waitFor();
    // The home's own key reads the counts; no card of a refusal shows 0, and the bookings
    // and the stock alerts it may not read are left out with their shortcuts.
    assert.deepEqual(await texts(page, '.phone-figure-value'), ['2', '2']);
    assert.equal(await page.locator('.home-appointments').count(), 0);
    assert.deepEqual(await texts(page, '.home-shortcut-caption'), ['打卡签到']);
    await page.goto(`${store.lanUrl}/m/analytics`);
    await page.locator('.no-permission', { hasText: '无权限访问' }).waitFor();
  });
  await asDevice(store, ['analytics.view'], async (page) => {
    await page.goto(`${store.lanUrl}/m/dashboard`);
    await page.locator('.no-permission', { hasText: '无权限访问' }).waitFor();
  });
});

runTests({
  setup: async () => {
    const store = await startStore({ shim: false, lan: true });
    fillStore(store);
    return store;
  },
});
