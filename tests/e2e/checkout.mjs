// Browser tests of the desktop cashier page and its receipt: Debian's Chromium driven by
// playwright-core against `pos-harness serve` with the host shim (the real dispatcher on a
// fresh data directory per test). Fixtures are made through the real commands.
//   node tests/e2e/checkout.mjs [name-filter]
import assert from 'node:assert/strict';
import { addCashierItem, ADMIN, allowDesktopSignatureRequest, answerConfirm, answerDialog, button, chooseCashierCustomer as chooseCustomer, connectTablet, deviceLogin, hookScript, localDay, optionsOf, payCashierLine as pay, pickOption, runTests, shot, startStore, test, toast, toastAfter, withPage } from './lib.mjs';


/** The store's catalogue, staff, customers and coupons of these tests. */
async function fixtures(store) {
  const product = (data) => store.call('create_product', { data });
  const f = {};
  f.facial = await product({ name: '补水护理', category: '面部护理', type: 'service', price: 199, duration: 60 });
  f.massage = await product({ name: '肩颈按摩', category: '身体护理', type: 'service', price: 128, duration: 45 });
  f.cream = await product({ name: '玫瑰面霜', category: '护肤', type: 'product', price: 88, stock_quantity: 2 });
  f.wang = await store.call('create_employee', { data: { name: '小王', role: 'technician' } });
  f.li = await store.call('create_employee', { data: { name: '小李', role: 'technician' } });
  f.lin = await store.call('create_customer', { data: { name: '林小姐', phone: '13800001111', gender: 'female', member_level: 'gold' } });
  f.zhou = await store.call('create_customer', { data: { name: '周先生', phone: '13900002222', gender: 'male' } });
  const coupon = (c) =>
    store.call('create_coupon', { coupon: { total_count: 100, per_customer_limit: 1, start_date: localDay(), end_date: localDay(30), is_active: true, min_spend: 0, ...c } });
  await coupon({ name: '新客85', type: 'percentage', value: 15, min_spend: 100 });
  await coupon({ name: '满减30', type: 'fixed', value: 30 });
  f.coupons = await store.call('list_coupons');
  return f;
}

/** A cashier page on a fresh store with the fixtures; fn(page, { store, f, pageErrors }). */
async function withBilling(opts, fn) {
  const store = await startStore({ lan: opts.lan ?? false });
  try {
    const f = await fixtures(store);
    if (opts.prepare) await opts.prepare(store, f);
    const init = [hookScript, { user: opts.user ?? ADMIN }];
    await withPage({ viewport: { width: 1440, height: 900 }, init }, async (page, { pageErrors, context }) => {
      if (opts.context) await opts.context(context);
      await page.goto(`${store.url}/billing`);
      await page.locator('.billing-page').waitFor();
      await fn(page, { store, f, pageErrors, context });
    });
  } finally {
    await store.stop();
  }
}

const stepTitle = async (page) => (await page.locator('.step-title').innerText()).trim();
// The services of the fixtures under their category chips.
const CATEGORY = { 补水护理: '面部护理', 肩颈按摩: '身体护理', 美白护理: '面部护理' };
const addItem = (page, kind, name, times = 1) => addCashierItem(page, kind, name, times, CATEGORY[name]);
async function technician(page, line, name) {
  await pickOption(page, page.locator(`.cart-line[data-name="${line}"] .technician-select`), name);
}
const latestOrder = async (store) => {
  const list = await store.call('get_orders', { page: 1, perPage: 10 });
  return list.data.length === 0 ? null : store.call('get_order', { id: list.data[0].order?.id ?? list.data[0].id });
};
const orderCount = (store) => Number(store.sql('SELECT COUNT(*) FROM orders;'));

// Keeps the document the receipt frame holds when its print() is called, instead of a dialog.
function printRecorder() {
  window.__printed = [];
  new MutationObserver((records) => {
    for (const r of records)
      for (const n of r.addedNodes)
        if (n.tagName === 'IFRAME' && n.classList.contains('receipt-print-frame')) {
          n.contentWindow.print = () => window.__printed.push(n.contentDocument.documentElement.outerHTML);
        }
  }).observe(document, { childList: true, subtree: true });
}

// ---------------------------------------------------------------- tests

test('a member sale with technicians, goods, a chip, a coupon, a reduction and two payments is stored as shown', async () => {
  await withBilling(
    { context: (c) => c.addInitScript(printRecorder) },
    async (page, { store, f, pageErrors }) => {
      assert.equal(await stepTitle(page), '选择客户');
      await button(page, '下一步').click();
      await toast(page, '请先选择客户');
      await chooseCustomer(page, '林小姐');
      // an admin sees the phone in full
      assert.match(await page.locator('.summary-phone').innerText(), /13800001111/);
      await shot(page, 'checkout-step0-customer');
      await button(page, '下一步').click();

      assert.equal(await stepTitle(page), '添加项目');
      await addItem(page, 'service', '补水护理');
      await toast(page, '已添加 补水护理');
      await addItem(page, 'service', '肩颈按摩');
      await addItem(page, 'goods', '玫瑰面霜', 2);
      await technician(page, '补水护理', '小王 (技师)');
      await button(page, '下一步').click();
      // one service line still has no technician
      await answerConfirm(page, '有 1 个服务项目未选择技师，确定继续吗？', '返回选择');
      await technician(page, '肩颈按摩', '小李');
      await shot(page, 'checkout-step1-items');
      await button(page, '下一步').click();

      assert.equal(await stepTitle(page), '应用优惠');
      await page.locator('.discount-chip', { hasText: '10%' }).click();
      await pickOption(page, page.locator('.coupon-select'), '新客85 (满100可用)');
      await page.locator('.coupon-amount', { hasText: '优惠金额：¥75.45' }).waitFor();
      await page.locator('.manual-reduction input').fill('3');
      await page.locator('.manual-reduction input').blur();
      // 503 − 50 (10 %, whole units) − 75.45 (15 % coupon) − 3
      await page.locator('.summary-total', { hasText: '¥374.55' }).waitFor();
      await shot(page, 'checkout-step2-discounts');
      await button(page, '下一步').click();

      assert.equal(await stepTitle(page), '支付方式');
      assert.deepEqual(await optionsOf(page, page.locator('.payment-line .payment-method').first()), ['现金', '微信支付', '支付宝'], 'no stored-value choice');
      await page.keyboard.press('Escape');
      await pay(page, 0, null, 200);
      await page.locator('.remaining', { hasText: '¥174.55' }).waitFor();
      await button(page, '确认结账').click();
      await toast(page, '支付金额不足，请补齐差额');
      assert.equal(orderCount(store), 0);
      await button(page, '添加支付方式').click();
      await pay(page, 1, null, 174.55);
      await page.locator('.payment-settled', { hasText: '支付金额已满足' }).waitFor();
      await shot(page, 'checkout-step3-payments');
      await button(page, '确认结账').click();
      await toast(page, '结账成功！');

      // The receipt preview opens by itself, from the stored order.
      const receipt = page.locator('.receipt-preview-modal .receipt-view');
      await receipt.waitFor();
      assert.equal(await receipt.getAttribute('data-paper-width'), '80mm');
      assert.equal(await receipt.evaluate((e) => e.offsetWidth), 300);
      await page.locator('.receipt-preview-modal .receipt-final', { hasText: '¥374.55' }).waitFor();
      const text = await receipt.innerText();
      for (const part of ['客户', '林小姐', '现金', '¥200.00', '微信支付', '¥174.55', '合计', '¥503.00', '-¥128.45', '获得积分']) assert.ok(text.includes(part), `receipt shows ${part}`);
      await shot(page, 'checkout-receipt-80mm');
      await button(page.locator('.receipt-preview-modal'), '打印小票').click();
      await page.waitForFunction(() => window.__printed.length === 1);
      const printed = await page.evaluate(() => window.__printed[0]);
      assert.match(printed, /<title>小票<\/title>/);
      assert.match(printed, /@page \{ margin: 2mm; \}/);
      assert.match(printed, /class="receipt-view"/);
      assert.match(printed, /¥374\.55/);
      assert.equal(await page.locator('iframe.receipt-print-frame').count(), 1);
      await answerDialog(page.locator('.receipt-preview-modal'), '关闭', page.locator('.receipt-preview-modal .ant-modal-footer'));

      // The stored order is the one the page showed.
      const o = await latestOrder(store);
      assert.equal(o.order.customer_id, f.lin.id);
      assert.equal(o.order.total_amount, 503);
      assert.ok(Math.abs(o.order.discount_amount - 128.45) < 1e-9);
      assert.equal(o.order.final_amount, 374.55);
      assert.equal(o.order.payment_status, 'paid');
      assert.deepEqual(
        o.items.map((i) => [i.item_name, i.type, i.quantity, i.subtotal, i.technician_id ?? null]),
        [
          ['补水护理', 'service', 1, 199, f.wang.id],
          ['肩颈按摩', 'service', 1, 128, f.li.id],
          ['玫瑰面霜', 'product', 2, 176, null],
        ],
      );
      assert.deepEqual(o.payments.map((p) => [p.method, p.amount]), [['cash', 200], ['wechat', 174.55]]);
      assert.equal(store.sql('SELECT used_count FROM coupons WHERE name = ?1;', '新客85'), '1');
      assert.equal(store.sql('SELECT stock_quantity FROM products WHERE id = ?1;', f.cream.id), '0');

      // Done: the page's own figures; the finished sale cannot be reopened from the step bar.
      await page.locator('.done-step .ant-result-subtitle', { hasText: '订单已创建成功，总金额 ¥374.55' }).waitFor();
      await shot(page, 'checkout-step4-done');
      await page.locator('.billing-steps .ant-steps-item').nth(1).click({ force: true });
      await page.locator('.billing-steps .ant-steps-item').nth(0).click({ force: true });
      assert.equal(await stepTitle(page), '完成结账');
      await button(page, '打印小票').click();
      await receipt.waitFor();
      await answerDialog(page.locator('.receipt-preview-modal'), '关闭', page.locator('.receipt-preview-modal .ant-modal-footer'));
      await button(page, '新建订单').click();
      assert.equal(await stepTitle(page), '选择客户');
      await page.locator('.order-summary', { hasText: '请选择客户' }).waitFor();
      assert.equal(orderCount(store), 1);
      assert.deepEqual(pageErrors, []);
    },
  );
});

test('a walk-in sale on 58 mm paper: stock stops the cart, the tender follows the total, cash above it gives change', async () => {
  await withBilling(
    { prepare: (store) => store.call('update_setting', { key: 'paper_width', value: '58mm' }) },
    async (page, { store }) => {
      await page.locator('.customer-tab[data-tab="walkin"]').click();
      await page.locator('.walkin-card').click();
      await button(page, '下一步').click();
      await addItem(page, 'goods', '玫瑰面霜', 3);
      await toast(page, '玫瑰面霜 库存仅剩 2');
      const qty = page.locator('.cart-line[data-name="玫瑰面霜"] .qty');
      assert.equal(await qty.innerText(), '2');
      // The plus button stops at the stock too, when the quantity is entered.
      await toastAfter(page, '玫瑰面霜 库存仅剩 2', () => page.locator('.cart-line[data-name="玫瑰面霜"] .qty-plus').click());
      assert.equal(await qty.innerText(), '2');
      await button(page, '下一步').click();
      await button(page, '下一步').click();
      await pay(page, 0, null, 200);
      await page.locator('.change', { hasText: '¥24' }).waitFor();

      // A larger discount and a shorter cart: the cash line follows the new total each time.
      const amount = page.locator('.payment-line').first().locator('.payment-amount input');
      await button(page, '上一步').click();
      await page.locator('.discount-chip', { hasText: '50%' }).click();
      await button(page, '下一步').click();
      assert.equal(await amount.inputValue(), '¥ 88');
      await page.locator('.payment-settled').waitFor();
      await button(page, '上一步').click();
      await button(page, '上一步').click();
      await page.locator('.cart-line[data-name="玫瑰面霜"] .qty-minus').click();
      await button(page, '下一步').click();
      await button(page, '下一步').click();
      assert.equal(await amount.inputValue(), '¥ 44');
      await page.locator('.change', { hasText: '¥0' }).waitFor();

      // Cash tendered above the bill: the change is shown, kept out of the store's takings and printed.
      await pay(page, 0, null, 100);
      await page.locator('.change', { hasText: '¥56' }).waitFor();
      await button(page, '确认结账').click();
      await toast(page, '结账成功！');
      const receipt = page.locator('.receipt-preview-modal .receipt-view');
      await receipt.waitFor();
      assert.equal(await receipt.evaluate((e) => e.offsetWidth), 220);
      const printed = await receipt.innerText();
      assert.ok(!printed.includes('客户'), 'no customer row for a walk-in');
      assert.match(printed, /收取现金\s*¥100\.00/);
      assert.match(printed, /找零\s*¥56\.00/);
      await shot(page, 'checkout-receipt-58mm');
      const o = await latestOrder(store);
      assert.equal(o.order.customer_id, null);
      assert.equal(o.order.final_amount, 44);
      assert.equal(o.order.discount_amount, 44);
      assert.deepEqual(o.payments.map((p) => [p.method, p.amount]), [['cash', 44]]);
      assert.equal(store.sql("SELECT stock_quantity FROM products WHERE name = '玫瑰面霜';"), '1');
    },
  );
});

test('a service whose consumable is out shows the shortage on its line as it is added; checkout still refuses it', async () => {
  const prepare = async (store, f) => {
    f.whitening = await store.call('create_product', { data: { name: '美白护理', category: '面部护理', type: 'service', price: 268, duration: 60 } });
    const mask = await store.call('create_product', { data: { name: '美白面膜（盒）', category: '耗材', type: 'product', price: 20, stock_quantity: 0 } });
    await store.call('set_service_consumables', { serviceId: f.whitening.id, consumables: [{ consumable_id: mask.id, quantity: 1 }] });
  };
  await withBilling({ prepare }, async (page, { store }) => {
    await chooseCustomer(page, '林小姐');
    await button(page, '下一步').click();
    await addItem(page, 'service', '补水护理');
    await addItem(page, 'service', '美白护理');
    const line = page.locator('.cart-line[data-name="美白护理"]');
    await line.locator('.consumable-shortage', { hasText: '耗材不足：美白面膜（盒） 库存 0，需要 1' }).waitFor();
    // Read in the same answer: the service without consumables has no note.
    assert.equal(await page.locator('.cart-line[data-name="补水护理"] .consumable-shortage').count(), 0);
    // The need follows the line's quantity.
    await line.locator('.qty-plus').click();
    await line.locator('.consumable-shortage', { hasText: '耗材不足：美白面膜（盒） 库存 0，需要 2' }).waitFor();
    await shot(page, 'checkout-consumable-shortage');

    await technician(page, '补水护理', '小王');
    await technician(page, '美白护理', '小李');
    await button(page, '下一步').click();
    await button(page, '下一步').click();
    await pay(page, 0, null, 735);
    await button(page, '确认结账').click();
    await toast(page, '耗材库存不足: 美白面膜（盒） (需要 2 个)');
    assert.equal(orderCount(store), 0);
    assert.equal(await stepTitle(page), '支付方式');
  });
});

test('the booked customer is taken by id though another shares the phone, with the booked service; paying completes the booking', async () => {
  const prepare = async (store, f) => {
    // Mother and daughter on one phone; the daughter booked today, the mother is the newer record.
    f.zhou2 = await store.call('create_customer', { data: { name: '周慧敏', phone: '13700007777' } });
    f.wu = await store.call('create_customer', { data: { name: '吴佳琪', phone: '13700007777' } });
    const today = store.sql("SELECT strftime('%Y-%m-%d', 'now', 'localtime');");
    const at = (h) => `${today} ${h}:00`;
    // Written as the calendar left them, whatever the hour the suite runs at.
    const put = (id, customer, status, time) =>
      store.sql(
        "INSERT INTO appointments (id, customer_id, technician_id, service_id, appointment_time, duration, status, source, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 60, ?6, 'manual', '', ?5);",
        id,
        customer.id,
        f.li.id,
        f.facial.id,
        at(time),
        status,
      );
    put('ap-zhou', f.zhou2, 'confirmed', '10:00');
    put('ap-done', f.lin, 'completed', '09:00'); // served, not yet paid
    put('ap-paid', f.zhou, 'completed', '08:00');
    put('ap-gone', f.lin, 'cancelled', '11:00');
    store.sql(
      "INSERT INTO orders (id, order_no, customer_id, total_amount, discount_amount, final_amount, status, payment_status, created_at) VALUES ('o-paid', 'ORD-P', ?1, 199, 0, 199, 'completed', 'paid', ?2);",
      f.zhou.id,
      at('00:00'),
    );
    store.sql("INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, subtotal, created_at) VALUES ('oi-paid', 'o-paid', 'service', ?1, '补水护理', 199, 1, 199, ?2);", f.facial.id, at('00:00'));
  };
  await withBilling({ prepare }, async (page, { store, f }) => {
    await page.locator('.customer-tab[data-tab="appointment"]').click();
    const cards = page.locator('.appointment-card');
    await cards.first().waitFor();
    // Confirmed and completed-unpaid bookings are offered; paid and cancelled ones are not.
    assert.deepEqual((await cards.locator('strong').allInnerTexts()).sort(), ['周慧敏', '林小姐'].sort());
    await cards.filter({ hasText: '周慧敏' }).click();
    await page.locator('.order-summary, .billing-page').filter({ hasText: '周慧敏' }).first().waitFor();
    await button(page, '下一步').click();
    // The booked service is in the cart with the booked technician.
    const line = page.locator('.cart-line[data-name="补水护理"]');
    await line.waitFor();
    assert.match(await line.locator('.technician-select').innerText(), /小李/);
    await shot(page, 'checkout-booking-carried');
    await button(page, '下一步').click();
    await button(page, '下一步').click();
    await pay(page, 0, null, 199);
    await button(page, '确认结账').click();
    await toast(page, '结账成功！');

    const o = await latestOrder(store);
    assert.equal(o.order.customer_id, f.zhou2.id, 'the booked customer pays, not the other holder of the phone');
    assert.deepEqual(o.items.map((i) => [i.item_id, i.technician_id]), [[f.facial.id, f.li.id]]);
    assert.equal(store.sql("SELECT status FROM appointments WHERE id = 'ap-zhou';"), 'completed');
    assert.equal(store.sql('SELECT total_spending FROM customers WHERE id = ?1;', f.wu.id), '0.0');
    assert.equal(store.sql('SELECT total_spending FROM customers WHERE id = ?1;', f.zhou2.id), '199.0');
  });
});

test('a refused coupon stays at step 3; the coupon follows the customer', async () => {
  const requests = [];
  await withBilling({}, async (page, { store }) => {
    page.on('request', (r) => {
      if (r.url().endsWith('/__harness/invoke') && (r.postData() ?? '').includes('"create_order"')) requests.push(JSON.parse(r.postData()).args.data);
    });
    await chooseCustomer(page, '林小姐');
    await button(page, '下一步').click();
    await addItem(page, 'service', '补水护理');
    await technician(page, '补水护理', '小王');
    await button(page, '下一步').click();
    await pickOption(page, page.locator('.coupon-select'), '满减30');
    await page.locator('.summary-total', { hasText: '¥169' }).waitFor();
    // The last use goes elsewhere meanwhile.
    store.sql('UPDATE coupons SET used_count = total_count WHERE name = ?1;', '满减30');
    await button(page, '下一步').click();
    await pay(page, 0, null, 169);
    await button(page, '确认结账').click();
    await toast(page, '优惠券已用完');
    assert.equal(await stepTitle(page), '支付方式');
    assert.ok(requests.at(-1).coupon_id, 'the counted coupon was sent');

    // Another customer: the coupon is dropped, the sale goes out without it.
    store.sql('UPDATE coupons SET used_count = 0;');
    await page.locator('.billing-steps .ant-steps-item').nth(0).click();
    await chooseCustomer(page, '周先生');
    await button(page, '下一步').click();
    await button(page, '下一步').click();
    assert.equal(await page.locator('.coupon-select .ant-select-selection-item').count(), 0, 'no coupon chosen');
    await page.locator('.summary-total', { hasText: '¥199' }).waitFor();
    await button(page, '下一步').click();
    await pay(page, 0, null, 199);
    await button(page, '确认结账').click();
    await toast(page, '结账成功！');
    assert.equal('coupon_id' in requests.at(-1), false);
    const o = await latestOrder(store);
    assert.equal(o.order.final_amount, 199);
    assert.equal(store.sql('SELECT COUNT(*) FROM coupon_usage;'), '0');
  });
});

test('a customer beyond the first hundred is found by the search', async () => {
  await withBilling(
    {
      prepare: async (store) => {
        await store.call('create_customer', { data: { name: '老顾客陈', phone: '13700009999' } });
        // a hundred newer customers push her off the first page
        for (let i = 0; i < 100; i++) await store.call('create_customer', { data: { name: `新客${i}`, phone: `1360000${String(i).padStart(4, '0')}` } });
        store.sql("UPDATE customers SET created_at = '2000-01-01 00:00:00' WHERE name = ?1;", '老顾客陈');
      },
    },
    async (page) => {
      await page.locator('.customer-card').first().waitFor();
      await page.locator('.customer-search input').fill('老顾客');
      await chooseCustomer(page, '老顾客陈');
      await page.locator('.order-summary', { hasText: '老顾客陈' }).waitFor();
      await page.locator('.customer-search input').fill('9999');
      await page.locator('.customer-card', { hasText: '老顾客陈' }).waitFor();
    },
  );
});

test('more than a hundred services and goods are all offered', async () => {
  await withBilling(
    {
      prepare: async (store) => {
        // 120 services and 110 goods, beyond one page of the catalogue's list
        store.sql(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) " +
            "INSERT INTO products (id, name, category, type, price, stock_quantity, sort_order, created_at, updated_at) " +
            "SELECT 'bulk-s' || i, printf('批量服务%03d', i), '面部护理', 'service', 50, 0, 1000 + i, '2024-01-01', '2024-01-01' FROM n; " +
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 110) " +
            "INSERT INTO products (id, name, category, type, price, stock_quantity, sort_order, created_at, updated_at) " +
            "SELECT 'bulk-g' || i, printf('批量货品%03d', i), '护肤', 'product', 20, 5, 1000 + i, '2024-01-01', '2024-01-01' FROM n;",
        );
      },
    },
    async (page) => {
      await chooseCustomer(page, '林小姐');
      await button(page, '下一步').click();
      assert.equal(await stepTitle(page), '添加项目');
      await page.locator('.service-column .category-chip', { hasText: '面部护理' }).click();
      // every one of them, the last ones included
      await page.locator('.service-row[data-name="批量服务120"]').waitFor();
      await page.locator('.goods-row[data-name="批量货品110"]').waitFor();
      assert.equal(await page.locator('.service-row[data-name^="批量服务"]').count(), 120);
      assert.equal(await page.locator('.goods-row[data-name^="批量货品"]').count(), 110);
      await addItem(page, 'service', '批量服务120');
      await addItem(page, 'goods', '批量货品110');
      await page.locator('.cart-line[data-name="批量货品110"]').waitFor();
    },
  );
});

test('the tablet signature request goes to the LAN service on the api_port setting and opens the sheet on the tablet', async () => {
  await withBilling(
    {
      lan: true,
      // The page posts to the port of this setting: the store's own LAN service here.
      prepare: (store) => store.call('update_setting', { key: 'api_port', value: new URL(store.lanUrl).port }),
      context: allowDesktopSignatureRequest,
      user: { ...ADMIN, id: 'ua-admin' },
    },
    async (page, { store, f, context }) => {
      await chooseCustomer(page, '林小姐');
      await button(page, '下一步').click();
      await addItem(page, 'goods', '玫瑰面霜');
      await button(page, '下一步').click();
      await button(page, '下一步').click();
      await pay(page, 0, null, 88);
      await button(page, '确认结账').click();
      await toast(page, '结账成功！');
      await answerDialog(page.locator('.receipt-preview-modal'), '关闭', page.locator('.receipt-preview-modal .ant-modal-footer'));
      await latestOrder(store);

      // No tablet yet: the service's own answer.
      await button(page, '发送签字到平板').click();
      await toast(page, '没有已连接的移动设备');

      // A tablet (a browser of its own) signs in on the LAN service and holds its signaling
      // socket open; the desktop's answer names it and its sheet shows the sale.
      await withPage({ viewport: { width: 820, height: 1180 } }, async (tablet) => {
        await deviceLogin(store, { username: 'pad', roleId: 'role-receptionist', page: tablet, device: { device_name: '平板', device_type: 'tablet' } });
        await connectTablet(tablet, store, '/m/dashboard');

        await button(page, '发送签字到平板').click();
        await toast(page, '签字请求已发送到 平板 · pad');
        const sheet = tablet.locator('.signature-request-sheet');
        await sheet.getByText(f.lin.name).waitFor();
        await shot(tablet, 'billing-signature-on-tablet');
      });

      // The service out of reach.
      await context.route(`${store.lanUrl.replace('127.0.0.1', 'localhost')}/api/signature/request`, (route) => route.abort());
      await button(page, '发送签字到平板').click();
      await toast(page, '发送签字请求失败');
    },
  );
});

test('an account without the checkout keys gets no checkout button and no discounts', async () => {
  const cashier = { ...ADMIN, id: 'ua-x', accountType: 'staff', role: 'technician', permissionKeys: ['billing.view'] };
  await withBilling({ user: cashier }, async (page) => {
    await chooseCustomer(page, '林小姐');
    // without customer.view_sensitive the phone is masked
    await page.locator('.summary-phone', { hasText: '138*****111' }).waitFor();
    await button(page, '下一步').click();
    await addItem(page, 'goods', '玫瑰面霜');
    await button(page, '下一步').click();
    // No discount control is offered: the checkout would refuse it.
    await page.locator('.discount-step').waitFor({ state: 'attached' });
    for (const control of ['.discount-chip', '.coupon-select', '.manual-reduction']) assert.equal(await page.locator(control).count(), 0, control);
    await button(page, '下一步').click();
    assert.equal(await button(page, '确认结账').count(), 0);
  });
});

await runTests();
