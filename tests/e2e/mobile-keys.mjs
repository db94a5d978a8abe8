// Browser tests of the phone pages by key: each phone page walked at a phone's viewport on the
// real LAN service (`pos-harness serve --lan`) as a technician and as a trainee, with their
// seeded roles. A page shows only the controls whose command the bridge lets the account run,
// and nothing the page asks of the bridge on the way is refused.
//   node tests/e2e/mobile-keys.mjs [name-filter]
import assert from 'node:assert/strict';
import { deviceLogin, localDay, runTests, seedTwoPosts, shot, startStore, test, withPage } from './lib.mjs';

const PHONE = { width: 390, height: 844 };
const TODAY = localDay();

/** A customer whom the technician and the trainee each serve today (a booking each: both see only their own), a service and a good. */
async function fillStore(store) {
  await seedTwoPosts(store, { time: `${TODAY} 23:00:00`, traineeStatus: 'pending' });
}

/**
 * The phone logged in with the seeded role, linked to its employee; fn(page, refused) where
 * refused() lists the bridge calls answered 403 so far ("command status").
 */
async function asRole(store, { username, roleId, employee }, fn) {
  await withPage({ viewport: PHONE }, async (page, { pageErrors }) => {
    await deviceLogin(store, { username, roleId, page });
    store.sql('UPDATE user_accounts SET employee_id = ?1 WHERE username = ?2;', employee, username);
    const refusals = [];
    page.on('response', async (r) => {
      if (!r.url().endsWith('/api/bridge') || r.status() < 400) return;
      const sent = r.request().postDataJSON();
      refusals.push(`${sent?.command} ${r.status()}`);
    });
    await fn(page, () => [...refusals]);
    assert.deepEqual(pageErrors, []);
  });
}

const captions = async (page, sel) => (await page.locator(sel).allInnerTexts()).map((t) => t.trim());
const count = (page, sel) => page.locator(sel).count();

/** The phone pages as a role sees them: which controls each shows. */
async function walk(page, store, who) {
  const seen = {};
  await page.goto(`${store.lanUrl}/m/dashboard`);
  await page.locator('.home-shortcut').first().waitFor();
  await page.locator('.home-appointments').waitFor();
  seen.shortcuts = await captions(page, '.home-shortcut-caption');
  seen.figures = await page.locator('.phone-figure').evaluateAll((cards) => cards.map((c) => c.dataset.card));
  seen.tabs = await captions(page, '.mobile-tab');
  await shot(page, `keys-${who}-home`);

  await page.goto(`${store.lanUrl}/m/billing`);
  await page.locator('.item-group-header').first().waitFor();
  const customer = await count(page, '.billing-customer-card');
  await page.locator('.item-group-header', { hasText: '面部护理' }).click();
  await page.locator('.item-tile', { hasText: '补水护理' }).click();
  await page.getByRole('button', { name: '下一步' }).click();
  await page.locator('.confirm-line').first().waitFor();
  seen.billing = {
    customer,
    discount: await count(page, '.discount-input'),
    technician: (await page.locator('.line-technician').innerText()).trim(),
  };
  await shot(page, `keys-${who}-checkout`);

  await page.goto(`${store.lanUrl}/m/appointment`);
  await page.locator('.phone-appointment-card').first().waitFor();
  seen.appointments = { create: await count(page, '.appointment-new') };
  await page.locator('.phone-appointment-card').first().click();
  await page.locator('.detail-status').waitFor();
  seen.appointments.step = await count(page, '.detail-step');
  seen.appointments.cancel = await count(page, '.detail-cancel');
  await page.keyboard.press('Escape');

  // A customer scope of none lists nobody: there is no detail to open.
  await page.goto(`${store.lanUrl}/m/customer`);
  await page.locator('.mobile-customer-card, .mobile-customers .ant-empty').first().waitFor();
  seen.customers = { add: await count(page, '.customer-add'), listed: await count(page, '.mobile-customer-card') };
  if (seen.customers.listed > 0) {
    await page.locator('.mobile-customer-card').first().click();
    await page.locator('.mobile-customer-detail').waitFor();
    await page.locator('.detail-photos').waitFor();
    Object.assign(seen.customers, {
      edit: await count(page, '.customer-edit'),
      delete: await count(page, '.customer-delete'),
      photo: await count(page, '.photo-take'),
    });
  }

  await page.goto(`${store.lanUrl}/m/profile`);
  await page.locator('.profile-page').waitFor();
  await page.goto(`${store.lanUrl}/m/attendance`);
  await page.locator('.attendance-page').waitFor();
  return seen;
}

test('a technician sees only the controls the bridge lets a technician use', async (store) => {
  await asRole(store, { username: 'tech', roleId: 'role-technician', employee: 'e-tech' }, async (page, refused) => {
    const seen = await walk(page, store, 'technician');
    assert.deepEqual(seen.shortcuts, ['收银开单', '预约管理', '打卡签到', '客户管理']);
    // No revenue key: the takings are hidden, the counts shown.
    assert.deepEqual(seen.figures, ['today-orders', 'today-customers']);
    assert.deepEqual(seen.tabs, ['首页', 'AI', '我的']);
    // 立减 needs billing.apply_discount; the technician serves the line by default.
    assert.deepEqual(seen.billing, { customer: 1, discount: 0, technician: '小王' });
    assert.deepEqual(seen.appointments, { create: 1, step: 1, cancel: 1 });
    assert.deepEqual(seen.customers, { add: 1, listed: 1, edit: 0, delete: 0, photo: 1 });

    // The AI page: customer insight only; no sales or marketing (营销工坊), no compass.
    await page.goto(`${store.lanUrl}/m/ai`);
    await page.locator('.mobile-ai-card').first().waitFor();
    assert.deepEqual(await captions(page, '.mobile-ai-card-title'), ['AI 客户洞察']);
    await page.locator('.mobile-ai-card').first().click();
    await page.locator('.phone-customer-tabs').waitFor();
    assert.deepEqual(await captions(page, '.phone-customer-tabs .ant-tabs-tab'), ['洞察', '服务记录']);
    assert.equal(await count(page, '.phone-record'), 0, '录入 writes the customer: customer.edit');
    assert.equal(await count(page, '.phone-analyze'), 1);
    await shot(page, 'keys-technician-ai');
    assert.deepEqual(refused(), []);
  });
});

test('a trainee sees only the controls the bridge lets a trainee use', async (store) => {
  await asRole(store, { username: 'trainee', roleId: 'role-trainee', employee: 'e-trainee' }, async (page, refused) => {
    const seen = await walk(page, store, 'trainee');
    assert.deepEqual(seen.shortcuts, ['收银开单', '预约管理', '打卡签到', '客户管理']);
    assert.deepEqual(seen.figures, ['today-orders', 'today-customers']);
    assert.deepEqual(seen.tabs, ['首页', '我的']);
    // A trainee is no bookable technician: the line asks for one.
    assert.deepEqual(seen.billing, { customer: 1, discount: 0, technician: '选择技师' });
    assert.deepEqual(seen.appointments, { create: 0, step: 0, cancel: 0 });
    assert.deepEqual(seen.customers, { add: 0, listed: 0 });
    assert.deepEqual(refused(), []);
  });
});

test('a receptionist who holds the revenue key sees the real takings on the phone home', async (store) => {
  store.sql(
    "INSERT INTO orders (id, order_no, customer_id, total_amount, discount_amount, final_amount, status, created_at) VALUES ('o1', 'NO-1', 'c1', 383.2, 0, 383.2, 'completed', ?1);",
    `${TODAY} 10:00:00`,
  );
  await asRole(store, { username: 'desk', roleId: 'role-receptionist', employee: 'e-trainee' }, async (page, refused) => {
    await page.goto(`${store.lanUrl}/m/dashboard`);
    await page.locator('.phone-figure').first().waitFor();
    const figures = await page.locator('.phone-figure').evaluateAll((cards) =>
      Object.fromEntries(cards.map((c) => [c.dataset.card, c.querySelector('.phone-figure-value').textContent])),
    );
    assert.equal(figures['today-revenue'], '¥383.2');
    assert.match(figures['month-revenue'], /^¥383\.2$/);
    assert.equal(figures['today-orders'], '1');
    assert.deepEqual(refused(), []);
    store.sql("DELETE FROM orders WHERE id = 'o1';");
  });
});

runTests({
  setup: async () => {
    const store = await startStore({ shim: false, lan: true });
    await fillStore(store);
    return store;
  },
});
