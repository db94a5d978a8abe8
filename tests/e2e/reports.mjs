// Browser tests of the dashboard and the reports page: Debian's Chromium driven by
// playwright-core against `pos-harness serve` with the host shim, on stores filled by a small
// SQL fixture. The export's save dialog answers with HARLUN_TEST_SAVE_PATH.
//   node tests/e2e/reports.mjs [name-filter]
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { ADMIN, axeViolations, clearPicker, hookScript, localDay, runTests, shot, startStore, tempDir, test, toast, withPage } from './lib.mjs';

// ---------------------------------------------------------------- dates and the fixture

const TODAY = localDay(0);
const mmdd = (text) => `${text.slice(5, 7)}/${text.slice(8, 10)}`;
const WEEKDAYS = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'];
const weekdayOf = (text) => WEEKDAYS[new Date(`${text}T12:00:00`).getDay()];
// A 1x1 PNG: the customer's signature of the first order.
const SIGNATURE_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

const employee = (store, id, name) =>
  store.sql("INSERT INTO employees (id, name, created_at, updated_at) VALUES (?1, ?2, datetime('now'), datetime('now'));", id, name);
const customer = (store, id, name, level, joined) =>
  store.sql("INSERT INTO customers (id, name, member_level, join_date, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4, ?4);", id, name, level, joined);

/** An order with its lines [{name, qty, price, subtotal, tech}] and payments [[method, amount]]. */
function order(store, { id, no, customerId = null, at, status = 'completed', total, discount = 0, lines = [], payments = [] }) {
  store.sql(
    'INSERT INTO orders (id, order_no, customer_id, total_amount, discount_amount, final_amount, status, created_at, created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9);',
    id, no, customerId, total, discount, total - discount, status, at, 'ua-admin',
  );
  lines.forEach((l, i) =>
    store.sql(
      "INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, subtotal, technician_id, created_at) VALUES (?1, ?2, 'service', 'svc', ?3, ?4, ?5, ?6, ?7, ?8);",
      `${id}-l${i}`, id, l.name, l.price, l.qty ?? 1, l.subtotal, l.tech ?? null, at,
    ),
  );
  payments.forEach(([method, amount], i) =>
    store.sql('INSERT INTO payments (id, order_id, method, amount, created_at) VALUES (?1, ?2, ?3, ?4, ?5);', `${id}-p${i}`, id, method, amount, at),
  );
}

/**
 * Today: two completed orders (300 for 张三 with 李娜, 200 for a walk-in with 王芳) and a voided
 * one; yesterday 400 (李四, 李娜). Ten and seventeen days ago one order each for the custom range
 * and its previous period. Four active employees with today's attendance, an appointment at
 * 20:00 today and one pending tomorrow.
 */
function fillStore(store) {
  employee(store, 'e1', '李娜');
  employee(store, 'e2', '王芳');
  employee(store, 'e3', '赵敏');
  employee(store, 'e4', '孙丽');
  const att = (id, emp, status) =>
    store.sql("INSERT INTO attendance (id, employee_id, date, status, created_at) VALUES (?1, ?2, ?3, ?4, datetime('now'));", id, emp, TODAY, status);
  att('a1', 'e1', 'normal');
  att('a2', 'e2', 'late');
  att('a4', 'e4', 'absent');
  customer(store, 'c1', '张三', 'gold', TODAY);
  customer(store, 'c2', '李四', 'normal', '2020-01-01');
  customer(store, 'c3', '王五', 'silver', '2020-01-01');
  order(store, {
    id: 'o1', no: 'ORD-001', customerId: 'c1', at: `${TODAY} 10:30:00`, total: 320, discount: 20,
    lines: [{ name: '面部护理', qty: 2, price: 160, subtotal: 320, tech: 'e1' }], payments: [['wechat', 300]],
  });
  order(store, { id: 'o2', no: 'ORD-002', at: `${TODAY} 11:00:00`, total: 200, lines: [{ name: '肩颈按摩', price: 200, subtotal: 200, tech: 'e2' }] });
  order(store, { id: 'o3', no: 'ORD-003', customerId: 'c2', at: `${TODAY} 12:00:00`, status: 'voided', total: 999, lines: [{ name: '面部护理', price: 999, subtotal: 999, tech: 'e1' }] });
  order(store, { id: 'o4', no: 'ORD-004', customerId: 'c2', at: `${localDay(-1)} 15:00:00`, total: 400, lines: [{ name: '面部护理', price: 400, subtotal: 400, tech: 'e1' }] });
  order(store, { id: 'o5', no: 'ORD-005', customerId: 'c1', at: `${localDay(-10)} 15:00:00`, total: 600, lines: [{ name: '面部护理', price: 600, subtotal: 600, tech: 'e1' }] });
  order(store, { id: 'o6', no: 'ORD-006', customerId: 'c2', at: `${localDay(-17)} 15:00:00`, total: 400, lines: [{ name: '面部护理', price: 400, subtotal: 400, tech: 'e1' }] });
  store.sql("INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) VALUES ('ap1', 'c3', ?1, 'completed', ?1);", `${TODAY} 20:00:00`);
  store.sql("INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) VALUES ('ap2', 'c3', ?1, 'pending', ?1);", `${localDay(1)} 10:00:00`);
  const signatures = path.join(store.home, '.harlun-pos', 'signatures');
  mkdirSync(signatures, { recursive: true });
  writeFileSync(path.join(signatures, 'o1.png'), SIGNATURE_PNG);
}

// ---------------------------------------------------------------- browser

const staff = (keys) => ({ ...ADMIN, id: 'ua-staff', name: '小李', role: 'technician', username: 'li', accountType: 'staff', permissionKeys: keys });

let filled; // the fixture store, its export answered with a fixed file
let savePath;

/** A fresh browser on `store` (default: the filled one) that starts as `user`. */
const open = (opts, fn) =>
  withPage({ viewport: { width: 1440, height: 1100 }, init: [hookScript, { user: opts.user ?? ADMIN }] }, (page, { pageErrors }) =>
    fn(page, { base: (opts.store ?? filled).url, pageErrors }),
  );

const text = (page, sel) => page.locator(sel).innerText();
const texts = async (page, sel) => (await page.locator(sel).allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());
const figure = (page, key) => text(page, `.figure-card[data-card="${key}"]`);
const setTheme = (page, id) => page.evaluate((t) => window.__stores.useThemeStore.getState().setTheme(t), id);

/** Waits until the order list has loaded after the figures. */
async function settled(page) {
  await page.locator('.orders-card .report-card-note').waitFor();
  await page.waitForFunction(() => !document.querySelector('.orders-card .ant-spin-spinning'));
}

/** Types a custom range into the range picker, as a user can. */
async function pickRange(page, start, end) {
  const inputs = page.locator('.report-range input');
  await inputs.nth(0).click();
  await inputs.nth(0).fill(start);
  await inputs.nth(0).press('Enter');
  await inputs.nth(1).fill(end);
  await inputs.nth(1).press('Enter');
}

// ---------------------------------------------------------------- dashboard

test('the dashboard shows today, the attendance, the ranking and the week chart', async () => {
  await open({}, async (page, { base, pageErrors }) => {
    await page.goto(`${base}/dashboard`);
    await page.locator('.figure-card').first().waitFor();
    assert.match(await text(page, '.dashboard-greeting'), /^(早上好|下午好|晚上好)，欢迎回来$/);
    const d = new Date();
    assert.ok((await text(page, '.dashboard-date')).startsWith(`${d.getFullYear()}年${d.getMonth() + 1}月${d.getDate()}日 · `));

    const revenue = await figure(page, 'revenue');
    assert.match(revenue, /今日营收\s+¥500\s+订单 2 单/);
    assert.match(await figure(page, 'orders'), /2 单\s+客单价 ¥250/);
    // 张三 joined today: the store's one new customer of the day and of the month.
    assert.match(await figure(page, 'customers'), /新增客户\s+1 人\s+本月累计 1 人/);
    assert.match(await figure(page, 'pending'), /1 单\s+排队 0 人\s+.*进行中/);

    await page.locator('.attendance-panel').waitFor();
    const tiles = await page.locator('.attendance-tile').evaluateAll((els) => els.map((e) => [e.dataset.key, e.querySelector('.attendance-number').textContent]));
    assert.deepEqual(tiles, [['checked_in', '2'], ['total_active', '4'], ['late', '1'], ['absent', '1'], ['not_checked_in', '1']]);

    assert.deepEqual(await texts(page, '.ranking-name'), ['李娜', '王芳']);
    assert.deepEqual(await texts(page, '.ranking-revenue'), ['¥700', '¥200']);
    const bars = await page.locator('.ranking-bar').evaluateAll((els) => els.map((e) => e.style.width));
    assert.deepEqual(bars, ['100%', '29%']);
    // The team's total is every technician's takings of the week.
    assert.match(await text(page, '.team-total'), /本周团队总营收 ¥900，继续保持!/);

    assert.equal(await text(page, '.strip-total'), '¥900');
    assert.equal(await text(page, '.strip-daily'), '¥129');
    assert.equal(await text(page, '.strip-best'), '¥500');
    // The svg stands before echarts draws into it: wait for the week's figure in it.
    const chart = page.locator('.trend-chart svg', { hasText: '¥500' });
    await chart.waitFor();
    const svgText = await chart.locator('text').allTextContents();
    for (const t of [mmdd(localDay(-1)), mmdd(TODAY), '¥500']) assert.ok(svgText.includes(t), `${t} in ${svgText}`);
    await shot(page, 'dashboard-light');
    await setTheme(page, 'obsidian');
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'obsidian');
    await shot(page, 'dashboard-dark');

    await page.locator('.ranking-panel .panel-link', { hasText: '查看全部' }).click();
    await page.waitForURL((u) => u.pathname === '/analytics');
    assert.deepEqual(pageErrors, []);
  });
});

test('a store without orders shows ¥0 without dividing by zero', async () => {
  const store = await startStore();
  try {
    await open({ store }, async (page, { base }) => {
      await page.goto(`${base}/dashboard`);
      await page.locator('.figure-card').first().waitFor();
      assert.match(await figure(page, 'revenue'), /¥0\s+订单 0 单/);
      assert.match(await figure(page, 'orders'), /0 单\s+客单价 ¥0/);
      assert.equal(await page.locator('.ranking-row').count(), 0);
      assert.match(await text(page, '.team-total'), /¥0/);
      assert.deepEqual([await text(page, '.strip-total'), await text(page, '.strip-daily'), await text(page, '.strip-best')], ['¥0', '¥0', '¥0']);
      assert.doesNotMatch(await text(page, '.dashboard-page'), /NaN|Infinity/);
      // No employees: the attendance answer still has its members, so the panel shows zeros.
      assert.deepEqual(await texts(page, '.attendance-number'), ['0', '0', '0', '0']);
    });
    // A failing figure call blanks the cards and the ranking, and says so on the console.
    store.sql('DROP TABLE order_items;');
    await open({ store }, async (page, { base }) => {
      const lines = [];
      page.on('console', (m) => lines.push(m.text()));
      await page.goto(`${base}/dashboard`);
      await page.locator('.team-total').waitFor();
      await page.waitForFunction(() => !document.querySelector('.figure-row')?.textContent?.includes('加载中'));
      assert.equal(await page.locator('.figure-card').count(), 0);
      assert.equal(await page.locator('.attendance-panel').count(), 0);
      assert.ok(lines.some((l) => l.startsWith('加载仪表盘数据失败:')), lines.join('\n'));
    });
  } finally {
    await store.stop();
  }
});

/**
 * The init script of a page whose layout shifts add up in window.__cls, and whose harness holds
 * `held` back from the first call on (the shim sets window.__HARLUN_HARNESS__ before any page
 * script calls a command).
 */
function shiftsAndHold(held) {
  window.__cls = 0;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (!e.hadRecentInput) window.__cls += e.value;
  }).observe({ type: 'layout-shift', buffered: true });
  let harness;
  Object.defineProperty(window, '__HARLUN_HARNESS__', {
    configurable: true,
    get: () => harness,
    set: (h) => {
      harness = h;
      for (const cmd of held) h.hold(cmd);
    },
  });
}

test('the dashboard holds its place while loading, shifts under 0.1 and passes axe', async () => {
  await open({}, async (page, { base }) => {
    await page.addInitScript(shiftsAndHold, ['get_dashboard_stats']);
    await page.goto(`${base}/dashboard`);
    // While the figures are held, four placeholder cards and the attendance panel stand.
    await page.locator('.figure-card-placeholder').nth(3).waitFor();
    assert.equal(await page.locator('.attendance-panel[aria-busy="true"]').count(), 1);
    const before = await page.locator('.trend-panel').boundingBox();
    await page.evaluate(() => window.__HARLUN_HARNESS__.release('get_dashboard_stats'));
    await page.locator('.figure-card').nth(3).waitFor();
    await page.locator('.ranking-row').nth(1).waitFor();
    await page.locator('.trend-chart svg').waitFor();
    await page.waitForFunction(() => document.querySelector('.attendance-panel')?.getAttribute('aria-busy') === null);
    assert.deepEqual(await page.locator('.trend-panel').boundingBox(), before, 'the week chart stays where it was');
    const cls = await page.evaluate(() => window.__cls);
    console.log(`     dashboard first load: layout shift ${cls.toFixed(4)} (goal under 0.1)`);
    assert.ok(cls < 0.1, `CLS ${cls}`);
    assert.deepEqual(await axeViolations(page), []);
  });
});

test('an account without the revenue key sees no takings on the dashboard or the reports, never ¥0', async () => {
  for (const [keys, shown] of [
    [['dashboard.view', 'analytics.view'], false],
    [['dashboard.view', 'analytics.view', 'dashboard.view_revenue'], true],
  ]) {
    await open({ user: staff(keys) }, async (page, { base }) => {
      await page.goto(`${base}/dashboard`);
      await page.locator('.figure-card[data-card="orders"]').waitFor();
      await page.locator('.ranking-row').nth(1).waitFor();
      const cards = await page.locator('.figure-card').evaluateAll((els) => els.map((e) => e.dataset.card));
      assert.deepEqual(cards, shown ? ['revenue', 'orders', 'customers', 'pending'] : ['orders', 'customers', 'pending']);
      assert.match(await figure(page, 'orders'), shown ? /客单价 ¥250/ : /^(?![\s\S]*客单价)/);
      assert.equal(await page.locator('.team-total').count(), shown ? 1 : 0);
      assert.equal(await page.locator('.trend-panel').count(), shown ? 1 : 0);
      // The technicians' own figures are no takings of the shop's: they stay.
      assert.deepEqual(await texts(page, '.ranking-revenue'), ['¥700', '¥200']);
      if (!shown) assert.doesNotMatch(await text(page, '.figure-row'), /¥/);

      await page.goto(`${base}/analytics`);
      await settled(page);
      await page.getByRole('button', { name: '今 日' }).click();
      await page.locator('.figure-card[data-card="orders"] .figure-title', { hasText: '今日订单数' }).waitFor();
      await settled(page);
      const reportCards = await page.locator('.figure-card').evaluateAll((els) => els.map((e) => e.dataset.card));
      assert.deepEqual(reportCards, shown ? ['revenue', 'orders', 'average', 'customers'] : ['orders', 'customers']);
      assert.equal(await page.locator('.daily-card').count(), shown ? 1 : 0);
      assert.equal(await page.locator('.service-card').count(), shown ? 1 : 0);
      if (shown) assert.match(await text(page, '.ring-centre'), /¥0.1万/);
      await page.locator('.orders-card .report-card-note', { hasText: /^3 条记录$/ }).waitFor();
    });
  }
});

test('the ring names the headline total in ten thousands, goods included, not the services alone', async () => {
  const store = await startStore();
  try {
    order(store, { id: 'g1', no: 'G-1', at: `${TODAY} 09:00:00`, total: 15000, lines: [{ name: '面部护理', price: 10000, subtotal: 10000 }] });
    store.sql("INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, subtotal, created_at) VALUES ('g1-p', 'g1', 'product', 'p1', '精华液', 5000, 1, 5000, ?1);", `${TODAY} 09:00:00`);
    await open({ store }, async (page, { base }) => {
      await page.goto(`${base}/analytics`);
      await page.getByRole('button', { name: '今 日' }).click();
      await page.locator('.figure-card[data-card="revenue"] .figure-title', { hasText: '今日总收入' }).waitFor();
      await settled(page);
      assert.match(await figure(page, 'revenue'), /¥1.5万/);
      assert.match(await text(page, '.ring-centre'), /总收入\s*¥1.5万$/);
      assert.deepEqual(await texts(page, '.slice-row'), ['面部护理 100%']);
    });
  } finally {
    await store.stop();
  }
});

/**
 * One day rung up through the real checkout: the gold member 张三 pays 400 for 面部护理 (李娜,
 * 300) and 肩颈按摩 (王芳, 200) with a coupon of 100; a walk-in pays 330 for 面部护理 at 60 %
 * (李娜, 180) and a product of 150. 李四 (普通会员) bought nothing.
 */
async function seededDay() {
  const store = await startStore();
  employee(store, 'e1', '李娜');
  employee(store, 'e2', '王芳');
  customer(store, 'm1', '张三', 'gold', TODAY);
  customer(store, 'c2', '李四', 'normal', '2020-01-01');
  store.sql("INSERT INTO products (id, name, category, type, price, stock_quantity, created_at, updated_at) VALUES ('p-serum', '精华液', 'c', 'product', 150, 10, ?1, ?1);", TODAY);
  store.sql("INSERT INTO coupons (id, name, type, value, total_count, start_date, end_date, created_at) VALUES ('cp1', '满减券', 'fixed', 100, 10, ?1, ?2, ?1);", localDay(-1), localDay(1));
  const service = (id, name, price, tech, extra = {}) => ({ type: 'service', item_id: id, item_name: name, price, technician_id: tech, ...extra });
  await store.call('create_order', {
    data: { customer_id: 'm1', coupon_id: 'cp1', items: [service('s-face', '面部护理', 300, 'e1'), service('s-neck', '肩颈按摩', 200, 'e2')], payments: [{ method: 'wechat', amount: 400 }] },
  });
  await store.call('create_order', {
    data: {
      items: [service('s-face', '面部护理', 300, 'e1', { discount_rate: 0.6 }), { type: 'product', item_id: 'p-serum', item_name: '精华液', price: 150 }],
      payments: [{ method: 'cash', amount: 330 }],
    },
  });
  return store;
}

test('a seeded day: the dashboard and the reports show what the day took', async () => {
  const store = await seededDay();
  try {
    await open({ store }, async (page, { base }) => {
      await page.goto(`${base}/dashboard`);
      await page.locator('.ranking-row').nth(1).waitFor();
      assert.match(await figure(page, 'revenue'), /今日营收\s+¥730\s+订单 2 单/);
      assert.match(await figure(page, 'orders'), /2 单\s+客单价 ¥365/);
      assert.match(await figure(page, 'customers'), /新增客户\s+1 人\s+本月累计 1 人/);
      // Each line's part of what its order took: the coupon lowers both of the member's lines.
      assert.deepEqual(await texts(page, '.ranking-name'), ['李娜', '王芳']);
      assert.deepEqual(await texts(page, '.ranking-revenue'), ['¥420', '¥160']);
      assert.match(await text(page, '.team-total'), /本周团队总营收 ¥580，/);
      assert.equal(await text(page, '.strip-total'), '¥730');

      await page.goto(`${base}/analytics`);
      await page.getByRole('button', { name: '今 日' }).click();
      await page.locator('.figure-card[data-card="revenue"] .figure-title', { hasText: '今日总收入' }).waitFor();
      await settled(page);
      assert.match(await figure(page, 'revenue'), /¥730/);
      assert.match(await figure(page, 'orders'), /2单/);
      assert.match(await figure(page, 'average'), /¥365/);
      assert.match(await figure(page, 'customers'), /1人/);
      // Three service lines: two of 面部护理, one of 肩颈按摩.
      assert.deepEqual(await texts(page, '.slice-row'), ['面部护理 67%', '肩颈按摩 33%']);
      assert.match(await text(page, '.ring-centre'), /总收入\s*¥0.1万/);
      assert.deepEqual(await texts(page, '.technician-revenue'), ['¥420', '¥160']);
      // 普通会员 is the level every customer starts at; the members are those above it.
      assert.deepEqual(await texts(page, '.customer-tile-value'), ['50:50', '50%', '1人', '0.5次']);
      assert.match(await text(page, '.customer-card'), /1 位会员 \/ 2 位客户/);
    });
  } finally {
    await store.stop();
  }
});

// ---------------------------------------------------------------- reports page

test('the reports page opens on this week and follows the presets with their comparison', async () => {
  await open({}, async (page, { base, pageErrors }) => {
    await page.goto(`${base}/analytics`);
    await settled(page);
    assert.match(await figure(page, 'revenue'), /^本周总收入/);
    assert.match(await figure(page, 'orders'), /^本周订单数/);
    assert.equal(await page.locator('.report-toolbar .ant-btn-primary').innerText(), '本 周');

    await page.getByRole('button', { name: '今 日' }).click();
    await page.locator('.figure-card[data-card="revenue"] .figure-title', { hasText: '今日总收入' }).waitFor();
    await settled(page);
    // today 500 against yesterday 400; orders 2 against 1; average 250 against 400; customers 1 against 1
    assert.match(await figure(page, 'revenue'), /¥500\s+25%\s*较上期/);
    assert.match(await figure(page, 'orders'), /2单\s+100%\s*较上期/);
    assert.match(await figure(page, 'average'), /¥250\s+37.5%\s*较上期/);
    assert.equal(await page.locator('.figure-card[data-card="average"] .anticon-arrow-down').count(), 1);
    assert.match(await figure(page, 'customers'), /1人\s+0%\s*较上期/);

    // The daily columns always show the last seven days (the chart draws once its code is in).
    await page.locator('.daily-chart svg', { hasText: '¥500' }).waitFor();
    const svgText = await page.locator('.daily-chart svg text').allTextContents();
    for (const t of [mmdd(localDay(-6)), mmdd(TODAY), '¥400', '¥500', '-']) assert.ok(svgText.includes(t), `${t} in ${svgText}`);

    // One line each: the shares are of the lines, not of the takings (300 and 200).
    assert.deepEqual(await texts(page, '.slice-row'), ['面部护理 50%', '肩颈按摩 50%']);
    // The ring's centre is the headline's total, in ten thousands.
    assert.match(await text(page, '.ring-centre'), /总收入\s*¥0.1万/);
    assert.deepEqual(await texts(page, '.technician-name'), ['李娜', '王芳']);
    assert.deepEqual(await texts(page, '.technician-revenue'), ['¥300', '¥200']);
    const cell = page.locator(`.heat-cell[data-day="${weekdayOf(TODAY)}"][data-slot="18:00-21:00"]`);
    assert.equal((await cell.innerText()).trim(), '1');
    assert.deepEqual(await texts(page, '.customer-tile-value'), ['33:67', '67%', '1人', '0.3次']);
    // the order list loads after the figures: wait for its count, as the later tests do
    await page.locator('.orders-card .report-card-note', { hasText: /^3 条记录$/ }).waitFor();
    assert.equal(await page.locator('.insight-card .ant-col').count(), 0, 'the insight card shows its header only');

    await page.getByRole('button', { name: '昨 日' }).click();
    await page.locator('.figure-card[data-card="revenue"] .figure-title', { hasText: '昨日总收入' }).waitFor();
    await settled(page);
    assert.match(await figure(page, 'revenue'), /¥400\s+暂无对比数据/);
    // the order list loads after the figures: wait for its count, as the later tests do
    await page.locator('.orders-card .report-card-note', { hasText: /^1 条记录$/ }).waitFor();
    assert.deepEqual(pageErrors, []);
  });
});

test('a custom range compares with the days before it; clearing it goes back to seven days', async () => {
  await open({}, async (page, { base }) => {
    await page.goto(`${base}/analytics`);
    await settled(page);
    const search = page.getByRole('button', { name: /查\s*询/ });
    assert.equal(await search.isDisabled(), true);
    await pickRange(page, localDay(-13), localDay(-7));
    await page.locator('.figure-card[data-card="revenue"] .figure-title', { hasText: '7天总收入' }).waitFor();
    await settled(page);
    assert.equal(await page.locator('.report-toolbar .ant-btn-primary').count(), 0, 'no preset is active');
    assert.match(await figure(page, 'revenue'), /¥600\s+50%\s*较上期/);
    // the order list loads after the figures: wait for its count, as the later tests do
    await page.locator('.orders-card .report-card-note', { hasText: /^1 条记录$/ }).waitFor();
    assert.equal(await search.isDisabled(), false);
    await search.click();
    await settled(page);
    assert.match(await figure(page, 'revenue'), /7天总收入\s+¥600/);

    await clearPicker(page.locator('.report-range'));
    await page.locator('.figure-card[data-card="revenue"] .figure-title', { hasText: /^今日总收入$/ }).waitFor();
    await settled(page);
    // the seven days up to today: 500 + 400
    assert.match(await figure(page, 'revenue'), /¥900/);
  });
});

test('a row opens the order detail with its lines, payments and signature', async () => {
  await open({}, async (page, { base }) => {
    await page.goto(`${base}/analytics`);
    await page.getByRole('button', { name: '今 日' }).click();
    await page.locator('.orders-card .report-card-note', { hasText: '3 条记录' }).waitFor();
    await settled(page);
    const rows = await texts(page, '.order-list .ant-table-tbody tr.ant-table-row');
    assert.equal(rows.length, 3);
    // newest first, every status
    assert.equal(rows[0], `李四 面部护理 李娜 admin ¥999 已作废 未签 ${TODAY.slice(5)} 12:00`);
    assert.equal(rows[1], `散客 肩颈按摩 王芳 admin ¥200 已完成 未签 ${TODAY.slice(5)} 11:00`);
    assert.equal(rows[2], `张三 面部护理 李娜 admin ¥300 已完成 已签 ${TODAY.slice(5)} 10:30`);

    await page.locator('.order-list tr.ant-table-row', { hasText: '张三' }).click();
    const dialog = page.locator('.order-detail');
    await dialog.locator('.order-detail-no', { hasText: 'ORD-001' }).waitFor();
    const body = (await dialog.innerText()).replace(/\s+/g, ' ');
    for (const t of ['订单详情', '已完成', '已签字', '客户 张三', '金额 ¥300.00', '收银员 admin', `创建时间 ${TODAY} 10:30`, '服务项目', '支付记录', '微信 ¥300.00', '客户签名']) {
      assert.ok(body.includes(t), `${t} in ${body}`);
    }
    assert.deepEqual(await texts(page, '.order-detail-items .ant-table-tbody tr'), ['面部护理 李娜 2 ¥160 ¥320']);
    assert.match(await dialog.locator('.order-detail-signature').getAttribute('src'), /^data:image\/png;base64,/);
    await shot(page, 'analytics-order-detail');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    await page.locator('.order-list tr.ant-table-row', { hasText: '散客' }).click();
    await dialog.locator('.order-detail-no', { hasText: 'ORD-002' }).waitFor();
    const walkIn = (await dialog.innerText()).replace(/\s+/g, ' ');
    assert.ok(walkIn.includes('未签字') && walkIn.includes('暂无签名记录') && walkIn.includes('客户 散客') && !walkIn.includes('支付记录'), walkIn);
  });
});

test('reports page screenshots in a light and a dark theme', async () => {
  await open({}, async (page, { base }) => {
    await page.goto(`${base}/analytics`);
    await page.getByRole('button', { name: '今 日' }).click();
    await page.locator('.orders-card .report-card-note', { hasText: '3 条记录' }).waitFor();
    await settled(page);
    await shot(page, 'analytics-light');
    await setTheme(page, 'night-aurora');
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'night-aurora');
    await shot(page, 'analytics-dark');
  });
});

// ---------------------------------------------------------------- export

/** 105 orders on one day, their customer names starting with "=" to be kept as text. */
function fillExportDay(store, date) {
  customer(store, 'cx', '=HYPERLINK("x")', 'normal', '2020-01-01');
  store.sql(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 105)
     INSERT INTO orders (id, order_no, customer_id, total_amount, discount_amount, final_amount, status, created_at)
     SELECT 'x' || i, printf('EXP-%03d', i), 'cx', 100.5, 0.5, 100, 'completed', ?1 || printf(' 09:%02d:%02d', i / 60, i % 60) FROM n;`,
    date,
  );
  store.sql("INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, subtotal, created_at) VALUES ('xl', 'x105', 'service', 's', '面部护理', 50, 2, 100, ?1);", `${date} 09:01:45`);
}

test('the export writes every order of the range into the chosen file', async () => {
  const date = localDay(-30);
  fillExportDay(filled, date);
  await open({}, async (page, { base }) => {
    await page.goto(`${base}/analytics`);
    await settled(page);
    await pickRange(page, date, date);
    await page.locator('.orders-card .report-card-note', { hasText: '50 条记录' }).waitFor();
    const button = page.getByRole('button', { name: '导出报表' });
    await button.click();
    await toast(page, `已导出 105 条订单至 ${savePath}`);
    const bytes = readFileSync(savePath);
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const content = bytes.toString('utf8').slice(1);
    assert.equal(bytes.includes(0x0d), false, 'no CR bytes');
    assert.notEqual(content.at(-1), '\n', 'no final line break');
    const lines = content.split('\n');
    assert.equal(lines.length, 106);
    assert.equal(lines[0], '订单号,时间,客户,项目明细,总金额,优惠,实付,状态');
    // newest first: the last order of the day leads
    assert.equal(lines[1], `"EXP-105","${date} 09:01:45","'=HYPERLINK(""x"")","面部护理x2","100.5","0.5","100","已完成"`);
    assert.equal(lines[105], `"EXP-001","${date} 09:00:01","'=HYPERLINK(""x"")","-","100.5","0.5","100","已完成"`);

    // A range without orders warns and writes nothing.
    writeFileSync(savePath, 'before');
    await pickRange(page, '2001-01-01', '2001-01-02');
    await page.locator('.orders-card .report-card-note', { hasText: '0 条记录' }).waitFor();
    await button.click();
    await toast(page, '该时间段没有订单数据');
    assert.equal(readFileSync(savePath, 'utf8'), 'before');
  });
});

test('a cancelled save shows nothing, a failing one its error; the export needs the backup key', async () => {
  const cancelling = await startStore();
  const failing = await startStore({ env: { HARLUN_TEST_SAVE_PATH: path.join(tempDir('pos-e2e-nodir-'), 'missing', 'x.csv') } });
  try {
    for (const store of [cancelling, failing]) order(store, { id: 'q1', no: 'Q-1', at: `${TODAY} 09:00:00`, total: 10 });
    await open({ store: cancelling }, async (page, { base }) => {
      await page.goto(`${base}/analytics`);
      await settled(page);
      const save = page.waitForResponse((r) => r.url().endsWith('/__harness/invoke') && (r.request().postData() ?? '').includes('save_report_csv'));
      await page.getByRole('button', { name: '导出报表' }).click();
      assert.deepEqual(await (await save).json(), { ok: { success: false, error: '用户取消了保存' } });
      await page.waitForFunction(() => !document.querySelector('.report-toolbar .ant-btn-loading'));
      assert.equal(await page.locator('.ant-message-notice').count(), 0);
    });
    await open({ store: failing }, async (page, { base }) => {
      await page.goto(`${base}/analytics`);
      await settled(page);
      await page.getByRole('button', { name: '导出报表' }).click();
      await toast(page, '保存文件失败: ');
    });
    // The order list's failure stops the export with "导出失败".
    cancelling.sql('DROP TABLE order_items;');
    await open({ store: cancelling }, async (page, { base }) => {
      await page.goto(`${base}/analytics`);
      await settled(page);
      await page.getByRole('button', { name: '导出报表' }).click();
      await toast(page, '导出失败');
    });
  } finally {
    await Promise.all([cancelling.stop(), failing.stop()]);
  }
  // Without "settings.backup" (the key the LAN bridge asks for the save) there is no export button.
  await open({ user: staff(['analytics.view', 'dashboard.view']) }, async (page, { base }) => {
    await page.goto(`${base}/analytics`);
    await settled(page);
    assert.equal(await page.getByRole('button', { name: '导出报表' }).count(), 0);
  });
});

test('an account without the view keys sees the no-permission notice', async () => {
  for (const [route, keys] of [
    ['/dashboard', ['analytics.view']],
    ['/analytics', ['dashboard.view']],
  ]) {
    await open({ user: staff(keys) }, async (page, { base }) => {
      await page.goto(`${base}${route}`);
      await page.getByText('无权限访问').waitFor();
      assert.equal(await page.locator('.figure-card').count(), 0);
    });
  }
});

await runTests({
  setup: async () => {
    savePath = path.join(tempDir('pos-e2e-export-'), '订单明细.csv');
    filled = await startStore({ env: { HARLUN_TEST_SAVE_PATH: savePath } });
    fillStore(filled);
    assert.ok(existsSync(filled.home));
  },
});
