// Browser tests of the phone customer page over the LAN test road: the page served by the real
// LAN service, logged in as a device, at a phone's width; the desktop window of the same store
// for what the desktop shows of it.
//   node tests/e2e/mobile-customer.mjs [name-filter]
import assert from 'node:assert/strict';
import { ADMIN, bridgeCall, deviceLogin, hookScript, runTests, shot, startStore, test, toast, withPage } from './lib.mjs';

const PHONE = { width: 390, height: 844 };
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
// A staff device that may read, add and edit customers, but sees no whole phone and may not delete.
const KEYS = ['customer.view', 'customer.create', 'customer.edit'];
const SCOPES = { customer_scope: 'all' };

/** A birthday `days` from today, thirty years back. */
const birthdayIn = (days) => {
  const d = new Date();
  d.setDate(d.getDate() + days);
  return `${d.getFullYear() - 30}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

const card = (page, name) => page.locator('.mobile-customer-card', { hasText: name });

/** Opens /m/customer as a fresh device `username` and runs fn(page, token). */
async function asDevice(store, username, fn) {
  await withPage({ viewport: PHONE }, async (page, { pageErrors }) => {
    const { token } = await deviceLogin(store, { username, keys: KEYS, dataScopes: SCOPES, page });
    await page.goto(`${store.lanUrl}/m/customer`);
    await page.getByText('客户管理').first().waitFor();
    await fn(page, token);
    assert.deepEqual(pageErrors, []);
  });
}

let seeded = false;
/** 55 customers who visited (one a day), and one who never did and so is not among the 50 latest. */
async function seed(store) {
  if (seeded) return;
  seeded = true;
  for (let i = 1; i <= 55; i++) {
    const { id } = await store.call('create_customer', { data: { name: `顾客${String(i).padStart(2, '0')}`, phone: `1380000${String(i).padStart(4, '0')}` } });
    store.sql('UPDATE customers SET last_visit = ?1 WHERE id = ?2;', `2026-01-${String((i % 28) + 1).padStart(2, '0')} 10:00:00`, id);
  }
  await store.call('create_customer', { data: { name: '远方客户', phone: '13912345678' } });
  // Two of the visible ones have birthdays coming: they lead the list, the nearer first.
  store.sql('UPDATE customers SET birthday = ?1, last_visit = ?2 WHERE name = ?3;', birthdayIn(20), '2026-02-01 10:00:00', '顾客01');
  store.sql('UPDATE customers SET birthday = ?1, last_visit = ?2 WHERE name = ?3;', birthdayIn(3), '2026-02-02 10:00:00', '顾客02');
}

test('masked phones, the store-wide search and the order by the coming birthday', async (store) => {
  await seed(store);
  await asDevice(store, 'ming', async (page) => {
    await card(page, '顾客02').waitFor();
    assert.equal(await page.locator('.mobile-customer-card').count(), 50);
    assert.equal(await page.locator('.customer-count').innerText(), '50 位客户');
    const names = await page.locator('.mobile-customer-card .customer-name').allInnerTexts();
    assert.deepEqual(names.slice(0, 2), ['顾客02', '顾客01']);
    assert.equal(await card(page, '顾客02').locator('.customer-birthday').innerText(), '生日');
    assert.equal(await card(page, '顾客01').locator('.customer-birthday').count(), 0, '20 days away');
    assert.match(await card(page, '顾客02').locator('.customer-phone').innerText(), /^138\*{5}\d{3}$/);
    assert.equal(await card(page, '远方客户').count(), 0);
    await shot(page, 'mobile-customer-list');

    // Typing narrows at once; after a pause the store is searched.
    await page.getByPlaceholder('搜索姓名或电话').fill('远方');
    await card(page, '远方客户').waitFor();
    assert.equal(await card(page, '远方客户').locator('.customer-phone').innerText(), '139*****678');
    assert.equal(await page.locator('.mobile-customer-card').count(), 1);
  });
});

test('a photo taken on the phone is stored from the phone and tagged on the desktop', async (store) => {
  const { id } = await store.call('create_customer', { data: { name: '拍照客户', phone: '13700001111' } });
  store.sql('UPDATE customers SET last_visit = ?1 WHERE id = ?2;', '2026-03-01 10:00:00', id);
  await asDevice(store, 'ping', async (page) => {
    await card(page, '拍照客户').click();
    await page.getByText('客户详情').waitFor();
    await page.getByText('暂无照片记录').waitFor();
    // A file that is no picture is refused on the page.
    await page.locator('.photo-input').setInputFiles({ name: 'a.txt', mimeType: 'text/plain', buffer: Buffer.from('x') });
    await toast(page, '请选择照片文件');
    await page.locator('.photo-input').setInputFiles({ name: 'p.png', mimeType: 'image/png', buffer: PNG });
    await toast(page, '照片已保存');
    await page.locator('.mobile-photo').waitFor();
    await shot(page, 'mobile-customer-detail');
  });
  const photos = await store.call('get_customer_photos', { customerId: id });
  assert.equal(photos.length, 1);
  assert.equal(photos[0].source, 'mobile');
  await withPage({ init: [hookScript, { user: ADMIN }] }, async (page) => {
    await page.goto(`${store.url}/customer/${id}`);
    await page.getByRole('tab', { name: '拍照记录' }).click();
    assert.equal(await page.locator('.photo-source').innerText(), '移动端');
  });
});

test('a photo whose answer was lost is held, sent again under its key and stored once', async (store) => {
  const { id } = await store.call('create_customer', { data: { name: '断网客户', phone: '13700002222' } });
  store.sql('UPDATE customers SET last_visit = ?1 WHERE id = ?2;', '2026-03-01 11:00:00', id);
  await asDevice(store, 'lost', async (page) => {
    // Each upload reaches the service and is stored; its answer is dropped until the test lets
    // answers through.
    const keys = [];
    let answering = false;
    await page.route('**/api/bridge', async (route) => {
      const body = JSON.parse(route.request().postData() ?? '{}');
      if (body.command !== 'upload_customer_photo') return route.continue();
      keys.push(route.request().headers()['idempotency-key']);
      if (answering) return route.continue();
      await route.fetch();
      await route.abort('connectionreset');
    });
    await card(page, '断网客户').click();
    await page.getByText('暂无照片记录').waitFor();
    await page.locator('.photo-input').setInputFiles({ name: 'p.png', mimeType: 'image/png', buffer: PNG });
    await page.locator('.lost-answer', { hasText: '网络中断，正在确认照片…' }).waitFor();
    // No other photo meanwhile: the button stays busy.
    assert.equal(await page.locator('.photo-take').innerText(), '保存中');
    const retry = page.locator('.lost-answer-retry');
    await retry.waitFor();
    answering = true;
    await retry.click();
    await toast(page, '照片已保存');
    await page.locator('.mobile-photo').waitFor();
    assert.equal(await page.locator('.lost-answer').count(), 0);
    assert.ok(keys.length >= 2);
    assert.equal(new Set(keys).size, 1, 'every try under one key');
  });
  assert.equal((await store.call('get_customer_photos', { customerId: id })).length, 1);
});

test('an edit keeps a gold level and an "other" gender, and leaves the hidden phone alone', async (store) => {
  const { id } = await store.call('create_customer', { data: { name: '金卡客户', phone: '13622223333', gender: 'other', member_level: 'gold', notes: '旧备注' } });
  store.sql('UPDATE customers SET last_visit = ?1 WHERE id = ?2;', '2026-03-02 10:00:00', id);
  await asDevice(store, 'qing', async (page) => {
    await card(page, '金卡客户').click();
    assert.equal(await page.locator('.detail-level').innerText(), '金卡');
    await page.locator('.customer-edit').click();
    const dialog = page.locator('.mobile-customer-dialog');
    await dialog.getByText('修改客户信息').waitFor();
    assert.equal(await dialog.getByPlaceholder('请输入手机号').inputValue(), '136*****333');
    assert.equal(await dialog.getByPlaceholder('请输入手机号').isDisabled(), true);
    await dialog.getByPlaceholder('添加客户备注信息').fill('新备注');
    await dialog.getByRole('button', { name: '保存修改' }).click();
    await toast(page, '客户更新成功');
  });
  const c = await store.call('get_customer', { id });
  assert.deepEqual([c.member_level, c.gender, c.notes, c.phone], ['gold', 'other', '新备注', '13622223333']);
});

test('the dialog checks its fields, and adds a customer', async (store) => {
  await asDevice(store, 'rong', async (page) => {
    await page.locator('.customer-add').click();
    const dialog = page.locator('.mobile-customer-dialog');
    await dialog.getByText('录入新客户信息').waitFor();
    await dialog.getByPlaceholder('请输入客户姓名').fill('新客户');
    await dialog.getByPlaceholder('请输入手机号').fill('12345');
    await dialog.getByRole('button', { name: '确认添加' }).click();
    await dialog.getByText('电话号码无效，请填写11位手机号或带区号的固定电话').waitFor();
    await dialog.getByPlaceholder('请输入手机号').fill('13755556666');
    await dialog.getByRole('button', { name: '确认添加' }).click();
    await toast(page, '客户添加成功');
    await dialog.waitFor({ state: 'hidden' });
  });
  const row = store.sql('SELECT gender, member_level, phone FROM customers WHERE name = ?1;', '新客户');
  assert.equal(row, 'female|normal|13755556666');
});

test('a device without customer.delete is offered no delete, is refused one sent anyway, and the customer stays', async (store) => {
  const { id } = await store.call('create_customer', { data: { name: '留下客户', phone: '13544445555' } });
  store.sql('UPDATE customers SET last_visit = ?1 WHERE id = ?2;', '2026-03-03 10:00:00', id);
  await asDevice(store, 'sen', async (page, token) => {
    await card(page, '留下客户').click();
    await page.getByText('客户详情').waitFor();
    await page.locator('.customer-edit').waitFor();
    assert.equal(await page.locator('.customer-delete').count(), 0);
    const sent = await bridgeCall(store, token, 'delete_customer', { id });
    assert.equal(sent.status, 403);
  });
  assert.equal((await store.call('get_customer', { id })).name, '留下客户');
});

runTests({ setup: () => startStore({ lan: true }) });
