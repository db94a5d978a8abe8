// Browser tests of the customer list, the customer form and the customer detail page: Debian's
// Chromium driven by playwright-core against `pos-harness serve` with the host shim (the real
// dispatcher on a fresh data directory per test).
//   node tests/e2e/customer.mjs [name-filter]
// Prints "N passed, M failed" last.
import assert from 'node:assert/strict';
import { ADMIN, answerConfirm, clearPicker, hookScript, pickOption, runTests, shot, startStore, test, toast, waitPath, withPage } from './lib.mjs';

const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

/** A staff account as the shell holds it, with exactly these keys. */
const staff = (keys) => ({ ...ADMIN, id: 'ua-staff', name: '小美', role: 'technician', username: 'xiaomei', accountType: 'employee', roleId: null, roleName: null, permissionKeys: keys });

/** A page on a fresh store (after opts.prepare(store)); fn(page, { base, store, pageErrors, fixture }). */
async function withStore(opts, fn) {
  const store = await startStore();
  try {
    const fixture = opts.prepare ? await opts.prepare(store) : undefined;
    const init = [hookScript, { user: opts.user ?? ADMIN }];
    await withPage({ init }, (page, { pageErrors }) => fn(page, { base: store.url, store, pageErrors, fixture }));
  } finally {
    await store.stop();
  }
}

/** A local date text `days` from today, in the birth year 1990. */
function birthdayIn(days) {
  const d = new Date();
  d.setDate(d.getDate() + days);
  return `1990-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

const newCustomer = (store, data) => store.call('create_customer', { data });

/** Picks an option of the antd select with this class. */
const choose = (page, selectClass, text) => pickOption(page, page.locator(`.${selectClass}`), text);

const cardNames = (page) => page.locator('.customer-card .customer-name').allInnerTexts();
const count = (page) => page.locator('.customer-count').innerText();
const styleOf = (loc) => loc.evaluate((e) => [getComputedStyle(e).color, getComputedStyle(e).backgroundColor]);

/** 121 customers: 120 numbered ones, the newest last, and one old platinum customer. */
async function bigStore(store) {
  const old = await newCustomer(store, { name: '老客户甲', phone: '13700000001', member_level: 'platinum' });
  store.sql("UPDATE customers SET created_at = '2020-01-01 00:00:00' WHERE id = ?1;", old.id);
  const special = { 118: ['寿星今天', birthdayIn(0)], 117: ['七天后', birthdayIn(7)], 116: ['九天后', birthdayIn(9)] };
  const ids = [];
  for (let start = 1; start <= 120; start += 20) {
    const batch = [];
    for (let i = start; i < start + 20; i++) {
      const [name, birthday] = special[i] ?? [`客户${String(i).padStart(3, '0')}`, null];
      batch.push(newCustomer(store, { name, phone: `1390000${String(i).padStart(4, '0')}`, birthday, gender: i % 2 ? 'female' : 'male' }).then((c) => (ids[i] = c.id)));
    }
    await Promise.all(batch);
  }
  // Creation order by time, one minute apart: customer i is the i-th oldest.
  for (let i = 1; i <= 120; i++) store.sql(`UPDATE customers SET created_at = datetime('2025-01-01', '+${i} minutes') WHERE id = ?1;`, ids[i]);
  store.sql("UPDATE customers SET total_spending = 12345, visit_count = 3, last_visit = '2026-01-01 10:00:00' WHERE id = ?1;", ids[50]);
  store.sql("UPDATE customers SET total_spending = 9999.5, visit_count = 40, last_visit = '2026-02-01 10:00:00' WHERE id = ?1;", ids[51]);
  return { old, ids };
}

// ---------------------------------------------------------------- list

test('the list searches the server, follows its total, sorts and pages', async () => {
  await withStore({ prepare: bigStore }, async (page, { base, pageErrors }) => {
    await page.goto(`${base}/customer`);
    await page.locator('.customer-card').first().waitFor();
    assert.equal(await count(page), '共 121 位客户');
    await page.getByText('仅显示最近添加的 100 位客户，请搜索姓名或手机号查找其他客户').waitFor();
    assert.equal(await page.locator('.customer-card').count(), 30);
    assert.ok(await page.getByRole('button', { name: '添加客户' }).isVisible());

    // 生日临近: today, in 7 days, in 9 days, then the customers without a birthday.
    const names = await cardNames(page);
    assert.deepEqual(names.slice(0, 3), ['寿星今天', '七天后', '九天后']);
    const icon = (name) => page.locator('.customer-card', { hasText: name }).locator('.birthday-icon');
    assert.equal(await icon('寿星今天').count(), 1);
    assert.equal(await icon('七天后').count(), 1);
    assert.equal(await icon('九天后').count(), 0);
    assert.equal(await page.locator('.customer-card', { hasText: '寿星今天' }).locator('.customer-phone').innerText(), '13900000118');
    await shot(page, 'customer-list');

    await choose(page, 'customer-sort', '消费金额');
    assert.deepEqual((await cardNames(page)).slice(0, 2), ['客户050', '客户051']);
    assert.deepEqual(await page.locator('.customer-card .customer-spending').evaluateAll((els) => els.slice(0, 3).map((e) => e.textContent)), ['¥1.2万', '¥9,999.5', '¥0']);
    await choose(page, 'customer-sort', '到店次数');
    assert.deepEqual((await cardNames(page)).slice(0, 2), ['客户051', '客户050']);

    // Page 3, then a search: page 1 of the answer.
    await page.locator('.ant-pagination-item-3').click();
    await page.locator('.ant-pagination-item-active', { hasText: '3' }).waitFor();
    await page.locator('.customer-search input').fill('客户0');
    await page.locator('.customer-search input').press('Enter');
    await page.waitForFunction(() => document.querySelector('.customer-count')?.textContent === '共 99 位客户');
    await page.locator('.ant-pagination-item-active', { hasText: '1' }).waitFor();
    assert.equal(await page.getByText('仅显示最近添加的 100 位客户', { exact: false }).count(), 0);

    // The search reaches a customer older than the newest 100.
    await page.locator('.customer-search input').fill('老客户');
    await page.locator('.customer-search input').press('Enter');
    await page.waitForFunction(() => document.querySelector('.customer-count')?.textContent === '共 1 位客户');
    assert.deepEqual(await cardNames(page), ['老客户甲']);
    const badge = page.locator('.customer-card .level-badge');
    assert.equal(await badge.innerText(), '钻石会员');
    assert.deepEqual(await styleOf(badge), ['rgb(114, 46, 209)', 'rgb(249, 240, 255)']);
    assert.equal(await page.locator('.ant-pagination').count(), 0, 'one page has no pager');

    // Emptying the box resets the search at once; the level filter also asks the server.
    await page.locator('.customer-search input').fill('');
    await page.waitForFunction(() => document.querySelector('.customer-count')?.textContent === '共 121 位客户');
    await choose(page, 'customer-level-filter', '钻石会员');
    await page.waitForFunction(() => document.querySelector('.customer-count')?.textContent === '共 1 位客户');
    assert.deepEqual(await cardNames(page), ['老客户甲']);
    await choose(page, 'customer-level-filter', '金卡会员');
    await page.getByText('暂无客户数据').waitFor();
    assert.equal(await count(page), '共 0 位客户');

    await page.locator('.customer-level-filter').hover();
    await page.locator('.customer-level-filter .ant-select-clear').click();
    await page.waitForFunction(() => document.querySelector('.customer-count')?.textContent === '共 121 位客户');
    await page.locator('.customer-card', { hasText: '客户100' }).click();
    await page.waitForURL((u) => u.pathname.startsWith('/customer/'));
    await page.locator('.profile-name', { hasText: '客户100' }).waitFor();
    assert.deepEqual(pageErrors, []);
  });
});

test('a user without the sensitive key sees masked phones and no add button', async () => {
  await withStore({ user: staff(['customer.view']), prepare: bigStore }, async (page, { base }) => {
    await page.goto(`${base}/customer`);
    await page.locator('.customer-card').first().waitFor();
    assert.equal(await page.locator('.customer-card', { hasText: '寿星今天' }).locator('.customer-phone').innerText(), '139*****118');
    assert.equal(await page.getByRole('button', { name: '添加客户' }).count(), 0);
    // The search still matches the stored phone.
    await page.locator('.customer-search input').fill('13700000001');
    await page.locator('.customer-search input').press('Enter');
    await page.waitForFunction(() => document.querySelector('.customer-count')?.textContent === '共 1 位客户');
    assert.equal(await page.locator('.customer-card .customer-phone').innerText(), '137*****001');
    await shot(page, 'customer-list-masked');
  });
});

// ---------------------------------------------------------------- form

test('the form refuses invalid input, creates what it shows, and an edit clears emptied fields', async () => {
  await withStore({}, async (page, { base, store, pageErrors }) => {
    await page.goto(`${base}/customer`);
    await page.getByText('暂无客户数据').waitFor();
    await page.getByRole('button', { name: '添加客户' }).click();
    const form = page.locator('.customer-form');
    await form.getByText('录入新客户信息，建立客户档案').waitFor();
    await form.getByPlaceholder('请输入客户姓名').fill('林小姐');
    await form.getByRole('button', { name: '确认添加' }).click();
    await toast(page, '保存失败: 请输入手机号');
    await form.locator('.ant-form-item-explain-error', { hasText: '请输入手机号' }).waitFor();
    await form.getByPlaceholder('请输入手机号').fill('12812345678');
    await form.getByRole('button', { name: '确认添加' }).click();
    await toast(page, '保存失败: 电话号码无效，请填写11位手机号或带区号的固定电话');
    assert.equal((await store.call('get_customers', { page: 1, perPage: 10 })).total, 0, 'nothing was written');

    await form.getByPlaceholder('请输入手机号').fill('13812345678');
    await form.locator('label', { hasText: '男' }).click();
    await form.getByPlaceholder('选择生日').fill('1990-05-06');
    await form.getByPlaceholder('选择生日').press('Enter');
    await choose(page, 'customer-form .ant-select', '金卡会员');
    await form.getByPlaceholder('添加客户备注信息').fill('怕痒');
    await shot(page, 'customer-form-create');
    await form.getByRole('button', { name: '确认添加' }).click();
    await toast(page, '客户添加成功');
    await page.locator('.customer-card', { hasText: '林小姐' }).waitFor();
    const list = await store.call('get_customers', { page: 1, perPage: 10 });
    assert.equal(list.total, 1);
    const created = list.data[0];
    assert.deepEqual(
      [created.name, created.phone, created.gender, created.birthday, created.member_level, created.notes],
      ['林小姐', '13812345678', 'male', '1990-05-06', 'gold', '怕痒'],
    );

    // An edit from the detail page: the form opens with what is stored; emptied fields clear.
    await page.locator('.customer-card', { hasText: '林小姐' }).click();
    await page.locator('.profile-name', { hasText: '林小姐' }).waitFor();
    await page.getByRole('button', { name: '编辑' }).click();
    await form.getByText('更新客户档案信息').waitFor();
    assert.equal(await form.getByPlaceholder('请输入手机号').inputValue(), '13812345678');
    assert.equal(await form.getByPlaceholder('选择生日').inputValue(), '1990-05-06');
    assert.equal(await form.getByPlaceholder('添加客户备注信息').inputValue(), '怕痒');
    assert.equal(await form.locator('.ant-select-content, .ant-select-selection-item').first().innerText(), '金卡会员');
    await clearPicker(form.locator('.ant-picker', { has: page.getByPlaceholder('选择生日') }));
    await form.getByPlaceholder('添加客户备注信息').fill('');
    await form.getByRole('button', { name: '保存修改' }).click();
    await toast(page, '客户资料已更新');
    const edited = await store.call('get_customer', { id: created.id });
    assert.deepEqual([edited.birthday ?? '', edited.notes, edited.member_level, edited.gender, edited.phone], ['', '', 'gold', 'male', '13812345678']);
    await page.waitForFunction(() => document.querySelector('.profile-birthday')?.textContent === '');
    assert.deepEqual(pageErrors, []);
  });
});

test('a second customer on a known phone is allowed after a question, and the form names who holds it', async () => {
  const prepare = (store) => store.call('create_customer', { data: { name: '吴佳琪', phone: '13700007777' } });
  await withStore({ prepare }, async (page, { base, store }) => {
    await page.goto(`${base}/customer`);
    await page.locator('.customer-card', { hasText: '吴佳琪' }).waitFor();
    await page.getByRole('button', { name: '添加客户' }).click();
    const form = page.locator('.customer-form');
    await form.getByPlaceholder('请输入客户姓名').fill('周慧敏');
    const note = form.locator('.duplicate-phone');
    // A number that only begins like hers is nobody's.
    await form.getByPlaceholder('请输入手机号').fill('13700007778');
    await form.getByPlaceholder('请输入手机号').fill('1370000777');
    assert.equal(await note.count(), 0);
    await form.getByPlaceholder('请输入手机号').fill('13700007777');
    await note.filter({ hasText: '该手机号已有客户：吴佳琪' }).waitFor();
    await shot(page, 'customer-form-duplicate-phone');
    // The add asks first, as the saved phone is hers: going back saves nothing.
    await form.getByRole('button', { name: '确认添加' }).click();
    await answerConfirm(page, '该手机号已有客户：吴佳琪', '返回修改');
    assert.equal(store.sql("SELECT COUNT(*) FROM customers WHERE phone = '13700007777';"), '1');
    await form.getByRole('button', { name: '确认添加' }).click();
    await answerConfirm(page, '该手机号已有客户：吴佳琪', '仍然保存');
    await toast(page, '客户添加成功');
    const holders = store.sql("SELECT name FROM customers WHERE phone = '13700007777' ORDER BY name;");
    assert.deepEqual(holders.split('\n').sort(), ['吴佳琪', '周慧敏'].sort());
  });
});

test('an edit by a user who may not see the phone keeps the stored phone', async () => {
  const user = staff(['customer.view', 'customer.edit']);
  await withStore({ user, prepare: (s) => newCustomer(s, { name: '周女士', phone: '13912345678', gender: 'other', member_level: 'diamond' }) }, async (page, { base, store, fixture }) => {
    await page.goto(`${base}/customer/${fixture.id}`);
    await page.locator('.profile-name', { hasText: '周女士' }).waitFor();
    assert.equal(await page.locator('.profile-phone').innerText(), '139*****678');
    assert.equal(await page.locator('.customer-detail .level-badge').innerText(), '黑卡会员');
    assert.deepEqual(await styleOf(page.locator('.customer-detail .level-badge')), ['rgb(45, 45, 45)', 'rgb(240, 240, 240)']);
    assert.equal(await page.locator('.gender-female').count(), 1, '"other" shows the female icon');
    assert.equal(await page.locator('.customer-delete').count(), 0);
    await page.getByRole('tab', { name: '拍照记录' }).click();
    await page.getByText('客户拍照记录').waitFor();
    assert.equal(await page.getByRole('button', { name: '添加照片' }).count(), 0);

    await page.getByRole('button', { name: '编辑' }).click();
    const form = page.locator('.customer-form');
    const phone = form.getByPlaceholder('请输入手机号');
    await phone.waitFor();
    assert.equal(await phone.inputValue(), '139*****678');
    assert.equal(await phone.isDisabled(), true);
    // No balance or points for a user without customer.adjust_balance, and none sent.
    assert.equal(await form.locator('.customer-balance, .customer-points').count(), 0);
    await form.getByPlaceholder('请输入客户姓名').fill('周女士二');
    const sent = page.waitForRequest((r) => (r.postData() ?? '').includes('"update_customer"'));
    await form.getByRole('button', { name: '保存修改' }).click();
    await toast(page, '客户资料已更新');
    const args = JSON.parse((await sent).postData()).args;
    assert.equal('phone' in args.data, false);
    assert.deepEqual([args.data.balance, args.data.points], [null, null]);
    const stored = await store.call('get_customer', { id: fixture.id });
    assert.deepEqual([stored.name, stored.phone, stored.member_level, stored.gender], ['周女士二', '13912345678', 'diamond', 'other']);
    await page.locator('.profile-name', { hasText: '周女士二' }).waitFor();
  });
});

test('the balance and points show with their key, and a save sends only the changed figure', async () => {
  const prepare = async (s) => {
    const c = await newCustomer(s, { name: '储值客', phone: '13912340000' });
    s.sql('UPDATE customers SET balance = 800, points = 100 WHERE id = ?1;', c.id);
    return c;
  };
  await withStore({ prepare }, async (page, { base, store, fixture }) => {
    await page.goto(`${base}/customer/${fixture.id}`);
    await page.locator('.profile-name', { hasText: '储值客' }).waitFor();
    await page.getByRole('button', { name: '编辑' }).click();
    const form = page.locator('.customer-form');
    const balance = form.locator('.customer-balance input');
    await balance.waitFor();
    assert.equal(await balance.inputValue(), '800.00');
    assert.equal(await form.locator('.customer-points input').inputValue(), '100');
    await balance.fill('1000');
    const sent = page.waitForRequest((r) => (r.postData() ?? '').includes('"update_customer"'));
    await form.getByRole('button', { name: '保存修改' }).click();
    await toast(page, '客户资料已更新');
    const data = JSON.parse((await sent).postData()).args.data;
    assert.deepEqual([data.balance, data.points], [1000, null]);
    const stored = await store.call('get_customer', { id: fixture.id });
    assert.deepEqual([stored.balance, stored.points], [1000, 100]);
    assert.equal(store.sql("SELECT description FROM operation_logs WHERE action_type = 'adjust_balance';").trim(), '调整余额积分: 余额 800.00 → 1000.00');
  });
});

// ---------------------------------------------------------------- detail

async function detailStore(store) {
  const c = await newCustomer(store, { name: '陈女士', phone: '13812340000', member_level: 'platinum', tags: '["VIP","敏感肌"]' });
  store.sql('UPDATE customers SET total_spending = 12345, visit_count = 5, balance = 1200, points = 3400 WHERE id = ?1;', c.id);
  const tech = await store.call('create_employee', { data: { name: '小美技师' } });
  store.sql(
    `INSERT INTO orders (id, order_no, customer_id, total_amount, final_amount, status, payment_status, created_at) VALUES
       ('o-1', 'NO1', ?1, 1288, 1288, 'completed', 'paid', '2026-03-01 10:00:00'),
       ('o-2', 'NO2', ?1, 99, 99, 'voided', 'refunded', '2026-02-01 10:00:00');
     INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, subtotal, technician_id, created_at) VALUES
       ('oi-1', 'o-1', 'service', 's1', '面部护理', 1000, 1, 1000, ?2, '2026-03-01 10:00:00'),
       ('oi-2', 'o-1', 'product', 'p1', '精华液', 288, 1, 288, NULL, '2026-03-01 10:00:00'),
       ('oi-3', 'o-2', 'product', 'p1', '面膜', 99, 1, 99, NULL, '2026-02-01 10:00:00');`,
    c.id,
    tech.id,
  );
  // A booking of the history, written as it stands: the booking rules of today do not apply.
  store.sql(
    "INSERT INTO appointments (id, customer_id, technician_id, appointment_time, duration, status, source, notes, created_at) VALUES ('ap-1', ?1, ?2, '2026-04-01 10:00:00', 90, 'pending', 'manual', '', '2026-03-01 10:00:00');",
    c.id,
    tech.id,
  );
  return c;
}

test('the detail page shows the figures, the four tabs, photos, and deletes the customer', async () => {
  await withStore({ prepare: detailStore }, async (page, { base, store, fixture, pageErrors }) => {
    const calls = [];
    page.on('request', (r) => r.url().endsWith('/__harness/invoke') && calls.push(JSON.parse(r.postData()).cmd));
    await page.goto(`${base}/customer/${fixture.id}`);
    await page.locator('.profile-name', { hasText: '陈女士' }).waitFor();
    const figure = (k) => page.locator(`.figure-${k} .figure-value`).innerText();
    assert.deepEqual([await figure('spending'), await figure('visits'), await figure('average'), await figure('balance'), await figure('points')], ['¥1.2万', '5', '¥2469', '¥1,200', '3,400']);
    assert.deepEqual(await page.locator('.profile-tag').allInnerTexts(), ['VIP', '敏感肌']);
    assert.equal(await page.locator('.ai-score').count(), 0, 'no record carries a score');
    assert.equal(await page.locator('.profile-phone').innerText(), '13812340000');

    const rows = await page.locator('.customer-orders tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)));
    assert.deepEqual(rows, [
      ['2026-03-01', '面部护理、精华液', '¥1,288', '小美技师', '已完成'], // the recorded technician
      ['2026-02-01', '面膜', '¥99', '-', '已作废'],
    ]);
    await shot(page, 'customer-detail');
    await page.getByRole('tab', { name: '预约记录' }).click();
    const appt = page.locator('.appointment-item');
    await appt.waitFor();
    assert.match(await appt.innerText(), /待确认[\s\S]*2026-04-01 10:00:00[\s\S]*小美技师[\s\S]*90分钟/);
    await page.getByRole('tab', { name: '跟进记录' }).click();
    await page.getByText('暂无跟进记录').waitFor();

    await page.getByRole('tab', { name: '拍照记录' }).click();
    await page.getByText('暂无拍照记录').waitFor();
    const input = page.locator('.photo-input');
    const before = calls.length;
    await input.setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') });
    await toast(page, '请选择照片文件');
    assert.deepEqual(calls.slice(before), [], 'a text file calls nothing');

    await input.setInputFiles({ name: 'face.png', mimeType: 'image/png', buffer: PNG });
    await toast(page, '照片已保存');
    const card = page.locator('.photo-card');
    await card.waitFor();
    assert.equal(await card.locator('.photo-source').innerText(), 'PC端');
    const [photo] = await store.call('get_customer_photos', { customerId: fixture.id });
    assert.equal(photo.source, 'pc');
    assert.equal(photo.created_by, ADMIN.id);
    assert.match(await card.locator('img').getAttribute('src'), /^data:image\/png;base64,/);
    await card.locator('.photo-image').click();
    await page.locator('.ant-modal', { hasText: '客户照片' }).locator('img').waitFor();
    await page.keyboard.press('Escape');
    await shot(page, 'customer-detail-photo');

    await card.locator('.photo-delete').click();
    const confirmPhoto = page.locator('.ant-modal-confirm', { hasText: '删除照片记录' });
    await confirmPhoto.getByText('删除后不可恢复，确定删除这张客户照片吗？').waitFor();
    await answerConfirm(page, '删除照片记录', '删除');
    await toast(page, '照片已删除');
    await page.getByText('暂无拍照记录').waitFor();
    assert.equal((await store.call('get_customer_photos', { customerId: fixture.id })).length, 0);

    // Orders still point at this customer: the store refuses, and the page stays.
    await page.locator('.customer-delete').click();
    const confirm = page.locator('.ant-modal-confirm', { hasText: '确认删除' });
    await confirm.getByText('确定要删除客户「陈女士」吗？此操作不可恢复。').waitFor();
    await answerConfirm(page, '确认删除', '删除');
    await toast(page, '删除失败');
    assert.equal(new URL(page.url()).pathname, `/customer/${fixture.id}`);
    assert.equal((await store.call('get_customer', { id: fixture.id })).name, '陈女士');

    const plain = await newCustomer(store, { name: '新客户', phone: '13600000000' });
    await page.goto(`${base}/customer/${plain.id}`);
    await page.locator('.profile-name', { hasText: '新客户' }).waitFor();
    await page.locator('.customer-delete').click();
    await answerConfirm(page, '确认删除', '删除');
    await toast(page, '客户已删除');
    await waitPath(page, '/customer');
    await page.locator('.customer-card', { hasText: '陈女士' }).waitFor();
    assert.equal((await store.call('get_customers', { page: 1, perPage: 10 })).total, 1);
    assert.deepEqual(pageErrors, []);
  });
});

test('a photo over 10 MB is refused before it is sent; a refused upload says why', async () => {
  await withStore({ prepare: (s) => newCustomer(s, { name: '大图客户', phone: '13800000009' }) }, async (page, { base, store, fixture }) => {
    const calls = [];
    page.on('request', (r) => r.url().endsWith('/__harness/invoke') && calls.push(JSON.parse(r.postData()).cmd));
    await page.goto(`${base}/customer/${fixture.id}`);
    await page.getByRole('tab', { name: '拍照记录' }).click();
    await page.getByText('暂无拍照记录').waitFor();
    await page.evaluate(() => {
      window.__notices = [];
      new MutationObserver((ms) => {
        // The first message comes inside its new container; later ones come alone.
        for (const m of ms)
          for (const n of m.addedNodes)
            if (n.nodeType === 1) for (const e of n.matches('.ant-message-notice') ? [n] : n.querySelectorAll('.ant-message-notice')) window.__notices.push(e.textContent);
      }).observe(document.body, { subtree: true, childList: true });
    });
    // The files are made in the page: pushing 10 MB through the driver is slow and unreliable.
    const pick = (size, type) =>
      page.locator('.photo-input').evaluate(
        (input, [png, n, t]) => {
          const bytes = new Uint8Array(n);
          bytes.set(png);
          const dt = new DataTransfer();
          dt.items.add(new File([bytes], 'photo', { type: t }));
          input.files = dt.files;
          input.dispatchEvent(new Event('change', { bubbles: true }));
        },
        [[...PNG], size, type],
      );
    const before = calls.length;
    await pick(10 * 1024 * 1024 + 1, 'image/png');
    await page.waitForFunction(() => window.__notices.some((t) => t.includes('照片不能超过 10MB')));
    assert.deepEqual(calls.slice(before).filter((c) => c === 'upload_customer_photo'), [], 'nothing is uploaded');

    // A kind the command does not store: the toast carries the command's reason.
    await pick(PNG.length, 'image/gif');
    await page.waitForFunction(() => window.__notices.some((t) => t.includes('照片保存失败: 仅支持 JPG、PNG、WebP 照片')));
    assert.equal((await store.call('get_customer_photos', { customerId: fixture.id })).length, 0);
    await page.getByText('暂无拍照记录').waitFor();
  });
});

test('an unknown customer shows the missing view with the way back', async () => {
  await withStore({}, async (page, { base }) => {
    await page.goto(`${base}/customer/no-such-id`);
    const missing = page.locator('.customer-missing');
    await missing.waitFor();
    assert.ok((await missing.innerText()).trim().length > 0);
    await missing.getByRole('button', { name: '返回客户列表' }).click();
    await waitPath(page, '/customer');
  });
});

await runTests();
