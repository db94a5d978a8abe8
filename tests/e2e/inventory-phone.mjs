// Browser tests of the phone stock page /m/inventory over the LAN test road: the page is served
// by the real LAN service (`pos-harness serve --lan`) at a phone viewport, logged in as a
// device, and books stock through POST /api/bridge with its own token.
//   node tests/e2e/inventory-phone.mjs [name-filter]
import assert from 'node:assert/strict';
import { runTests, shot, startStore, test, toastAfter, withPage } from './lib.mjs';

const PHONE = { width: 390, height: 844 };
const stockOf = (store, name) => Number(store.sql('SELECT stock_quantity FROM products WHERE name = ?1;', name));
const lastRow = (store) => store.sql("SELECT type || '|' || quantity || '|' || COALESCE(operator_id, '') || '|' || reason FROM inventory_records ORDER BY rowid DESC LIMIT 1;");

async function prepare(store) {
  const add = (data) => store.call('create_product', { data: { category: 'skincare', type: 'product', ...data } });
  await add({ name: '精华液', price: 100, stock_quantity: 20, low_stock_threshold: 5 });
  await add({ name: '面膜', price: 30, stock_quantity: 3, low_stock_threshold: 5 });
  await add({ name: '面部护理', type: 'service', price: 198 });
  // More goods than one page of the bridge's list (200): the page reads them all.
  store.sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 205)
    INSERT INTO products (id, name, category, type, price, stock_quantity, sort_order, created_at, updated_at)
    SELECT 'bulk-' || i, '批量' || printf('%03d', i), 'skincare', 'product', 9, 50, 5, '2026-01-01', '2026-01-01' FROM n;`);
}

/** The phone page as a device of an account on a seeded role (the manager's unless named) linked to employee 小王. */
async function openPhone(store, fn, roleId = 'role-manager') {
  await withPage({ viewport: PHONE }, async (page, { pageErrors }) => {
    const employee = await store.call('create_employee', { data: { name: '小王' } });
    const username = `stock${Date.now()}`;
    const accountId = await store.call('admin_create_user_account', { username, password: 'Passw0rd!', accountType: 'employee', roleId, employeeId: employee.id });
    assert.ok(accountId);
    const login = await fetch(`${store.lanUrl}/api/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ username, password: 'Passw0rd!' }),
    }).then((r) => r.json());
    assert.ok(login.token, JSON.stringify(login));
    await page.addInitScript((token) => localStorage.setItem('mobile_auth_token', token), login.token);
    await page.goto(`${store.lanUrl}/m/inventory`);
    await page.locator('.mobile-inventory h2', { hasText: '进销存' }).waitFor();
    await fn(page);
    assert.deepEqual(pageErrors, []);
  });
}

test('stock in and out from the goods list, booked under the session account', async (store) => {
  await openPhone(store, async (page) => {
    await page.locator('.stock-card').first().waitFor();
    // Every page of goods, never the service.
    await page.locator('.stock-search input').fill('批量205');
    await page.locator('.stock-card', { hasText: '批量205' }).waitFor();
    await page.locator('.stock-search input').fill('');
    assert.equal(await page.locator('.stock-card', { hasText: '面部护理' }).count(), 0);
    assert.equal(await page.locator('.low-badge').innerText(), '1');
    await shot(page, 'phone-inventory-list');

    const card = page.locator('.stock-card', { hasText: '精华液' });
    await card.locator('.btn-stock-in').click();
    const inDialog = page.locator('.phone-stock-in');
    await inDialog.locator('.amount-input input').fill('4');
    await shot(page, 'phone-inventory-stock-in');
    await toastAfter(page, '入库成功: 精华液 +4', () => inDialog.getByRole('button', { name: '确认入库' }).click());
    assert.equal(stockOf(store, '精华液'), 24);
    assert.equal(lastRow(store), 'in|4|小王|手动入库');
    await card.locator('.stock-qty', { hasText: '24' }).waitFor();

    await card.locator('.btn-stock-out').click();
    const outDialog = page.locator('.phone-stock-out');
    await outDialog.locator('.amount-input input').fill('3');
    await outDialog.locator('.reason-chip', { hasText: '损耗' }).click();
    await toastAfter(page, '出库成功: 精华液 -3', () => outDialog.getByRole('button', { name: '确认出库' }).click());
    assert.equal(stockOf(store, '精华液'), 21);
    assert.equal(lastRow(store), 'out|3|小王|损耗');

    // The low tab lists only the goods at or below their threshold.
    await page.locator('.tab-alert').click();
    await page.locator('.stock-card').first().waitFor();
    assert.deepEqual(await page.locator('.stock-card .stock-name').allInnerTexts(), ['面膜']);
    // Too much: the bridge's refusal in the toast; nothing moves.
    await page.locator('.stock-card', { hasText: '面膜' }).locator('.btn-stock-out').click();
    await outDialog.locator('.amount-input input').fill('3');
    store.sql("UPDATE products SET stock_quantity = 1 WHERE name = '面膜';");
    await toastAfter(page, '出库失败: Error: 库存不足或产品不存在', () => outDialog.getByRole('button', { name: '确认出库' }).click());
    assert.equal(stockOf(store, '面膜'), 1);
    await outDialog.getByRole('button', { name: /^取\s*消$/ }).click();
  });
});

test('a stock-take and the records tab', async (store) => {
  await openPhone(store, async (page) => {
    await page.locator('.stock-card').first().waitFor();
    await page.locator('.tab-stocktake').click();
    await page.getByRole('button', { name: '开始盘点' }).click();
    const before = store.sql('SELECT COUNT(*) FROM stock_takings;');
    await toastAfter(page, '没有差异', () => page.getByRole('button', { name: /^提\s*交$/ }).click());
    assert.equal(store.sql('SELECT COUNT(*) FROM stock_takings;'), before);
    // Services are counted too.
    await page.locator('.count-line', { hasText: '面部护理' }).waitFor();
    await page.locator('.count-line', { hasText: '面膜' }).locator('.count-input input').fill('6');
    await page.locator('.count-line', { hasText: '面膜' }).getByText('+5').waitFor();
    await page.locator('.count-diff', { hasText: '差异 1 项' }).waitFor();
    await shot(page, 'phone-inventory-stocktake');
    await toastAfter(page, '盘点已提交', () => page.getByRole('button', { name: /^提\s*交$/ }).click());
    assert.equal(stockOf(store, '面膜'), 6);
    assert.equal(lastRow(store), 'in|5|小王|盘点调整');
    assert.equal(store.sql('SELECT COUNT(*) FROM stock_takings;'), String(Number(before) + 1));
    await page.getByRole('button', { name: '开始盘点' }).waitFor();

    await page.locator('.tab-records').click();
    await page.locator('.ledger-card').first().waitFor();
    const first = page.locator('.ledger-card').first();
    assert.ok((await first.innerText()).includes('面膜'));
    assert.ok((await first.innerText()).includes('调整') || (await first.innerText()).includes('入库'));
    await page.locator('.ledger-card', { hasText: '损耗' }).locator('.ledger-qty', { hasText: /^3$/ }).waitFor();
    await shot(page, 'phone-inventory-records');
  });
});

test('a receptionist sees the goods and records but no stock booking she would be refused', async (store) => {
  await openPhone(
    store,
    async (page) => {
      await page.locator('.stock-card', { hasText: '精华液' }).waitFor();
      for (const control of ['.btn-stock-in', '.btn-stock-out', '.tab-stocktake']) assert.equal(await page.locator(control).count(), 0, control);
      // the records read under inventory.view; the other tests' rows, or none when run alone
      await page.locator('.tab-records').click();
      await page.locator('.ledger-card, .mobile-inventory .ant-empty').first().waitFor();
    },
    'role-receptionist',
  );
});

runTests({
  setup: async () => {
    const store = await startStore({ shim: false, lan: true });
    await prepare(store);
    await store.call('update_mobile_config', { accessEnabled: true });
    return store;
  },
});
