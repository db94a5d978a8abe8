// Browser tests of the phone appointment page over the LAN test road: the page served by the
// real LAN service, logged in as a device, at a phone's width, with the page's clock fixed.
//   node tests/e2e/mobile-appointment.mjs [name-filter]
import assert from 'node:assert/strict';
import { answerConfirm, bridgeCall, chooseOption, deviceLogin, runTests, shot, startStore, test, toast, withPage } from './lib.mjs';

const PHONE = { width: 390, height: 844 };
const NOW = new Date(2025, 5, 18, 10, 0, 0);
const TODAY = '2025-06-18';
const KEYS = ['appointment.view', 'appointment.create', 'appointment.edit', 'customer.view'];
const SCOPES = { appointment_scope: 'all', customer_scope: 'all' };

async function setup() {
  // The store's clock stands early on the page's day, so the day's bookings are still ahead.
  const store = await startStore({ lan: true, env: { HARLUN_NOW: `${TODAY} 08:00:00` } });
  const tech = await store.call('create_employee', { data: { name: '技师甲', status: 'active', canBook: true } });
  const service = await store.call('create_product', { data: { name: '肩颈按摩', category: '面部', type: 'service', price: 168, duration: 60 } });
  const zhang = await store.call('create_customer', { data: { name: '张三', phone: '13800001111' } });
  const book = async (time, { status, technician } = {}) => {
    const data = { customer_id: zhang.id, appointment_time: time, duration: 60, service_id: service.id };
    if (technician) data.technician_id = technician.id;
    const a = await store.call('create_appointment', { data });
    if (status) await store.call('update_appointment_status', { id: a.id, status });
    return a;
  };
  const day = {
    at0900: await book(`${TODAY} 09:00`),
    at0955: await book(`${TODAY} 09:55`, { status: 'confirmed' }),
    at1015: await book(`${TODAY} 10:15`, { status: 'completed' }),
    at1020: await book(`${TODAY} 10:20`, { status: 'confirmed' }),
    at1100: await book(`${TODAY} 11:00`),
    at1500: await book(`${TODAY} 15:00`, { technician: tech }),
  };
  // Sixty later bookings: the day lies behind them in the newest-first list.
  for (let i = 0; i < 60; i++) await book(`2025-07-${String((i % 28) + 1).padStart(2, '0')} ${String(9 + (i % 10)).padStart(2, '0')}:00`);
  return { store, tech, service, zhang, day };
}

let devices = 0;
/** /m/appointment as a fresh device (with `roleId`, else the keys above) at the fixed clock. */
async function asDevice(f, { roleId } = {}, fn) {
  await withPage({ viewport: PHONE }, async (page, { pageErrors }) => {
    await page.clock.setFixedTime(NOW);
    const username = `phone${++devices}`;
    await deviceLogin(f.store, roleId ? { username, roleId, page } : { username, keys: KEYS, dataScopes: SCOPES, page });
    await page.goto(`${f.store.lanUrl}/m/appointment`);
    await page.getByText('预约管理').first().waitFor();
    await fn(page);
    assert.deepEqual(pageErrors, []);
  });
}

const card = (page, id) => page.locator(`.phone-appointment-card[data-id="${id}"]`);
const detail = (page) => page.locator('.phone-appointment-detail');
const statusOf = async (f, id) => {
  const a = await f.store.call('get_appointment', { id });
  return (a.appointment ?? a).status;
};
const named = (text) => new RegExp(`^${[...text].join('\\s*')}$`);

test('the day behind later bookings shows all its cards, latest first, urgent and passed ones marked', async (f) => {
  await asDevice(f, {}, async (page) => {
    await card(page, f.day.at0900.id).waitFor();
    const ids = await page.locator('.phone-appointment-card').evaluateAll((els) => els.map((e) => e.getAttribute('data-id')));
    const d = f.day;
    assert.deepEqual(ids, [d.at1500.id, d.at1100.id, d.at1020.id, d.at1015.id, d.at0955.id, d.at0900.id]);
    assert.equal(await page.locator('.appointment-count').innerText(), '今日 6 个预约');
    assert.equal(await card(page, d.at1020.id).getAttribute('class'), 'phone-appointment-card appointment-urgent');
    assert.equal(await card(page, d.at0955.id).getAttribute('class'), 'phone-appointment-card appointment-past');
    assert.equal(await card(page, d.at1015.id).getAttribute('class'), 'phone-appointment-card', 'a completed one is neither');
    assert.equal(await card(page, d.at1100.id).getAttribute('class'), 'phone-appointment-card');
    assert.equal(await card(page, d.at0955.id).evaluate((e) => getComputedStyle(e).opacity), '0.65');
    assert.equal(await card(page, d.at1020.id).evaluate((e) => getComputedStyle(e).animationDuration), '1.5s');
    assert.match(await card(page, d.at1100.id).innerText(), /张三[\s\S]*待确认[\s\S]*11:00 · 60分钟/);
    await shot(page, 'mobile-appointment-day');

    await page.getByRole('button', { name: '后一天' }).click();
    await page.getByText('该日暂无预约').waitFor();
    await page.getByRole('button', { name: named('今天') }).click();
    await card(page, d.at0900.id).waitFor();
  });
});

test('the forward steps and the cancel button store their statuses', async (f) => {
  await asDevice(f, {}, async (page) => {
    await card(page, f.day.at1100.id).click();
    for (const [button, label, status] of [
      ['确认预约', '已确认', 'confirmed'],
      ['开始服务', '进行中', 'in_progress'],
      ['完成服务', '已完成', 'completed'],
    ]) {
      await detail(page).getByRole('button', { name: named(button) }).click();
      await toast(page, `状态已更新为${label}`);
      await detail(page).locator('.detail-status', { hasText: label }).waitFor();
      assert.equal(await statusOf(f, f.day.at1100.id), status);
    }
    assert.equal(await detail(page).locator('button').filter({ hasText: /取消|确认|开始|完成/ }).count(), 0, 'a completed one offers nothing');
  });
  await asDevice(f, {}, async (page) => {
    await card(page, f.day.at0900.id).click();
    // As on the desktop, the cancellation is asked for; going back changes nothing.
    await detail(page).locator('.detail-cancel').click();
    await answerConfirm(page, '确认取消预约？', '返回');
    assert.notEqual(await statusOf(f, f.day.at0900.id), 'cancelled');
    await detail(page).locator('.detail-cancel').click();
    await answerConfirm(page, '确认取消预约？', '确认取消');
    await toast(page, '预约已取消');
    assert.equal(await statusOf(f, f.day.at0900.id), 'cancelled');
  });
});

/** Picks an option of the booking form's select labelled `label`, typing `search` first. */
const choose = (page, label, option, search) =>
  chooseOption(page, page.locator(`.phone-appointment-form .ant-form-item:has(label[title="${label}"]) input`).first(), option, search);

test('a booking without technician or service is stored pending; an account that may not book is offered none and refused one', async (f) => {
  await asDevice(f, {}, async (page) => {
    const count = () => Number(f.store.sql('SELECT COUNT(*) FROM appointments;'));
    const before = count();
    await page.locator('.appointment-new').click();
    await page.getByText('为客户创建新的预约').waitFor();
    await page.locator('.form-submit').click();
    await page.getByText('请选择客户').waitFor();
    await page.getByText('请选择时间').waitFor();
    await choose(page, '客户', '张三 (138*****111)', '张三');
    const time = page.locator('.form-time input');
    await time.click();
    await time.fill('16:00');
    await time.press('Enter');
    await shot(page, 'mobile-appointment-form');
    await page.locator('.form-submit').click();
    await toast(page, '预约创建成功');
    assert.equal(count(), before + 1);
    const row = f.store.sql("SELECT ifnull(technician_id, '-'), ifnull(service_id, '-'), duration, source, status FROM appointments WHERE appointment_time = ?1;", `${TODAY} 16:00`);
    assert.equal(row, '-|-|60|manual|pending');
    await page.locator('.phone-appointment-card').first().waitFor();
    assert.equal(await page.locator('.appointment-count').innerText(), '今日 7 个预约');
  });
  // A device that may only look is offered no booking, and the bridge refuses one sent anyway.
  await withPage({ viewport: PHONE }, async (page) => {
    await page.clock.setFixedTime(NOW);
    const { token } = await deviceLogin(f.store, { username: 'viewer', keys: ['appointment.view', 'customer.view'], dataScopes: SCOPES, page });
    await page.goto(`${f.store.lanUrl}/m/appointment`);
    await page.locator('.phone-appointment-card').first().waitFor();
    assert.equal(await page.locator('.appointment-new').count(), 0);
    const before = Number(f.store.sql('SELECT COUNT(*) FROM appointments;'));
    const sent = await bridgeCall(f.store, token, 'create_appointment', { data: { customer_id: f.zhang.id, appointment_time: `${TODAY} 17:00`, duration: 60 } });
    assert.equal(sent.status, 403);
    assert.equal(Number(f.store.sql('SELECT COUNT(*) FROM appointments;')), before);
  });
});

test('over the LAN an edit that moves a booking outside its day is refused and changes nothing', async (f) => {
  const { token } = await deviceLogin(f.store, { username: 'mover', keys: KEYS, dataScopes: SCOPES });
  const a = await f.store.call('create_appointment', { data: { customer_id: f.zhang.id, appointment_time: `${TODAY} 15:00`, duration: 60 } });
  const row = () => f.store.sql('SELECT appointment_time, duration FROM appointments WHERE id = ?1;', a.id);
  const refusals = [
    [{ appointment_time: '2025-06-17 15:00' }, '预约时间已过'],
    [{ appointment_time: `${TODAY} 08:00` }, '预约开始时间早于营业时间'],
    [{ appointment_time: `${TODAY} 20:30` }, '预约结束时间超出营业时间'],
    [{ duration: 480 }, '预约结束时间超出营业时间'],
  ];
  for (const [change, text] of refusals) {
    const sent = await bridgeCall(f.store, token, 'update_appointment', { id: a.id, ...change });
    assert.match(JSON.stringify(sent.body), new RegExp(text), JSON.stringify(change));
    assert.equal(row(), `${TODAY} 15:00|60`, JSON.stringify(change));
  }
  const moved = await bridgeCall(f.store, token, 'update_appointment', { id: a.id, appointment_time: `${TODAY} 19:00`, duration: 120 });
  assert.equal(moved.status, 200, JSON.stringify(moved.body));
  assert.equal(row(), `${TODAY} 19:00|120`);
});

// The form's technician and service lists come through the bridge's get_employees and
// get_products, which a booking account reads without the staff or service keys.
test("a receptionist's form lists technicians and services; the server's conflict is shown and nothing stored", async (f) => {
  await asDevice(f, { roleId: 'role-receptionist' }, async (page) => {
    const count = () => Number(f.store.sql('SELECT COUNT(*) FROM appointments;'));
    const before = count();
    const book = async (hhmm) => {
      await page.locator('.appointment-new').click();
      await page.getByText('为客户创建新的预约').waitFor();
      // The receptionist holds customer.view_sensitive: the bridge sends the whole number.
      await choose(page, '客户', '张三 (13800001111)', '张三');
      await choose(page, '技师', '技师甲', '技师甲');
      await choose(page, '服务项目', '肩颈按摩 ¥168');
      const time = page.locator('.form-time input');
      await time.click();
      await time.fill(hhmm);
      await time.press('Enter');
      await page.locator('.form-submit').click();
    };
    // 15:30 overlaps the technician's 15:00 hour: the server refuses it.
    await book('15:30');
    await toast(page, /^创建失败: 时间冲突：该技师在此时段已有预约 - /);
    await page.getByText('为客户创建新的预约').waitFor();
    assert.equal(count(), before);
    await page.locator('.phone-appointment-form').getByRole('button', { name: named('取消') }).click();
    await page.getByText('为客户创建新的预约').waitFor({ state: 'hidden' });
    // Back to back with it is free.
    await book('16:00');
    await toast(page, '预约创建成功');
    assert.equal(count(), before + 1);
    const row = f.store.sql('SELECT technician_id, service_id FROM appointments WHERE appointment_time = ?1 AND technician_id IS NOT NULL;', `${TODAY} 16:00`);
    assert.equal(row, `${f.tech.id}|${f.service.id}`);
  });
});

runTests({ setup });
