// Browser tests of the phone cashier page /m/billing at a phone's viewport, served by the real
// LAN service (`pos-harness serve --lan`) with a device logged in through /api/auth/login: a
// sale through the bridge read back from the store, the technician of each service line and
// its commission, the stock rule of the tiles, the signature pad, the receipt sheet, a checkout
// and a signature whose answers were lost, and the customer picker paging through the bridge's
// customers.
//   node tests/e2e/mobile-billing.mjs [name-filter]
import assert from 'node:assert/strict';
import { bridgeCall, button, deviceLogin, optionsOf, pickOption, runTests, shot, startStore, test, toast, toastAfter, withPage } from './lib.mjs';

const PHONE = { width: 390, height: 844 };

/** A fresh store on the LAN road with one bookable technician, 小王 (e-wang); fn(store). */
async function withStore(fn) {
  const store = await startStore({ shim: false, lan: true });
  addEmployee(store, 'e-wang', '小王');
  try {
    await fn(store);
  } finally {
    await store.stop();
  }
}

/** An employee row: active and open for bookings unless told otherwise. */
function addEmployee(store, id, name, { status = 'active', canBook = 1, role = 'technician' } = {}) {
  store.sql(
    "INSERT INTO employees (id, name, role, status, can_book, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, '2024-01-01', '2024-01-01');",
    id, name, role, status, canBook,
  );
}

/** The phone page logged in as a device of the role (linked to `employee` when given); fn(page, { token, pageErrors }). */
async function withPhone(store, { username = 'desk', roleId = 'role-receptionist', employee } = {}, fn) {
  await withPage({ viewport: PHONE }, async (page, { pageErrors }) => {
    const { token } = await deviceLogin(store, { username, roleId, page });
    if (employee) store.sql('UPDATE user_accounts SET employee_id = ?1 WHERE username = ?2;', employee, username);
    await page.goto(`${store.lanUrl}/m/billing`);
    await page.locator('.mobile-billing').waitFor();
    await fn(page, { token, pageErrors });
  });
}

const tile = (page, id) => page.locator(`.item-tile[data-item-id="${id}"]`);
const openGroup = (page, name) => page.locator('.item-group-header', { hasText: name }).first().click();

/** Chooses the technician of the n-th service line of step 2 from the offered ones. */
const chooseTechnician = (page, name, n = 0) => pickOption(page, page.locator('.line-technician').nth(n), name);
/** The technicians the n-th line's choice offers. */
async function offeredTechnicians(page, n = 0) {
  const names = await optionsOf(page, page.locator('.line-technician').nth(n));
  await page.keyboard.press('Escape');
  return names;
}

/** One service of the group 面部护理 in the cart, served by 小王, through both steps, paid in cash. */
async function payCash(page, id) {
  await openGroup(page, '面部护理');
  await tile(page, id).click();
  await button(page, '下一步').click();
  await chooseTechnician(page, '小王');
  await button(page, '去结算').click();
  await page.locator('.pay-method[data-method="cash"]').click();
  await page.locator('.pay-button').click();
}

test('a phone sale is stored as the page showed it, signed or skipped, with its receipt', async () => {
  await withStore(async (store) => {
    const facial = await store.call('create_product', { data: { name: '补水护理', category: '面部护理', type: 'service', price: 99.5, duration: 60 } });
    const cream = await store.call('create_product', { data: { name: '玫瑰面霜', category: '护肤', type: 'product', price: 88, stock_quantity: 2 } });
    await store.call('create_customer', { data: { name: '林小姐', phone: '13800001111', gender: 'female' } });
    await withPhone(store, {}, async (page, { pageErrors }) => {
      await openGroup(page, '面部护理');
      await openGroup(page, '护肤');
      await tile(page, facial.id).click();
      // goods stop at their stock
      for (let i = 0; i < 3; i++) await tile(page, cream.id).click();
      await toast(page, '玫瑰面霜 库存仅剩 2');
      assert.equal(await tile(page, cream.id).locator('.tile-badge').innerText(), '2');
      assert.match(await page.locator('.cart-bar').innerText(), /3[\s\S]*¥276/);
      await shot(page, 'phone-billing-step1');

      await page.locator('.billing-customer-card').click();
      await page.locator('.picker-customer', { hasText: '林小姐' }).click();
      await page.locator('.billing-customer-card', { hasText: '林小姐' }).waitFor();
      await button(page, '下一步').click();

      await page.locator('.confirm-line').first().waitFor();
      // the plus button stops at the stock as the tiles do
      await toastAfter(page, '玫瑰面霜 库存仅剩 2', () => page.locator('.confirm-line', { hasText: '玫瑰面霜' }).locator('.line-plus').click());
      assert.match(await page.locator('.confirm-line', { hasText: '玫瑰面霜' }).innerText(), /x 2/);
      await chooseTechnician(page, '小王');
      const discount = page.locator('.discount-input input');
      await discount.fill('5.5');
      await discount.blur();
      assert.equal(await page.locator('.confirm-payable').innerText(), '¥270');
      await shot(page, 'phone-billing-step2');
      await button(page, '去结算').click();

      await page.locator('.pay-method[data-method="card"]').click();
      await shot(page, 'phone-billing-step3');
      await page.locator('.pay-button').click();
      await toast(page, '开单成功');
      await page.locator('.signature-pad').waitFor();
      await shot(page, 'phone-billing-step4');

      const orders = await store.call('get_orders', { page: 1, perPage: 5 });
      assert.equal(orders.total, 1);
      const detail = await store.call('get_order', { id: orders.data[0].order.id });
      assert.equal(detail.order.total_amount, 275.5);
      assert.equal(detail.order.discount_amount, 5.5);
      assert.equal(detail.order.final_amount, 270);
      assert.equal(detail.customer_name, '林小姐');
      assert.deepEqual(
        detail.items.map((i) => [i.item_name, i.price, i.quantity, i.technician_id]),
        [
          ['补水护理', 99.5, 1, 'e-wang'],
          ['玫瑰面霜', 88, 2, null],
        ],
      );
      assert.deepEqual(
        detail.payments.map((p) => [p.method, p.amount]),
        [['card', 270]],
      );
      // the creator is the device's session, never the page
      assert.notEqual(detail.order.created_by, '');

      // an empty pad is not a signature
      await button(page, '确认签字').click();
      await toast(page, '请先签字');
      // a stroke drawn with the pointer
      const box = await page.locator('.signature-pad').boundingBox();
      await page.mouse.move(box.x + 30, box.y + 40);
      await page.mouse.down();
      await page.mouse.move(box.x + 150, box.y + 120, { steps: 8 });
      await page.mouse.up();
      const inked = await page.locator('.signature-pad').evaluate((c) => {
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        for (let i = 3; i < d.length; i += 4) if (d[i] !== 0) return true;
        return false;
      });
      assert.ok(inked, 'the stroke is on the pad');
      const ratio = await page.evaluate(() => window.devicePixelRatio);
      const width = await page.locator('.signature-pad').evaluate((c) => c.width);
      assert.equal(width, Math.round(box.width * ratio));
      // a wiped pad is empty again
      await page.locator('.pad-clear').click();
      await toastAfter(page, '请先签字', () => button(page, '确认签字').click());

      await button(page, '跳过签字').click();
      const sheet = page.locator('.receipt-sheet');
      await sheet.waitFor();
      assert.equal(await sheet.locator('.receipt-view').getAttribute('data-paper-width'), '58mm');
      const receipt = await sheet.innerText();
      assert.match(receipt, new RegExp(detail.order.order_no));
      assert.match(receipt, /林小姐/);
      assert.match(receipt, /银行卡/);
      await shot(page, 'phone-billing-receipt');
      await button(page, '关闭').click();
      await sheet.waitFor({ state: 'detached' });
      // the page starts over: empty cart, no customer
      await page.locator('.billing-customer-card', { hasText: '选择客户（可选）' }).waitFor();
      assert.equal(await page.locator('.cart-bar').count(), 0);
      assert.deepEqual(pageErrors, []);
    });
  });
});

test('staff who may not read the settings see the store\'s name and logo in the header and on the receipt', async () => {
  await withStore(async (store) => {
    const LOGO = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
    await store.call('update_setting', { key: 'store_name', value: '花漾美学' });
    await store.call('update_setting', { key: 'store_logo', value: LOGO });
    const facial = await store.call('create_product', { data: { name: '补水护理', category: '面部护理', type: 'service', price: 99.5, duration: 60 } });
    await withPhone(store, {}, async (page, { token, pageErrors }) => {
      // The receptionist's own read of the settings is refused: the name comes another way.
      assert.equal((await bridgeCall(store, token, 'get_settings')).status, 403);
      await page.locator('.mobile-store-name', { hasText: '花漾美学' }).waitFor();
      assert.equal(await page.locator('.mobile-store-logo').getAttribute('src'), LOGO);
      // The sale asks the bridge nothing the role may not have.
      const refused = [];
      page.on('response', (r) => {
        if (new URL(r.url()).pathname === '/api/bridge' && r.status() === 403) refused.push(r.request().postDataJSON()?.command);
      });
      await payCash(page, facial.id);
      await toast(page, '开单成功');
      await button(page, '跳过签字').click();
      const sheet = page.locator('.receipt-sheet');
      await sheet.waitFor();
      assert.equal(await sheet.locator('.receipt-store-name').innerText(), '花漾美学');
      await shot(page, 'phone-billing-store-name');
      assert.deepEqual(refused, []);
      assert.deepEqual(pageErrors, []);
    });
  });
});

test('a signed phone sale uploads its signature through the LAN route, and the desktop reads the same image', async () => {
  await withStore(async (store) => {
    const facial = await store.call('create_product', { data: { name: '补水护理', category: '面部护理', type: 'service', price: 99.5, duration: 60 } });
    await withPhone(store, {}, async (page, { token, pageErrors }) => {
      await payCash(page, facial.id);
      await page.locator('.signature-pad').waitFor();
      // signed at once, as a customer handed the phone may: the pad's sizing never wipes it
      const box = await page.locator('.signature-pad').boundingBox();
      await page.mouse.move(box.x + 20, box.y + 30);
      await page.mouse.down();
      await page.mouse.move(box.x + 160, box.y + 90, { steps: 10 });
      await page.mouse.up();
      const orderId = (await store.call('get_orders', { page: 1, perPage: 1 })).data[0].order.id;
      assert.equal(await store.call('get_signature_base64', { orderId }), null, 'no signature before the upload');

      const drawn = await page.locator('.signature-pad').evaluate((c) => c.toDataURL('image/png'));
      const upload = page.waitForResponse((r) => r.url().endsWith('/api/signatures') && r.request().method() === 'POST');
      await button(page, '确认签字').click();
      const sent = await upload;
      assert.equal(sent.status(), 200);
      assert.equal(sent.request().headers().authorization, `Bearer ${token}`, 'the upload carries the device token');
      assert.equal(JSON.parse(sent.request().postData()).order_id, orderId);
      await toast(page, '签字完成');
      await page.locator('.receipt-sheet').waitFor();

      // The stored file is the pad's picture, read back by the desktop and by the route alike.
      const stored = await store.call('get_signature_base64', { orderId });
      assert.match(stored, /^data:image\/png;base64,/);
      assert.equal(stored, drawn);
      const r = await fetch(`${store.lanUrl}/api/signatures/${orderId}`, { headers: { Authorization: `Bearer ${token}` } });
      assert.equal(r.status, 200);
      assert.equal(r.headers.get('content-type'), 'image/png');
      assert.equal(Buffer.from(await r.arrayBuffer()).toString('base64'), stored.slice('data:image/png;base64,'.length));
      assert.deepEqual(pageErrors, []);
    });
  });
});

test('a receptionist rings up a technician\'s service: the line takes the chosen technician and the commission follows it', async () => {
  await withStore(async (store) => {
    const facial = await store.call('create_product', { data: { name: '补水护理', category: '面部护理', type: 'service', price: 100, duration: 60 } });
    store.sql(
      "INSERT INTO service_commission_rates (id, service_id, employee_id, commission_rate, is_active, created_at, updated_at) VALUES ('r1', ?1, NULL, 0.1, 1, '2024-01-01', '2024-01-01');",
      facial.id,
    );
    // Staff who are not offered: departed, inactive, closed for bookings (the receptionist's own).
    addEmployee(store, 'e-gone', '小李', { status: 'resigned' });
    addEmployee(store, 'e-off', '小赵', { status: 'inactive' });
    addEmployee(store, 'e-desk', '前台小张', { canBook: 0, role: 'receptionist' });
    await withPhone(store, { employee: 'e-desk' }, async (page, { pageErrors }) => {
      await openGroup(page, '面部护理');
      await tile(page, facial.id).click();
      await button(page, '下一步').click();
      // The receptionist serves nobody: the line asks for its technician.
      assert.equal((await page.locator('.line-technician').innerText()).trim(), '选择技师');
      await toastAfter(page, '请为「补水护理」选择技师', () => button(page, '去结算').click());
      assert.deepEqual(await offeredTechnicians(page), ['小王']);
      await chooseTechnician(page, '小王');
      await shot(page, 'phone-billing-technician');
      await button(page, '去结算').click();
      await page.locator('.pay-button').click();
      await toast(page, '开单成功');
      assert.deepEqual(pageErrors, []);
    });
    // The technician's own sale starts with the technician on the line.
    await withPhone(store, { username: 'wang', roleId: 'role-technician', employee: 'e-wang' }, async (page) => {
      await payCash(page, facial.id);
      await toast(page, '开单成功');
    });
    assert.equal(
      store.sql('SELECT o.created_by, i.technician_id, i.commission_amount FROM orders o JOIN order_items i ON i.order_id = o.id ORDER BY o.created_at, o.rowid;'),
      'e-desk|e-wang|10.0\ne-wang|e-wang|10.0',
    );
    const earned = await store.call('get_employee_commissions', { employeeId: 'e-wang' });
    assert.match(JSON.stringify(earned), /补水护理/);
  });
});

test('a refused phone checkout shows the bridge text and keeps the sale', async () => {
  await withStore(async (store) => {
    const facial = await store.call('create_product', { data: { name: '补水护理', category: '面部护理', type: 'service', price: 100, duration: 60 } });
    // a technician may check out but may neither discount nor change a price
    await withPhone(store, { username: 'tech', roleId: 'role-technician', employee: 'e-wang' }, async (page) => {
      await openGroup(page, '面部护理');
      await tile(page, facial.id).click();
      await button(page, '下一步').click();
      await page.locator('.confirm-line').first().waitFor();
      assert.equal(await page.locator('.discount-input').count(), 0, 'no discount control without the key');
      await button(page, '去结算').click();
      // the price changes on the store PC while the phone still shows the old one
      store.sql('UPDATE products SET price = 120 WHERE id = ?1;', facial.id);
      await page.locator('.pay-button').click();
      await toast(page, '开单失败: 没有权限执行该操作');
      await page.locator('.pay-button').waitFor();
      assert.equal(Number(store.sql('SELECT COUNT(*) FROM orders;')), 0);
      // still on step 3 with the same amount
      assert.match(await page.locator('.pay-banner-amount').innerText(), /¥100/);
    });
  });
});

test('a technician, who may not see the stock, sees a service\'s consumable shortage on its line; the checkout still refuses it', async () => {
  await withStore(async (store) => {
    const whitening = await store.call('create_product', { data: { name: '美白护理', category: '面部护理', type: 'service', price: 268, duration: 60 } });
    const mask = await store.call('create_product', { data: { name: '美白面膜（盒）', category: '耗材', type: 'product', price: 20, stock_quantity: 1 } });
    await store.call('set_service_consumables', { serviceId: whitening.id, consumables: [{ consumable_id: mask.id, quantity: 1 }] });
    // The technician's post sells but holds no inventory key.
    await withPhone(store, { username: 'tech', roleId: 'role-technician', employee: 'e-wang' }, async (page) => {
      await openGroup(page, '面部护理');
      await tile(page, whitening.id).click();
      await button(page, '下一步').click();
      const line = page.locator('.confirm-line').first();
      await line.waitFor();
      // One in stock is enough for one; the second needs two.
      await line.locator('.line-plus').click();
      await line.locator('.consumable-shortage', { hasText: '耗材不足：美白面膜（盒） 库存 1，需要 2' }).waitFor();
      await line.locator('.line-minus').click();
      await page.locator('.confirm-line .consumable-shortage').waitFor({ state: 'detached' });
      await line.locator('.line-plus').click();
      await line.locator('.consumable-shortage', { hasText: '需要 2' }).waitFor();
      await chooseTechnician(page, '小王');
      await button(page, '去结算').click();
      await page.locator('.pay-method[data-method="cash"]').click();
      await page.locator('.pay-button').click();
      await toast(page, '耗材库存不足: 美白面膜（盒） (需要 2 个)');
      assert.equal(Number(store.sql('SELECT COUNT(*) FROM orders;')), 0);
    });
  });
});

test('a checkout whose answer was lost holds the cart and its payment and is confirmed, never rung again; so is its signature', async () => {
  await withStore(async (store) => {
    const eyes = await store.call('create_product', { data: { name: '眼部护理', category: '面部护理', type: 'service', price: 168, duration: 60 } });
    // The technician's own phone, as the cashier of her own treatment.
    await withPhone(store, { username: 'tech', roleId: 'role-technician', employee: 'e-wang' }, async (page, { pageErrors }) => {
      // Each checkout reaches the service and is run; its answer never reaches the phone until
      // the test lets answers through.
      const sent = [];
      let answering = false;
      let onSend = () => {};
      const nextSend = () => new Promise((resolve) => (onSend = resolve));
      await page.route('**/api/bridge', async (route) => {
        const body = JSON.parse(route.request().postData() ?? '{}');
        if (body.command !== 'create_order') return route.continue();
        sent.push({ key: route.request().headers()['idempotency-key'], body: route.request().postData() });
        onSend();
        if (answering) return route.continue();
        // A reload may cancel the request meanwhile: then there is nothing left to drop.
        await route.fetch().catch(() => undefined);
        await route.abort('connectionreset').catch(() => undefined);
      });
      await openGroup(page, '面部护理');
      await tile(page, eyes.id).click();
      await button(page, '下一步').click();
      await chooseTechnician(page, '小王');
      await button(page, '去结算').click();
      await page.locator('.pay-method[data-method="wechat"]').click();
      await page.locator('.pay-button').click();

      // The page says it is confirming, and holds the cart as it was sent.
      await page.locator('.lost-answer', { hasText: '网络中断，正在确认订单…' }).waitFor();
      assert.equal(Number(store.sql('SELECT COUNT(*) FROM orders;')), 1, 'the lost checkout was stored');
      assert.match(await page.locator('.pay-banner-amount').innerText(), /¥168/);
      for (const way of ['cash', 'wechat', 'alipay', 'card']) assert.equal(await page.locator(`.pay-method[data-method="${way}"]`).isDisabled(), true, `${way} is locked`);
      // A tap on another payment anyway changes nothing, nor does the way back to the cart.
      await page.locator('.pay-method[data-method="cash"]').dispatchEvent('click');
      const back = page.locator('.back-button', { hasText: '返回确认' });
      assert.equal(await back.getAttribute('aria-disabled'), 'true');
      await back.dispatchEvent('click');
      assert.equal(await page.locator('.pay-method[data-method="wechat"]').getAttribute('aria-pressed'), 'true');
      assert.equal(await page.locator('.pay-method[data-method="cash"]').getAttribute('aria-pressed'), 'false');
      await page.locator('.pay-banner-amount').waitFor();
      await shot(page, 'phone-billing-lost-answer');

      // After its own tries the page offers 重试, which sends the same request again.
      const retry = page.locator('.lost-answer-retry');
      await retry.waitFor();
      assert.equal(await page.locator('.pay-method[data-method="cash"]').isDisabled(), true);
      const again = nextSend();
      await retry.click();
      await again;

      // A reload goes on confirming the same checkout, with the sale it held.
      await page.reload();
      await page.locator('.lost-answer', { hasText: '网络中断，正在确认订单…' }).waitFor();
      assert.match(await page.locator('.pay-banner-amount').innerText(), /¥168/);
      assert.equal(await page.locator('.pay-method[data-method="wechat"]').getAttribute('aria-pressed'), 'true');
      assert.equal(await page.locator('.pay-method[data-method="cash"]').isDisabled(), true);
      // Its own tries lost too, 重试 sends it once more, and this time the answer arrives.
      await retry.waitFor();
      answering = true;
      await toastAfter(page, '开单成功', () => retry.click());
      await page.locator('.signature-pad').waitFor();
      assert.equal(await page.locator('.lost-answer').count(), 0);

      assert.ok(sent.length >= 2, `sent ${sent.length} times`);
      assert.match(sent[0].key, /^[0-9a-f-]{36}$/);
      for (const s of sent) {
        assert.equal(s.key, sent[0].key, 'every try under the first key');
        assert.equal(s.body, sent[0].body, 'every try with the first body');
      }
      assert.equal(Number(store.sql('SELECT COUNT(*) FROM orders;')), 1);
      assert.equal(Number(store.sql("SELECT COUNT(*) FROM orders WHERE final_amount = 168;")), 1);
      assert.equal(store.sql('SELECT group_concat(method) FROM payments;').trim(), 'wechat');

      // The customer's signature, its answer lost too: held with the pad, sent again, kept once.
      const signed = [];
      let signAnswering = false;
      await page.route('**/api/signatures', async (route) => {
        signed.push(route.request().headers()['idempotency-key']);
        if (signAnswering) return route.continue();
        await route.fetch();
        await route.abort('connectionreset');
      });
      const box = await page.locator('.signature-pad').boundingBox();
      await page.mouse.move(box.x + 20, box.y + 30);
      await page.mouse.down();
      await page.mouse.move(box.x + 160, box.y + 90, { steps: 10 });
      await page.mouse.up();
      const drawn = await page.locator('.signature-pad').evaluate((c) => c.toDataURL('image/png'));
      await button(page, '确认签字').click();
      await page.locator('.lost-answer', { hasText: '网络中断，正在确认签字…' }).waitFor();
      assert.equal(await button(page, '跳过签字').isDisabled(), true);
      await retry.waitFor();
      signAnswering = true;
      await toastAfter(page, '签字完成', () => retry.click());
      await page.locator('.receipt-sheet').waitFor();
      assert.ok(signed.length >= 2);
      assert.equal(new Set(signed).size, 1, 'every try under one key');
      const orderId = store.sql('SELECT id FROM orders;').trim();
      assert.equal(await store.call('get_signature_base64', { orderId }), drawn);
      assert.deepEqual(pageErrors, []);
    });
  });
});

test('a checkout the service refuses after a lost answer unlocks the cart with its reason', async () => {
  await withStore(async (store) => {
    const facial = await store.call('create_product', { data: { name: '补水护理', category: '面部护理', type: 'service', price: 100, duration: 60 } });
    await withPhone(store, {}, async (page) => {
      // The first try is lost before it reaches the service; meanwhile the item's price changes,
      // which this account may not charge, so the try the page sends again is refused.
      let lost = false;
      await page.route('**/api/bridge', async (route) => {
        const body = JSON.parse(route.request().postData() ?? '{}');
        if (body.command !== 'create_order' || lost) return route.continue();
        lost = true;
        store.sql('UPDATE products SET price = 120 WHERE id = ?1;', facial.id);
        await route.abort('connectionreset');
      });
      await payCash(page, facial.id);
      await toast(page, '开单失败: 没有权限执行该操作');
      assert.equal(Number(store.sql('SELECT COUNT(*) FROM orders;')), 0);
      await page.locator('.lost-answer').waitFor({ state: 'detached' });
      // Unlocked: another payment may be chosen.
      await page.locator('.pay-method[data-method="alipay"]').click();
      assert.equal(await page.locator('.pay-method[data-method="alipay"]').getAttribute('aria-pressed'), 'true');
    });
  });
});

test('the customer picker pages on through the bridge beyond the first fifty', async () => {
  await withStore(async (store) => {
    // 65 customers: the bridge's first page holds 50
    store.sql(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 65) " +
        "INSERT INTO customers (id, name, phone, join_date, last_visit, created_at, updated_at) " +
        "SELECT 'c' || i, printf('客户%02d', i), printf('1380000%04d', i), '2024-01-01', " +
        "datetime('2024-01-01', '+' || (100 - i) || ' days'), '2024-01-01', '2024-01-01' FROM n;",
    );
    await withPhone(store, {}, async (page) => {
      await page.locator('.billing-customer-card').click();
      await page.locator('.picker-customer').first().waitFor();
      assert.equal(await page.locator('.picker-customer').count(), 30);
      const pager = page.locator('.picker-pager');
      await pager.waitFor();
      // the last page needs the bridge's second page of customers
      await pager.locator('.ant-pagination-next').click();
      await pager.locator('.ant-pagination-next').click();
      await page.locator('.picker-customer', { hasText: '客户65' }).waitFor();
      await shot(page, 'phone-billing-picker');
      // a search hides the pager
      await page.getByPlaceholder('搜索姓名或手机号').fill('客户0');
      await page.locator('.picker-customer', { hasText: '客户01' }).waitFor();
      assert.equal(await pager.count(), 0);
      await page.locator('.picker-walk-in').click();
      await page.locator('.billing-customer-card', { hasText: '散客结账' }).waitFor();
    });
  });
});

runTests();
