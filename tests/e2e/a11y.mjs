// Every page of the page table through axe-core, as the administrator: the desktop pages at
// desktop size in the store PC's window (the host shim), the phone pages at phone size on the
// real LAN service, the open pages without a session; each in the default theme and in a dark
// one. Any serious or critical violation, or one of a rule a Lighthouse accessibility score
// counts (lib.mjs's axeViolations), fails its page and is printed with its rule, its element and
// axe's summary of what is wrong. The store holds a little of everything (member
// levels, a service with its consumable, orders, an appointment) so that tags, badges and tables
// are on the page when it is checked.
//   node tests/e2e/a11y.mjs [name-filter]
// fillStore is exported for other checks of the same pages (a scorer run by hand);
// the suite itself runs only when this file is the one started.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ADMIN, axeViolations, deviceLogin, hookScript, localDay, pathOf, runTests, startStore, test, uiDir, withPage } from './lib.mjs';

const DESKTOP = { width: 1440, height: 900 };
const PHONE = { width: 390, height: 844 };
const THEMES = ['rose-gold', 'obsidian'];
export const CUSTOMER = 'c-gold';

/**
 * The page table's rows as { path, frame }, read from its source so that a page added there is
 * checked here without a word more. Route parameters take the fixture's customer.
 */
function pageRows() {
  const source = readFileSync(path.join(uiDir, 'src/shell/pageTable.tsx'), 'utf8');
  const rows = [...source.matchAll(/path: '([^']+)',\s*frame: '(open|desktop|phone)'/g)].map(([, p, frame]) => ({
    path: p.replace(':id', CUSTOMER),
    frame,
  }));
  // A table written another way must not leave the suite checking nothing.
  assert.ok(rows.length >= 20, `only ${rows.length} rows read from the page table`);
  return rows;
}

export async function fillStore(store) {
  const today = localDay(0);
  const product = (data) => store.call('create_product', { data });
  const facial = await product({ name: '美白护理', category: '面部护理', type: 'service', price: 199, duration: 60 });
  const mask = await product({ name: '美白面膜', category: '耗材', type: 'product', price: 30, stock_quantity: 0, unit: '盒' });
  await product({ name: '玫瑰面霜', category: '护肤', type: 'product', price: 88, stock_quantity: 12 });
  store.sql(
    "INSERT INTO service_consumables (id, service_id, consumable_id, quantity, created_at) VALUES ('sc1', ?1, ?2, 1, datetime('now'));",
    facial.id,
    mask.id,
  );
  await store.call('create_employee', { data: { name: '李娜', role: 'technician' } });
  store.sql(
    "INSERT INTO customers (id, name, phone, member_level, join_date, created_at, updated_at) VALUES (?1, '张三', '13800001111', 'gold', ?2, ?2, ?2), ('c-plain', '李四', '13900002222', 'normal', ?2, ?2, ?2);",
    CUSTOMER,
    today,
  );
  for (const [id, status] of [
    ['o1', 'completed'],
    ['o2', 'voided'],
  ]) {
    store.sql(
      "INSERT INTO orders (id, order_no, customer_id, total_amount, discount_amount, final_amount, status, created_at, created_by) VALUES (?1, ?2, ?3, 199, 0, 199, ?4, ?5, 'ua-admin');",
      id, `ORD-${id}`, CUSTOMER, status, `${today} 10:30:00`,
    );
    store.sql(
      "INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, subtotal, created_at) VALUES (?1, ?2, 'service', 'svc', '美白护理', 199, 1, 199, ?3);",
      `${id}-l`, id, `${today} 10:30:00`,
    );
    store.sql("INSERT INTO payments (id, order_id, method, amount, created_at) VALUES (?1, ?2, 'wechat', 199, ?3);", `${id}-p`, id, `${today} 10:30:00`);
  }
  store.sql("INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) VALUES ('ap1', ?1, ?2, 'pending', ?2);", CUSTOMER, `${today} 20:00:00`);
}

/** The page as it stands once loaded: its frame's content drawn, nothing loading, the network quiet. */
async function loaded(page, frame) {
  const content = { desktop: 'main.desktop-content > :not(.page-loading)', phone: 'main.mobile-content > :not(.page-loading)', open: '#root > *' }[frame];
  await page.locator(content).first().waitFor();
  await page.waitForLoadState('networkidle');
  await page.waitForFunction(() => !document.querySelector('.page-loading, .ant-spin-spinning, .ant-skeleton, [aria-busy="true"]'));
}

/** Puts the chosen theme on this device before any page script runs. */
function chooseTheme(theme) {
  localStorage.setItem('harlunai-theme', theme);
}

/**
 * The violations of the rows of `frame` in `theme`, as "path: rule (impact) element: message"
 * lines; `prepare(page)` readies each fresh page (its session) before it opens the row. A framed
 * page must stay on its own path: a guard sending it elsewhere would leave the page unchecked.
 */
async function checkPages(rows, theme, { frame, viewport, base, init, prepare = async () => {} }) {
  const found = [];
  for (const row of rows) {
    await withPage({ viewport, init }, async (page) => {
      // The page's clock at noon of the store's day, so that the evening booking is neither
      // under way nor past (a past card is drawn faded) whenever the suite runs.
      await page.clock.setFixedTime(new Date(`${localDay(0)}T12:00:00`));
      await page.addInitScript(chooseTheme, theme);
      await prepare(page);
      await page.goto(`${base}${row.path}`);
      await loaded(page, frame);
      if (frame !== 'open') assert.equal(pathOf(page), row.path);
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme, `${row.path} is in ${theme}`);
      for (const v of await axeViolations(page)) found.push(`${row.path}: ${v}`);
    });
  }
  return found;
}

let store;
let rows;
let phoneToken;
const ofFrame = (frame) => rows.filter((r) => r.frame === frame);
const failIfAny = (found) => {
  if (found.length > 0) assert.fail(`${found.length} violations:\n     ${found.join('\n     ')}`);
};

for (const theme of THEMES) {
  test(`desktop pages in ${theme}: no axe violation that fails the page`, async () => {
    failIfAny(await checkPages(ofFrame('desktop'), theme, { frame: 'desktop', viewport: DESKTOP, base: store.url, init: [hookScript, { user: ADMIN }] }));
  });

  test(`phone pages in ${theme}: no axe violation that fails the page`, async () => {
    // The phones follow the store's phone theme.
    await store.call('update_mobile_config', { mobileTheme: theme });
    const prepare = (page) => page.addInitScript((token) => localStorage.setItem('mobile_auth_token', token), phoneToken);
    failIfAny(await checkPages(ofFrame('phone'), theme, { frame: 'phone', viewport: PHONE, base: store.lanUrl, prepare }));
  });

  test(`open pages in ${theme}: no axe violation that fails the page`, async () => {
    const open = ofFrame('open');
    const onPhone = (r) => r.path.startsWith('/m/');
    failIfAny([
      ...(await checkPages(open.filter((r) => !onPhone(r)), theme, { frame: 'open', viewport: DESKTOP, base: store.url })),
      ...(await checkPages(open.filter(onPhone), theme, { frame: 'open', viewport: PHONE, base: store.lanUrl })),
    ]);
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) runTests({
  setup: async () => {
    store = await startStore({ lan: true });
    rows = pageRows();
    await fillStore(store);
    // The administrator's phone session; each phone page starts with its token.
    phoneToken = (await deviceLogin(store, { username: 'admin' })).token;
    return store;
  },
});
