// Browser tests of the desktop inventory page: Debian's Chromium driven by playwright-core
// against `pos-harness serve` with the host shim (the real dispatcher on a fresh data directory).
//   node tests/e2e/inventory.mjs [name-filter]
// Prints "N passed, M failed" last.
import assert from 'node:assert/strict';
import { ADMIN, answerConfirm, chooseOption, hookScript, pickOption, runTests, shot, staffUser, startStore, test, toastAfter, withPage } from './lib.mjs';

/** Picks an option of the antd select whose trigger has this class. */
const choose = (page, selectClass, text) => pickOption(page, page.locator(`.${selectClass}`), text);

const stockOf = (store, name) => Number(store.sql('SELECT stock_quantity FROM products WHERE name = ?1;', name));

/** Three named goods, a service the page never shows, and 105 numbered goods behind them. */
async function prepare(store) {
  const add = (data) => store.call('create_product', { data: { category: 'skincare', type: 'product', ...data } });
  await add({ name: '精华液', brand: '兰', price: 100, cost_price: 40, stock_quantity: 20, low_stock_threshold: 5, sort_order: 0 });
  await add({ name: '面膜', brand: '露', price: 30, stock_quantity: 3, low_stock_threshold: 5, sort_order: 0 });
  await add({ name: '棉片', price: 5, stock_quantity: 0, sort_order: 0 });
  await add({ name: '面部护理', type: 'service', price: 198, duration: 60 });
  store.sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 105)
    INSERT INTO products (id, name, category, type, price, stock_quantity, sort_order, created_at, updated_at)
    SELECT 'bulk-' || i, '批量' || printf('%03d', i), 'skincare', 'product', 9, 50, 5, '2026-01-01', '2026-01-01' FROM n;`);
}

const open = (store, user, fn) =>
  withPage({ init: [hookScript, { user }] }, async (page, { pageErrors }) => {
    await page.goto(`${store.url}/inventory`);
    await page.locator('.inventory-page h3', { hasText: '进销存管理' }).waitFor();
    await fn(page);
    assert.deepEqual(pageErrors, []);
  });

test('figures, stock in and out through the picker, and the latest movements', async (store) => {
  await open(store, ADMIN, async (page) => {
    const figure = (label) => page.locator('.inventory-figure', { hasText: label }).locator('.figure-value');
    await page.locator('.overview-row').first().waitFor();
    assert.equal(await figure('产品总数').innerText(), '108');
    assert.equal(await figure('库存预警').innerText(), '2');
    // Every page of the catalogue is read: all 108 goods, never the service.
    await page.locator('.overview-row', { hasText: '批量105' }).waitFor();
    assert.equal(await page.locator('.overview-row').count(), 108);
    assert.equal(await page.locator('.overview-row', { hasText: '面部护理' }).count(), 0);
    assert.ok(await page.locator('.overview-row', { hasText: '棉片' }).getByText('缺货').isVisible());
    // The opening stock of the created goods is the first movement.
    await page.locator('.latest-row', { hasText: '精华液' }).getByText('+20').waitFor();
    await shot(page, 'inventory-home');

    // Stock in: the picker finds a good beyond the first page.
    // The opening stock of two created goods was booked in today as well.
    await page.locator('.inventory-tile', { hasText: '入库' }).click();
    await page.locator('.stock-picker .picker-search input').fill('批量104');
    await page.locator('.stock-picker .picker-row', { hasText: '批量104' }).click();
    const dialog = page.locator('.stock-in-dialog');
    await dialog.getByText('当前库存: 50 件').waitFor();
    await dialog.locator('input').first().fill('5');
    await toastAfter(page, '入库成功', () => dialog.getByRole('button', { name: '确认入库' }).click());
    assert.equal(stockOf(store, '批量104'), 55);
    assert.equal(store.sql("SELECT operator_id || '|' || reason FROM inventory_records ORDER BY rowid DESC LIMIT 1;"), '王店长|手动入库');
    await page.locator('.latest-row', { hasText: '批量104' }).getByText('+5').waitFor();
    await page.locator('.inventory-figure', { hasText: '今日入库' }).getByText('3 项').waitFor();

    // Stock out with a reason; the note is collected only.
    await page.locator('.inventory-tile', { hasText: '出库' }).click();
    await page.locator('.stock-picker .picker-search input').fill('面');
    await page.locator('.stock-picker .picker-row', { hasText: '面膜' }).click();
    const out = page.locator('.stock-out-dialog');
    await out.locator('.ant-input-number input').fill('2');
    await out.locator('.ant-select').click();
    await page.locator('.ant-select-dropdown:visible .ant-select-item-option', { hasText: '损耗' }).click();
    await out.locator('textarea').fill('破损');
    await shot(page, 'inventory-stock-out');
    await toastAfter(page, '出库成功', () => out.getByRole('button', { name: '确认出库' }).click());
    assert.equal(stockOf(store, '面膜'), 1);
    assert.equal(store.sql("SELECT operator_id || '|' || reason FROM inventory_records ORDER BY rowid DESC LIMIT 1;"), '王店长|损耗');
    await page.locator('.latest-row', { hasText: '面膜' }).getByText('-2').waitFor();

    // More than the stock, or no positive whole number: the form refuses under the field, says
    // how many are left, keeps what was typed and sends nothing.
    const ledger = () => store.sql('SELECT COUNT(*) FROM inventory_records;');
    const rows = ledger();
    for (const [name, typed, text] of [
      ['面膜', '500', '出库数量不能超过当前库存，仅剩 1 件'],
      ['棉片', '3', '出库数量不能超过当前库存，仅剩 0 件'],
      ['面膜', '0', '数量必须大于0'],
    ]) {
      await page.locator('.inventory-tile', { hasText: '出库' }).click();
      await page.locator('.stock-picker .picker-search input').fill(name);
      await page.locator('.stock-picker .picker-row', { hasText: name }).click();
      await out.locator('.ant-input-number input').fill(typed);
      await out.getByRole('button', { name: '确认出库' }).click();
      await out.locator('.ant-form-item-explain-error', { hasText: text }).waitFor();
      assert.equal(await out.locator('.ant-input-number input').inputValue(), typed);
      await out.getByRole('button', { name: /^取\s*消$/ }).click();
      await out.waitFor({ state: 'detached' });
    }
    assert.equal(stockOf(store, '面膜'), 1);
    assert.equal(stockOf(store, '棉片'), 0);
    assert.equal(ledger(), rows);
  });
});

test('a stock-take with differences and its history detail', async (store) => {
  await open(store, ADMIN, async (page) => {
    await page.locator('.overview-row').first().waitFor();
    await page.locator('.inventory-tile', { hasText: '盘点' }).click();
    // Nothing differs: nothing is sent.
    await page.getByRole('button', { name: '开始盘点' }).click();
    const before = store.sql('SELECT COUNT(*) FROM stock_takings;');
    await toastAfter(page, '没有差异', () => page.getByRole('button', { name: '提交盘点' }).click());
    assert.equal(store.sql('SELECT COUNT(*) FROM stock_takings;'), before);
    assert.equal(await page.locator('.count-sheet .ant-table-pagination').getByText('共 108 项').count(), 1);
    const line = (name) => page.locator('.count-sheet tr', { hasText: name });
    await line('精华液').locator('input').fill('18');
    await line('精华液').getByText('-2 盘亏').waitFor();
    await line('棉片').locator('input').fill('4');
    await line('棉片').getByText('+4 盘盈').waitFor();
    await page.locator('.count-diff', { hasText: '差异: 2 项' }).waitFor();
    await shot(page, 'inventory-stocktake');
    // Asked first: cancelled, nothing is sent; confirmed, the page says what it did.
    const ask = '2 项产品的实际库存与系统库存不同，提交后按实际库存调整。';
    await page.getByRole('button', { name: '提交盘点' }).click();
    await page.locator('.ant-modal-confirm', { hasText: ask }).waitFor();
    await answerConfirm(page, '确认提交盘点', '取消');
    assert.equal(store.sql('SELECT COUNT(*) FROM stock_takings;'), before);
    assert.equal(stockOf(store, '精华液'), 20);
    await page.getByRole('button', { name: '提交盘点' }).click();
    await toastAfter(page, '盘点已提交，已按实际库存调整 2 项', () => answerConfirm(page, '确认提交盘点', '提交盘点'));
    await page.locator('.takings-table tbody tr', { hasText: '2' }).first().waitFor();
    assert.equal(stockOf(store, '精华液'), 18);
    assert.equal(stockOf(store, '棉片'), 4);
    assert.equal(store.sql('SELECT COUNT(*) FROM stock_takings;'), String(Number(before) + 1));
    await page.locator('.takings-table .taking-detail').first().click();
    const detail = page.locator('.taking-detail-dialog');
    await detail.getByText(/日期: .* \| 差异总量: 6 \| 备注: 无/).waitFor();
    assert.equal(await detail.locator('tbody tr').count(), 2);
    await shot(page, 'inventory-stocktake-detail');
    await detail.getByRole('button', { name: '关闭' }).click();
  });
});

test('the records view and its filters', async (store) => {
  await open(store, ADMIN, async (page) => {
    await page.locator('.latest-panel .panel-link').click();
    const rows = page.locator('.records-table tbody tr.ant-table-row');
    await rows.first().waitFor();
    const all = await rows.count();
    assert.ok(all >= 4, `rows: ${all}`);
    await page.locator('.records-view').getByText(`共 ${all} 条`).waitFor();
    // The type filter reloads at once.
    // The stock-out and the stock-take's decrease are both out.
    await choose(page, 'records-type', '出库');
    await page.locator('.records-view').getByText('共 2 条').waitFor();
    assert.equal(await rows.count(), 2);
    assert.ok((await page.locator('.records-table').innerText()).includes('面膜'));
    await shot(page, 'inventory-records');
    await page.locator('.records-type .ant-select-clear').click({ force: true });
    await page.locator('.records-view').getByText(`共 ${all} 条`).waitFor();
  });
});

test('adding and editing a good and a category with inventory.manage', async (store) => {
  await open(store, ADMIN, async (page) => {
    await page.locator('.inventory-tile', { hasText: '产品管理' }).click();
    await page.locator('.products-table tbody tr.ant-table-row').first().waitFor();
    await page.locator('.product-search input').fill('面膜');
    assert.equal(await page.locator('.products-table tbody tr.ant-table-row').count(), 1);
    await page.locator('.product-search input').fill('');

    await page.getByRole('button', { name: '添加产品' }).click();
    const dialog = page.locator('.product-dialog');
    await dialog.getByPlaceholder('产品名称').fill('护手霜');
    await pickOption(page, dialog.locator('.ant-select'), '护肤类');
    await dialog.getByPlaceholder('盒、瓶、支').fill('支');
    await dialog.locator('.ant-form-item', { hasText: '售价' }).locator('input').fill('39');
    await dialog.locator('.ant-form-item', { hasText: '当前库存' }).locator('input').fill('3');
    await toastAfter(page, '已添加', () => dialog.getByRole('button', { name: /^添\s*加$/ }).click());
    assert.equal(store.sql("SELECT price || '|' || stock_quantity || '|' || low_stock_threshold || '|' || unit || '|' || category FROM products WHERE name = '护手霜';"), '39.0|3|10|支|skincare');

    await page.locator('.product-search input').fill('护手霜');
    await page.locator('.products-table tbody tr', { hasText: '护手霜' }).locator('.action-edit').click();
    await dialog.locator('.ant-form-item', { hasText: '售价' }).locator('input').fill('45');
    await toastAfter(page, '已更新', () => dialog.getByRole('button', { name: /^保\s*存$/ }).click());
    assert.equal(store.sql("SELECT price || '|' || unit FROM products WHERE name = '护手霜';"), '45.0|支');

    await page.getByRole('button', { name: '管理分类' }).click();
    const cats = page.locator('.category-dialog');
    await cats.getByPlaceholder('如: 护肤类').fill('美睫');
    // The good's message of the same text goes first.
    await page.locator('.ant-message-notice', { hasText: '已添加' }).waitFor({ state: 'detached' });
    await toastAfter(page, '已添加', () => cats.locator('.category-save').click());
    await cats.locator('.category-row', { hasText: '美睫' }).waitFor();
    assert.equal(store.sql("SELECT value FROM product_categories WHERE label = '美睫';"), '美睫');
    await cats.locator('.category-row', { hasText: '美睫' }).locator('.category-edit').click();
    await cats.getByPlaceholder('如: 护肤类').fill('美睫类');
    await page.locator('.ant-message-notice', { hasText: '已更新' }).waitFor({ state: 'detached' });
    await toastAfter(page, '已更新', () => cats.locator('.category-save').click());
    assert.equal(store.sql("SELECT value FROM product_categories WHERE label = '美睫类';"), '美睫类');
    await shot(page, 'inventory-categories');
  });
});

test('the product form refuses negative figures under their fields; an edited good keeps its stock read-only', async (store) => {
  await open(store, ADMIN, async (page) => {
    await page.locator('.inventory-tile', { hasText: '产品管理' }).click();
    await page.locator('.products-table tbody tr.ant-table-row').first().waitFor();
    const before = store.sql('SELECT COUNT(*) FROM products;');
    await page.getByRole('button', { name: '添加产品' }).click();
    const dialog = page.locator('.product-dialog');
    const field = (label) => dialog.locator('.ant-form-item', { hasText: label });
    await dialog.getByPlaceholder('产品名称').fill('负价货');
    await pickOption(page, dialog.locator('.ant-select'), '护肤类');
    await field('成本价').locator('input').fill('-1');
    await field('售价').locator('input').fill('-99');
    await field('当前库存').locator('input').fill('-5');
    await field('最低库存').locator('input').fill('-1');
    await dialog.getByRole('button', { name: /^添\s*加$/ }).click();
    for (const [label, text] of [
      ['成本价', '成本价不能为负数'],
      ['售价', '价格不能为负数'],
      ['当前库存', '库存不能为负数'],
      ['最低库存', '库存预警值不能为负数'],
    ])
      await field(label).locator('.ant-form-item-explain-error', { hasText: text }).waitFor();
    await shot(page, 'inventory-product-refused');
    assert.equal(store.sql('SELECT COUNT(*) FROM products;'), before);
    await dialog.getByRole('button', { name: /^取\s*消$/ }).click();

    // Editing: the stock shows but cannot be changed here.
    await page.locator('.product-search input').fill('精华液');
    await page.locator('.products-table tbody tr', { hasText: '精华液' }).locator('.action-edit').click();
    await field('当前库存').getByText('库存请通过入库、出库或盘点调整').waitFor();
    assert.equal(await dialog.locator('.stock-field input').isDisabled(), true);
    assert.equal(await dialog.locator('.stock-field input').inputValue(), String(stockOf(store, '精华液')));
    await dialog.getByRole('button', { name: /^取\s*消$/ }).click();
  });
});

test('without inventory.manage the products view stays empty', async (store) => {
  await open(store, staffUser(['inventory.view', 'inventory.stock']), async (page) => {
    await page.locator('.overview-row').first().waitFor();
    assert.equal(await page.locator('.inventory-tile', { hasText: '产品管理' }).count(), 0);
    await page.locator('.overview-panel .panel-link').click();
    await page.getByText('返回').waitFor();
    assert.equal(await page.locator('.products-view').count(), 0);
    await shot(page, 'inventory-no-manage');
  });
});

// ---------------------------------------------------------------- the service items tab

const openServices = (store, fn) =>
  withPage({ init: [hookScript, { user: ADMIN }] }, async (page, { pageErrors }) => {
    await page.goto(`${store.url}/settings`);
    await page.locator('[data-tab-key="services"]').click();
    await page.locator('.services-table tbody tr', { hasText: '面部护理' }).waitFor();
    await fn(page);
    assert.deepEqual(pageErrors, []);
  });

/** Chooses a good in a consumable line through the server's search. */
const pickConsumable = (page, line, text) => chooseOption(page, line.locator('.consumable-select input'), text, text);

test('the services tab adds a service with a rate and two consumables', async (store) => {
  await openServices(store, async (page) => {
    await page.getByRole('button', { name: '新增项目' }).click();
    const dialog = page.locator('.service-dialog');
    await dialog.getByPlaceholder('请输入项目名称').fill('肩颈按摩');
    await dialog.getByPlaceholder('请输入价格').fill('168');
    await dialog.getByPlaceholder('请输入时长').fill('45');
    await dialog.locator('.ant-form-item', { hasText: '技师提成比例' }).locator('input').fill('15');
    await dialog.getByRole('button', { name: '添加耗材' }).click();
    await dialog.getByRole('button', { name: '添加耗材' }).click();
    const lines = dialog.locator('.consumable-line');
    // The good behind the first page of the catalogue is found by the server's search.
    await pickConsumable(page, lines.nth(0), '批量103');
    await lines.nth(0).locator('.consumable-quantity input').fill('2');
    await pickConsumable(page, lines.nth(1), '精华液');
    await shot(page, 'services-add');
    await toastAfter(page, '项目添加成功', () => dialog.getByRole('button', { name: /确\s*定|OK/ }).click());
    const id = store.sql("SELECT id FROM products WHERE name = '肩颈按摩';");
    assert.equal(store.sql('SELECT price || \'|\' || duration || \'|\' || category FROM products WHERE id = ?1;', id), '168.0|45|默认分类');
    assert.equal(Number(store.sql('SELECT commission_rate FROM service_commission_rates WHERE service_id = ?1;', id)), 0.15);
    assert.equal(store.sql("SELECT group_concat(p.name || 'x' || sc.quantity, ',') FROM service_consumables sc JOIN products p ON p.id = sc.consumable_id WHERE sc.service_id = ?1 ORDER BY p.name;", id).split(',').sort().join(','), '批量103x2,精华液x1');
    const row = page.locator('.services-table tbody tr', { hasText: '肩颈按摩' });
    await row.getByText('15%').waitFor();
    await row.getByText('2 种').waitFor();
  });
});

test('the services tab refuses a negative price and a duration outside a day', async (store) => {
  await openServices(store, async (page) => {
    const before = store.sql("SELECT COUNT(*) || '|' || group_concat(price || ':' || duration) FROM products WHERE type = 'service';");
    await page.getByRole('button', { name: '新增项目' }).click();
    const dialog = page.locator('.service-dialog');
    await dialog.getByPlaceholder('请输入项目名称').fill('负价项目');
    const ok = () => dialog.getByRole('button', { name: /确\s*定|OK/ }).click();
    for (const [price, duration, texts] of [
      ['-50', '-10', ['价格不能为负数', '服务时长须在1到1440分钟之间']],
      ['98', '0', ['服务时长须在1到1440分钟之间']],
      ['98', '1441', ['服务时长须在1到1440分钟之间']],
    ]) {
      await dialog.getByPlaceholder('请输入价格').fill(price);
      await dialog.getByPlaceholder('请输入时长').fill(duration);
      await ok();
      for (const text of texts) await dialog.locator('.ant-form-item-explain-error', { hasText: text }).waitFor();
    }
    await dialog.getByRole('button', { name: /取\s*消|Cancel/ }).click();
    // An edited service is held to the same bounds.
    await page.locator('.services-table tbody tr', { hasText: '面部护理' }).locator('.service-edit').click();
    await dialog.getByPlaceholder('请输入时长').fill('-10');
    await ok();
    await dialog.locator('.ant-form-item-explain-error', { hasText: '服务时长须在1到1440分钟之间' }).waitFor();
    await dialog.getByRole('button', { name: /取\s*消|Cancel/ }).click();
    assert.equal(store.sql("SELECT COUNT(*) || '|' || group_concat(price || ':' || duration) FROM products WHERE type = 'service';"), before);
  });
});

test('editing a service price keeps its cost price and unit', async (store) => {
  store.sql("UPDATE products SET cost_price = 50, unit = '次', category = 'facial' WHERE name = '面部护理';");
  await openServices(store, async (page) => {
    await page.locator('.services-table tbody tr', { hasText: '面部护理' }).locator('.service-edit').click();
    const dialog = page.locator('.service-dialog');
    await dialog.getByPlaceholder('请输入价格').fill('228');
    await toastAfter(page, '项目修改成功', () => dialog.getByRole('button', { name: /确\s*定|OK/ }).click());
    assert.equal(store.sql("SELECT price || '|' || cost_price || '|' || unit || '|' || category FROM products WHERE name = '面部护理';"), '228.0|50.0|次|facial');
    await page.locator('.services-table tbody tr', { hasText: '面部护理' }).getByText('¥228').waitFor();
    await shot(page, 'services-list');
  });
});

runTests({
  setup: async () => {
    const store = await startStore();
    await prepare(store);
    return store;
  },
});
