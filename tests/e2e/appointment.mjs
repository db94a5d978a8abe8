// Browser tests of the appointment calendar: Debian's Chromium driven by playwright-core against
// `pos-harness serve` with the host shim. Technicians, services, customers and appointments are
// made through their own commands; each test works on days of its own. The browser's clock is
// fixed at Wednesday 2025-06-18 14:05 so that "today" and the walk-in's start are known.
//   node tests/e2e/appointment.mjs [name-filter]
import assert from 'node:assert/strict';
import { ADMIN, answerConfirm, chooseOption, hookScript, runTests, shot, staffUser, startStore, test, toast, withPage } from './lib.mjs';

const NOW = new Date(2025, 5, 18, 14, 5, 0);
const TODAY = '2025-06-18';
const STORE_NOW = '2025-06-01 08:00:00';

const staff = staffUser;

// ---------------------------------------------------------------- the store

async function setup() {
  // The store's clock stands before the days the tests book, the day before the browser's
  // included, so that their bookings made here at any hour are still ahead of it.
  const store = await startStore({ env: { HARLUN_NOW: STORE_NOW } });
  const employee = (name, over = {}) => store.call('create_employee', { data: { name, status: 'active', canBook: true, skills: '["面部护理","肩颈"]', ...over } });
  const service = (name, duration, price) => store.call('create_product', { data: { name, category: '面部', type: 'service', price, duration } });
  const customer = (name, phone) => store.call('create_customer', { data: { name, phone } });
  const techA = await employee('技师甲');
  const techB = await employee('技师乙');
  await employee('请假技师', { status: 'on_leave' });
  await employee('前台不接单', { canBook: false });
  const s90 = await service('深层补水', 90, 298);
  const s60 = await service('肩颈按摩', 60, 168);
  const s30 = await service('手部护理', 30, 88);
  // A customer older than the newest hundred, found only by searching the server.
  const old = await customer('远古客户', '13912345678');
  store.sql("UPDATE customers SET created_at = '2020-01-01 08:00:00' WHERE id = ?1;", old.id);
  const zhang = await customer('张三', '13800001111');
  const li = await customer('李四', '13800002222');
  const wang = await customer('王五', '13800003333');
  for (let i = 0; i < 100; i++) await customer(`新客${String(i).padStart(3, '0')}`, `137000${String(i).padStart(5, '0')}`);
  return { store, techA, techB, s90, s60, s30, old, zhang, li, wang };
}

/** Books through the command; `status` moves it on afterwards. */
async function book(f, { customer, tech, service, time, duration, status }) {
  const data = { customer_id: customer.id, appointment_time: time, duration: duration ?? service?.duration ?? 60 };
  if (tech) data.technician_id = tech.id;
  if (service) data.service_id = service.id;
  const a = await f.store.call('create_appointment', { data });
  if (status) await f.store.call('update_appointment_status', { id: a.id, status });
  return a;
}

const stored = (f, id) => f.store.call('get_appointment', { id });
const dayRows = (f, date) => f.store.call('get_appointments', { date });

/** The calendar as `user` at the fixed clock, moved `days` days from today. */
async function withCalendar(f, { user = ADMIN, days = 0, theme } = {}, fn) {
  await withPage({ init: [hookScript, { user }] }, async (page, { pageErrors }) => {
    await page.clock.setFixedTime(NOW);
    await page.goto(`${f.store.url}/appointment`);
    if (theme) await page.evaluate((id) => window.__stores.useThemeStore.getState().setTheme(id), theme);
    await page.locator('.appointment-page').waitFor();
    for (let i = 0; i < Math.abs(days); i++) await page.getByRole('button', { name: days > 0 ? '后一天' : '前一天' }).click();
    try {
      await fn(page);
    } catch (error) {
      await shot(page, 'appointment-failed'); // what the page showed when the step failed
      throw error;
    }
    assert.deepEqual(pageErrors, []);
  });
}

const sideCards = (page) => page.locator('.appointment-side-card');
const counter = async (page, key) => Number(await page.locator(`.appointment-counter[data-key="${key}"] .appointment-counter-value`).innerText());
const box = async (locator) => {
  const b = await locator.boundingBox();
  return { top: Math.round(b.y), height: Math.round(b.height) };
};
const drawer = (page) => page.locator('.appointment-drawer');
const drawerButtons = async (page) => (await drawer(page).locator('.appointment-drawer-actions button').allInnerTexts()).map((t) => t.replace(/\s+/g, ''));
const form = (page) => page.locator('.appointment-form');

/** The input of the form field with this label (the kit writes the label text as its title). */
const field = (scope, label) => scope.locator(`.ant-form-item:has(label[title="${label}"]) input`).first();

/** Picks an option of a form select by its label; `search` is typed first. */
const choose = (page, scope, label, option, search) => chooseOption(page, field(scope, label), option, search);
/** The customer choice: the customers named here are older than the first page, so they are searched. */
const chooseCustomer = (page, scope, label, name) => choose(page, scope, label, name, name);
/** The kit spaces out two-character button texts ("编 辑"). */
const named = (text) => new RegExp(`^${[...text].join('\\s*')}$`);

// ---------------------------------------------------------------- tests

test('the day view draws blocks by technician and time, with the side panel and the filter', async (f) => {
  const a1 = await book(f, { customer: f.zhang, tech: f.techA, service: f.s90, time: `${TODAY} 10:00` });
  await book(f, { customer: f.li, service: f.s60, time: `${TODAY} 09:30` });
  await book(f, { customer: f.wang, tech: f.techB, service: f.s60, time: `${TODAY} 12:00`, status: 'in_progress' });
  await book(f, { customer: f.zhang, tech: f.techA, service: f.s60, time: `${TODAY} 15:00`, status: 'completed' });
  await withCalendar(f, {}, async (page) => {
    await page.locator('.appointment-date-title', { hasText: '2025年06月18日 星期三' }).waitFor();
    await sideCards(page).nth(3).waitFor();
    assert.deepEqual(
      (await page.locator('.appointment-tech-head').allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim()).sort(),
      ['技 技师乙 面部护理 / 肩颈', '技 技师甲 面部护理 / 肩颈'].sort(),
      'active bookable technicians only',
    );
    // 10:00 for 90 minutes: from 60 px to 150 px below 09:00.
    const column = page.getByTestId(`day-column-${f.techA.id}`);
    const block = column.locator(`.appointment-block[data-id="${a1.id}"]`);
    const grid = await box(column.locator('.appointment-hour[data-hour="09:00"]'));
    const b = await box(block);
    assert.deepEqual([b.top - grid.top, b.height], [60, 90]);
    assert.deepEqual((await block.innerText()).split('\n'), ['张三', '深层补水', '10:00-11:30']);
    assert.equal(await page.locator('.appointment-block').count(), 3, 'the one without technician is not in the grid');
    assert.equal(await page.locator('.appointment-now-line').count(), 2, 'the current time is marked in every column');
    const line = await box(column.locator('.appointment-now-line'));
    assert.equal(line.top - grid.top, 305);

    assert.equal(await page.locator('.appointment-side > div').first().innerText(), '今日预约');
    assert.deepEqual([await counter(page, 'total'), await counter(page, 'pending'), await counter(page, 'in_progress'), await counter(page, 'completed')], [4, 2, 1, 1]);
    const cards = (await sideCards(page).allInnerTexts()).map((t) => t.split('\n').join('|'));
    assert.deepEqual(cards, [
      '09:30-10:30|待确认|李四|肩颈按摩',
      '10:00-11:30|待确认|张三|深层补水 · 技师甲',
      '12:00-13:00|服务中|王五|肩颈按摩 · 技师乙',
      '15:00-16:00|已完成|张三|肩颈按摩 · 技师甲',
    ]);
    await shot(page, 'appointment-day');

    const filterButton = page.locator('.appointment-filter button', { hasText: '技师甲' });
    await filterButton.click();
    await page.locator('.appointment-tech-head').nth(1).waitFor({ state: 'detached' });
    assert.equal(await sideCards(page).count(), 2);
    assert.equal(await counter(page, 'total'), 2);
    await filterButton.click(); // a second click clears it
    await sideCards(page).nth(3).waitFor();
    assert.equal(await page.locator('.appointment-tech-head').count(), 2);
  });
  await withCalendar(f, { theme: 'obsidian' }, async (page) => {
    const block = page.locator(`.appointment-block[data-id="${a1.id}"]`);
    await block.waitFor();
    assert.equal(await block.evaluate((e) => getComputedStyle(e).color), 'rgb(255, 169, 64)', 'dark pending text colour');
    assert.equal(await block.evaluate((e) => getComputedStyle(e).backgroundColor), 'rgba(212, 107, 8, 0.15)');
    await shot(page, 'appointment-day-dark');
  });
});

test('the week and month views show each day, weeks from Monday', async (f) => {
  // The week of Thursday 2025-07-10 runs from Monday 07-07 to Sunday 07-13.
  await book(f, { customer: f.zhang, tech: f.techA, service: f.s60, time: '2025-07-07 10:00' });
  await book(f, { customer: f.li, tech: f.techB, service: f.s30, time: '2025-07-13 16:00' });
  // Two technicians' bookings at the same hour of one day.
  await book(f, { customer: f.wang, tech: f.techB, service: f.s60, time: '2025-07-07 10:30' });
  for (const [i, c] of [f.zhang, f.li, f.wang, f.old].entries()) await book(f, { customer: c, tech: f.techA, service: f.s30, time: `2025-07-10 ${10 + i}:00` });
  await book(f, { customer: f.wang, service: f.s30, time: '2025-07-31 09:00' });
  await book(f, { customer: f.wang, service: f.s30, time: '2025-08-01 09:00' });
  await withCalendar(f, { days: 22 }, async (page) => {
    await page.locator('.appointment-nav-label', { hasText: '2025年07月10日' }).waitFor();
    const asked = [];
    page.on('request', (r) => {
      const body = r.postData() ?? '';
      if (r.url().endsWith('/__harness/invoke') && body.includes('"get_appointments"')) asked.push(JSON.parse(body).args.date);
    });
    await page.locator('.appointment-view-switch').getByText('周', { exact: true }).click();
    await page.locator('.appointment-nav-label', { hasText: '07/07 - 07/13' }).waitFor();
    const heads = page.locator('.appointment-week-head');
    assert.deepEqual(await heads.evaluateAll((els) => els.map((e) => e.dataset.date)), ['2025-07-07', '2025-07-08', '2025-07-09', '2025-07-10', '2025-07-11', '2025-07-12', '2025-07-13']);
    assert.deepEqual((await heads.allInnerTexts()).map((t) => t.split('\n')[0]), ['周一', '周二', '周三', '周四', '周五', '周六', '周日']);
    await page.getByTestId('week-column-2025-07-13').locator('.appointment-block', { hasText: '李四' }).waitFor();
    await page.getByTestId('week-column-2025-07-07').locator('.appointment-block', { hasText: '张三' }).waitFor();
    // Overlapping bookings stand side by side, neither drawn over the other.
    const monday = page.getByTestId('week-column-2025-07-07').locator('.appointment-block');
    const [zhang, wang] = [await monday.filter({ hasText: '张三' }).boundingBox(), await monday.filter({ hasText: '王五' }).boundingBox()];
    assert.ok(zhang.x + zhang.width <= wang.x || wang.x + wang.width <= zhang.x, `side by side: ${JSON.stringify([zhang, wang])}`);
    assert.equal(await page.getByTestId('week-column-2025-07-10').locator('.appointment-block').count(), 4);
    const short = await box(page.getByTestId('week-column-2025-07-13').locator('.appointment-block'));
    assert.equal(short.height, 30, 'a 30-minute block');
    await shot(page, 'appointment-week');

    await page.locator('.appointment-view-switch').getByText('月', { exact: true }).click();
    await page.locator('.appointment-nav-label', { hasText: '2025年07月' }).waitFor();
    const days = page.locator('.appointment-month-day');
    await page.locator('.appointment-month-day[data-date="2025-07-10"] .appointment-month-more').waitFor();
    const dates = await days.evaluateAll((els) => els.map((e) => e.dataset.date));
    // July 2025 begins on a Tuesday and ends on a Thursday: 06-30 to 08-03, five weeks.
    assert.deepEqual([dates[0], dates.at(-1), dates.length], ['2025-06-30', '2025-08-03', 35]);
    assert.deepEqual(await page.locator('.appointment-month-head').allInnerTexts(), ['一', '二', '三', '四', '五', '六', '日']);
    const tenth = page.locator('.appointment-month-day[data-date="2025-07-10"]');
    assert.deepEqual(await tenth.locator('.appointment-month-item').allInnerTexts(), ['10:00 张三', '11:00 李四', '12:00 王五']);
    assert.equal(await tenth.locator('.appointment-month-more').innerText(), '+1 更多');
    assert.equal(await page.locator('.appointment-month-day[data-date="2025-08-01"]').getAttribute('data-other'), 'true');
    await page.locator('.appointment-month-day[data-date="2025-08-01"] .appointment-month-item', { hasText: '王五' }).waitFor();
    await page.locator('.appointment-month-day[data-date="2025-07-31"] .appointment-month-item', { hasText: '王五' }).waitFor();
    await shot(page, 'appointment-month');
    // One load per shown day, each with its full date.
    for (const d of dates) assert.ok(asked.includes(d), `loaded ${d}`);
    assert.ok(asked.every((d) => /^\d{4}-\d{2}-\d{2}$/.test(d)));
  });
});

test('the drawer moves an appointment along its statuses and asks before cancelling', async (f) => {
  const day = '2025-06-19';
  const p = await book(f, { customer: f.zhang, tech: f.techA, service: f.s60, time: `${day} 10:00` });
  const n = await book(f, { customer: f.li, tech: f.techB, service: f.s60, time: `${day} 11:00`, status: 'no_show' });
  const c = await book(f, { customer: f.wang, tech: f.techB, service: f.s60, time: `${day} 13:00` });
  await withCalendar(f, { days: 1 }, async (page) => {
    await page.locator('.appointment-side > div', { hasText: '06/19预约' }).first().waitFor();
    await page.locator(`.appointment-block[data-id="${p.id}"]`).click();
    await drawer(page).locator('.appointment-drawer-name', { hasText: '张三' }).waitFor();
    assert.deepEqual(await drawerButtons(page), ['确认预约', '编辑', '取消预约']);
    assert.match(await drawer(page).innerText(), /服务信息[\s\S]*肩颈按摩[\s\S]*60分钟[\s\S]*技师[\s\S]*技师甲[\s\S]*日期 2025-06-19[\s\S]*时间 10:00 - 11:00/);
    await shot(page, 'appointment-drawer');
    for (const [button, status, label] of [
      ['确认预约', 'confirmed', '已确认'],
      ['开始服务', 'in_progress', '服务中'],
      ['完成服务', 'completed', '已完成'],
    ]) {
      await drawer(page).getByRole('button', { name: button }).click();
      await toast(page, `状态已更新为${label}`);
      await drawer(page).locator('.appointment-drawer-status', { hasText: label }).waitFor();
      assert.equal((await stored(f, p.id)).appointment.status, status);
    }
    assert.deepEqual(await drawerButtons(page), [], 'a completed appointment offers nothing');
    await page.locator(`.appointment-block[data-id="${p.id}"]`, { hasText: '张三' }).waitFor();
    await page.keyboard.press('Escape');

    await page.locator(`.appointment-block[data-id="${n.id}"]`).click();
    await drawer(page).locator('.appointment-drawer-name', { hasText: '李四' }).waitFor();
    assert.deepEqual(await drawerButtons(page), ['编辑', '取消预约']);
    await page.keyboard.press('Escape');

    await page.locator(`.appointment-block[data-id="${c.id}"]`).click();
    await drawer(page).locator('.appointment-drawer-name', { hasText: '王五' }).waitFor();
    await drawer(page).getByRole('button', { name: '取消预约' }).click();
    const confirm = page.locator('.ant-modal-confirm', { hasText: '确认取消预约？' });
    await confirm.getByText('取消后可重新预约').waitFor();
    await answerConfirm(page, '确认取消预约？', '返回');
    assert.equal((await stored(f, c.id)).appointment.status, 'pending', '返回 keeps it');
    await drawer(page).getByRole('button', { name: '取消预约' }).click();
    await answerConfirm(page, '确认取消预约？', '确认取消');
    await toast(page, '预约已取消');
    assert.equal((await stored(f, c.id)).appointment.status, 'cancelled');
    await drawer(page).locator('.appointment-drawer-status', { hasText: '已取消' }).waitFor();
    assert.deepEqual(await drawerButtons(page), []);
  });
});

test('the actions follow the account keys', async (f) => {
  const day = '2025-06-17';
  const a = await book(f, { customer: f.zhang, tech: f.techA, service: f.s60, time: `${day} 10:00` });
  await withCalendar(f, { user: staff(['appointment.view']), days: -1 }, async (page) => {
    await page.locator(`.appointment-block[data-id="${a.id}"]`).click();
    await drawer(page).locator('.appointment-drawer-name', { hasText: '张三' }).waitFor();
    assert.deepEqual(await drawerButtons(page), [], 'view alone: no action');
    await page.keyboard.press('Escape');
    assert.equal(await page.getByRole('button', { name: '新建预约' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: '到店登记' }).count(), 0);
    await page.getByTestId(`day-column-${f.techB.id}`).locator('.appointment-hour[data-hour="15:00"]').click();
    assert.equal(await form(page).count(), 0, 'an hour row opens nothing');
  });
  // Edit without the cancel key: the steps and 编辑, no 取消预约.
  await withCalendar(f, { user: staff(['appointment.view', 'appointment.edit']), days: -1 }, async (page) => {
    await page.locator(`.appointment-block[data-id="${a.id}"]`).click();
    await drawer(page).locator('.appointment-drawer-name', { hasText: '张三' }).waitFor();
    assert.deepEqual(await drawerButtons(page), ['确认预约', '编辑']);
    assert.equal(await page.getByRole('button', { name: '新建预约' }).count(), 0);
  });
});

test('booking: live conflicts, the service duration, the shown day and the refusals', async (f) => {
  const day = '2025-06-20';
  await book(f, { customer: f.li, tech: f.techA, service: f.s60, time: `${day} 10:30` });
  await book(f, { customer: f.wang, tech: f.techA, service: f.s60, time: `${day} 14:00`, status: 'completed' });
  // Technician B does not work that day: the server refuses and says why.
  await f.store.call('save_schedule', { data: { technician_id: f.techB.id, entries: [{ date: day, start_time: '09:00', end_time: '21:00', is_available: false }] } });
  const count = async () => (await dayRows(f, day)).length;
  await withCalendar(f, { days: 2 }, async (page) => {
    await page.locator('.appointment-side-card').nth(1).waitFor();
    // An empty hour row presets the technician and its hour; the date is the shown day.
    await page.getByTestId(`day-column-${f.techA.id}`).locator('.appointment-hour[data-hour="11:00"]').click();
    const modal = form(page);
    await modal.getByText('填写预约信息，系统将自动检测时间冲突').waitFor();
    assert.equal(await modal.locator('.ant-picker input').inputValue(), day);
    await chooseCustomer(page, modal, '选择客户', '张三');
    await choose(page, modal, '选择服务', '肩颈按摩（60分钟）¥168');
    await modal.locator('.appointment-form-end', { hasText: '预计结束时间：12:00' }).waitFor();
    await choose(page, modal, '开始时间', '11:30');
    await modal.locator('.appointment-form-end', { hasText: '预计结束时间：12:30' }).waitFor();
    assert.equal(await modal.locator('.appointment-conflict').count(), 0, 'back to back is no conflict');
    await choose(page, modal, '开始时间', '10:00');
    await modal.locator('.appointment-conflict', { hasText: '该时段已有 李四 的预约（10:30-11:30）' }).waitFor();
    await shot(page, 'appointment-form-conflict');
    await modal.getByRole('button', { name: '确认预约' }).click();
    await toast(page, '时间冲突，请调整预约时间');
    assert.equal(await count(), 2, 'nothing sent');
    // A completed appointment still holds its slot, as on the server.
    await choose(page, modal, '开始时间', '14:30');
    await modal.locator('.appointment-conflict', { hasText: '该时段已有 王五 的预约（14:00-15:00）' }).waitFor();
    // The 90-minute service books 90 minutes.
    await choose(page, modal, '开始时间', '16:00');
    await choose(page, modal, '选择服务', '深层补水（90分钟）¥298');
    await modal.getByRole('button', { name: '确认预约' }).click();
    await toast(page, '预约创建成功');
    await modal.waitFor({ state: 'detached' });
    const made = (await dayRows(f, day)).find((r) => r.appointment.appointment_time === `${day} 16:00`);
    assert.ok(made, 'booked on the shown day');
    assert.deepEqual([made.appointment.duration, made.appointment.service_id, made.appointment.technician_id, made.appointment.source], [90, f.s90.id, f.techA.id, 'phone']);
    await page.locator(`.appointment-block[data-id="${made.appointment.id}"]`).waitFor();

    // The server's refusal is shown with its text.
    await page.getByRole('button', { name: '新建预约' }).click();
    await modal.getByText('填写预约信息，系统将自动检测时间冲突').waitFor();
    assert.equal(await modal.locator('.ant-picker input').inputValue(), day, 'a new booking is dated on the shown day');
    await chooseCustomer(page, modal, '选择客户', '王五');
    await choose(page, modal, '选择技师', '技师乙');
    await choose(page, modal, '选择服务', '手部护理');
    // The technician's rest day shows before 确认, in the service's own words.
    await modal.locator('.appointment-time-problem', { hasText: '该技师在此日期不可用，请查看排班情况' }).waitFor();
    await modal.getByRole('button', { name: '确认预约' }).click();
    await toast(page, '该技师在此日期不可用，请查看排班情况');
    assert.equal(await modal.count(), 1, 'the form stays open');
    assert.equal(await count(), 3, 'nothing sent');
    // And the service refuses the same booking by itself.
    await assert.rejects(
      f.store.call('create_appointment', { data: { customer_id: f.wang.id, technician_id: f.techB.id, service_id: f.s30.id, appointment_time: `${day} 11:00`, duration: 30 } }),
      /该技师在此日期不可用，请查看排班情况/,
    );
    assert.equal(await count(), 3);
  });
});

test('a booking outside its day is refused on the form and by the store', async (f) => {
  await withCalendar(f, {}, async (page) => {
    await page.getByRole('button', { name: '新建预约' }).click();
    const modal = form(page);
    await modal.getByText('填写预约信息，系统将自动检测时间冲突').waitFor();
    await chooseCustomer(page, modal, '选择客户', '张三');
    await choose(page, modal, '选择技师', '技师甲');
    await choose(page, modal, '选择服务', '肩颈按摩（60分钟）¥168');
    const problem = modal.locator('.appointment-time-problem');
    const cases = [
      ['13:30', '预约时间已过'], // the browser's clock stands at 14:05
      ['20:30', '预约结束时间超出营业时间'], // 60 minutes past the 21:00 closing
    ];
    for (const [start, text] of cases) {
      await choose(page, modal, '开始时间', start);
      await problem.filter({ hasText: text }).waitFor();
      await modal.getByRole('button', { name: '确认预约' }).click();
      await toast(page, text);
    }
    await shot(page, 'appointment-form-outside-hours');
    // Within the day again: no note, and the booking goes through.
    await choose(page, modal, '开始时间', '20:00');
    await problem.waitFor({ state: 'detached' });
    await modal.getByRole('button', { name: '确认预约' }).click();
    await toast(page, '预约创建成功');
  });
  const rows = await dayRows(f, TODAY);
  assert.deepEqual(
    rows.filter((r) => r.appointment.customer_id === f.zhang.id && ['13:30', '20:00', '20:30'].some((t) => r.appointment.appointment_time === `${TODAY} ${t}`)).map((r) => r.appointment.appointment_time),
    [`${TODAY} 20:00`],
    'only the booking within the day is stored',
  );
  // The store keeps the rule on its own, whichever road the booking takes.
  const before = f.store.sql('SELECT COUNT(*) FROM appointments;');
  const refusals = [
    ['2025-05-31 10:00', 60, '预约时间已过'], // before the store's own clock
    [`${TODAY} 20:30`, 60, '预约结束时间超出营业时间'],
    [`${TODAY} 23:30`, 60, '预约结束时间超出营业时间'],
  ];
  for (const [time, duration, text] of refusals) {
    await assert.rejects(f.store.call('create_appointment', { data: { customer_id: f.li.id, appointment_time: time, duration } }), new RegExp(text));
  }
  assert.equal(f.store.sql('SELECT COUNT(*) FROM appointments;'), before);
});

test('an edit that moves a booking outside its day is refused on the form and by the store', async (f) => {
  const day = '2025-06-22';
  const e = await book(f, { customer: f.wang, tech: f.techB, service: f.s60, time: `${day} 11:00` });
  const setting = (key, value) => f.store.call('update_setting', { key, value });
  // A later opening, so that the form's own times reach before it.
  await setting('business_hours_start', '10:00');
  try {
    await withCalendar(f, { days: 4 }, async (page) => {
      await page.locator(`.appointment-block[data-id="${e.id}"]`).click();
      await drawer(page).getByRole('button', { name: named('编辑') }).click();
      const modal = form(page);
      await modal.getByText('修改预约信息').waitFor();
      await modal.locator('.appointment-form-end', { hasText: '预计结束时间：12:00' }).waitFor();
      const problem = modal.locator('.appointment-time-problem');
      assert.equal(await problem.count(), 0, 'its own time fits');
      for (const [start, text] of [
        ['09:30', '预约开始时间早于营业时间'],
        ['20:30', '预约结束时间超出营业时间'],
      ]) {
        await choose(page, modal, '开始时间', start);
        await problem.filter({ hasText: text }).waitFor();
        await modal.getByRole('button', { name: '保存修改' }).click();
        await toast(page, text);
        assert.equal((await stored(f, e.id)).appointment.appointment_time, `${day} 11:00`, `${start}: nothing sent`);
      }
      await shot(page, 'appointment-form-edit-outside-hours');
      await choose(page, modal, '开始时间', '19:30');
      await problem.waitFor({ state: 'detached' });
      await modal.getByRole('button', { name: '保存修改' }).click();
      await toast(page, '预约更新成功');
      await modal.waitFor({ state: 'detached' });
    });
    assert.equal((await stored(f, e.id)).appointment.appointment_time, `${day} 19:30`);
    // The store measures an edit the same way on its own.
    const refusals = [
      [{ appointmentTime: '2025-05-31 10:00' }, '预约时间已过'], // before the store's own clock
      [{ appointmentTime: `${day} 09:30` }, '预约开始时间早于营业时间'],
      [{ duration: 120 }, '预约结束时间超出营业时间'],
      [{ appointmentTime: `${day} 20:30`, technicianId: f.techA.id }, '预约结束时间超出营业时间'],
    ];
    for (const [change, text] of refusals) {
      await assert.rejects(f.store.call('update_appointment', { id: e.id, ...change }), new RegExp(text), JSON.stringify(change));
    }
    const after = (await stored(f, e.id)).appointment;
    assert.deepEqual([after.appointment_time, after.duration, after.technician_id], [`${day} 19:30`, 60, f.techB.id], 'refused edits change nothing');
  } finally {
    await setting('business_hours_start', '09:00');
  }
});

test('booking on another day checks that day, and the customer search asks the server', async (f) => {
  const day = '2025-06-23';
  await book(f, { customer: f.li, tech: f.techB, service: f.s60, time: `${day} 15:00` });
  await withCalendar(f, { user: staff(['appointment.view', 'appointment.create']) }, async (page) => {
    await page.getByRole('button', { name: '新建预约' }).click();
    const modal = form(page);
    await modal.getByText('填写预约信息，系统将自动检测时间冲突').waitFor();
    assert.equal(await modal.locator('.ant-picker input').inputValue(), TODAY);
    // The first page is the newest hundred; the old customer is found by the server's search.
    const searched = [];
    page.on('request', (r) => {
      const body = r.postData() ?? '';
      if (r.url().endsWith('/__harness/invoke') && body.includes('"get_customers"')) searched.push(JSON.parse(body).args.search ?? null);
    });
    const search = field(modal, '选择客户');
    await search.click({ force: true }); // the input lies under the select's shown value
    await page.locator('.ant-select-dropdown:visible .ant-select-item-option').first().waitFor();
    await search.fill('远古');
    const option = page.locator('.ant-select-dropdown:visible .ant-select-item-option', { hasText: '远古客户' });
    await option.waitFor();
    assert.equal((await option.textContent()).trim(), '远古客户  139*****678', 'masked without customer.view_sensitive');
    await option.click();
    await modal.locator('.customer-select', { hasText: '远古客户' }).waitFor();
    assert.deepEqual(searched.filter((t) => t !== null), ['远古'], 'the typed text went to the server');
    await choose(page, modal, '选择技师', '技师乙');
    await choose(page, modal, '选择服务', '肩颈按摩');
    await choose(page, modal, '开始时间', '15:30');
    const picker = modal.locator('.ant-picker input');
    await picker.click();
    await picker.fill(day);
    await picker.press('Enter');
    await modal.locator('.appointment-conflict', { hasText: '该时段已有 李四 的预约（15:00-16:00）' }).waitFor();
    await modal.getByRole('button', { name: '确认预约' }).click();
    await toast(page, '时间冲突，请调整预约时间');
    assert.equal((await dayRows(f, day)).length, 1);
    await choose(page, modal, '开始时间', '16:00');
    await modal.getByRole('button', { name: '确认预约' }).click();
    await toast(page, '预约创建成功');
    const rows = await dayRows(f, day);
    assert.deepEqual(rows.map((r) => [r.appointment.appointment_time, r.customer_name]), [[`${day} 15:00`, '李四'], [`${day} 16:00`, '远古客户']]);
  });
});

test('editing: its own slot is no conflict, an overlap is refused on the page, the duration follows the service', async (f) => {
  const day = '2025-06-21';
  await book(f, { customer: f.li, tech: f.techA, service: f.s60, time: `${day} 10:30` });
  const e = await book(f, { customer: f.zhang, tech: f.techA, service: f.s60, time: `${day} 13:00:00` });
  await withCalendar(f, { days: 3 }, async (page) => {
    await page.locator(`.appointment-block[data-id="${e.id}"]`).click();
    await drawer(page).getByRole('button', { name: named('编辑') }).click();
    const modal = form(page);
    await modal.getByText('修改预约信息').waitFor();
    await modal.locator('.customer-select', { hasText: '张三' }).waitFor();
    assert.match(await modal.locator('.customer-select').textContent(), /张三 {2}13800001111/, 'its own customer, phone in full for the administrator');
    await modal.locator('.appointment-form-end', { hasText: '预计结束时间：14:00' }).waitFor();
    assert.equal(await modal.locator('.appointment-conflict').count(), 0, 'no conflict with itself');
    await shot(page, 'appointment-form-edit');
    await choose(page, modal, '开始时间', '10:00');
    await modal.locator('.appointment-conflict', { hasText: '该时段已有 李四 的预约（10:30-11:30）' }).waitFor();
    await modal.getByRole('button', { name: '保存修改' }).click();
    await toast(page, '时间冲突，请调整预约时间');
    assert.equal((await stored(f, e.id)).appointment.appointment_time, `${day} 13:00:00`, 'refused on the page');
    await choose(page, modal, '开始时间', '15:00');
    await choose(page, modal, '选择服务', '深层补水');
    await modal.getByRole('button', { name: '保存修改' }).click();
    await toast(page, '预约更新成功');
    await modal.waitFor({ state: 'detached' });
    const after = (await stored(f, e.id)).appointment;
    assert.deepEqual([after.appointment_time, after.duration, after.service_id, after.customer_id], [`${day} 15:00`, 90, f.s90.id, f.zhang.id]);
    const block = page.locator(`.appointment-block[data-id="${e.id}"]`);
    await block.locator('.appointment-block-time', { hasText: '15:00-16:30' }).waitFor();
  });
});

test('a walk-in is booked for now, put in service and listed', async (f) => {
  await withCalendar(f, {}, async (page) => {
    await page.getByRole('button', { name: '到店登记' }).click();
    const modal = page.locator('.walkin-form');
    await modal.getByText('快速登记到店客户，自动开始服务').waitFor();
    await modal.getByRole('button', { name: '立即开始' }).click();
    await modal.getByText('请选择客户').waitFor();
    await modal.getByText('请选择服务').waitFor();
    await chooseCustomer(page, modal, '客户', '王五');
    await choose(page, modal, '服务', '手部护理 ¥88');
    await modal.locator('.walkin-note', { hasText: '服务时长 30分钟，自动以当前时间开始' }).waitFor();
    await shot(page, 'appointment-walkin');
    await modal.getByRole('button', { name: '立即开始' }).click();
    await toast(page, '到店登记成功');
    await modal.waitFor({ state: 'detached' });
    const card = sideCards(page).filter({ hasText: '14:05-14:35' });
    await card.filter({ hasText: '服务中' }).waitFor();
    const row = (await dayRows(f, TODAY)).find((r) => r.appointment.appointment_time === `${TODAY} 14:05`);
    assert.deepEqual([row.appointment.status, row.appointment.source, row.appointment.duration, row.appointment.technician_id], ['in_progress', 'walk_in', 30, null]);
  });
});

test('failures are shown: a walk-in that cannot start, a refused status change, a failed load', async (f) => {
  // A real refusal of the database: the start of service is blocked for a while.
  f.store.sql("CREATE TRIGGER no_start BEFORE UPDATE OF status ON appointments WHEN NEW.status IN ('in_progress', 'confirmed') BEGIN SELECT RAISE(ABORT, '服务暂停'); END;");
  const day = '2025-06-24';
  const a = await book(f, { customer: f.zhang, tech: f.techA, service: f.s60, time: `${day} 10:00` });
  try {
    await withCalendar(f, {}, async (page) => {
      await page.getByRole('button', { name: '到店登记' }).click();
      const modal = page.locator('.walkin-form');
      await chooseCustomer(page, modal, '客户', '李四');
      await choose(page, modal, '技师', '技师乙');
      await choose(page, modal, '服务', '肩颈按摩');
      await modal.getByRole('button', { name: '立即开始' }).click();
      await page.locator('.ant-message-notice', { hasText: '已登记到店，但开始服务失败: ' }).filter({ hasText: '服务暂停' }).waitFor();
      assert.equal(await page.locator('.ant-message-notice', { hasText: '到店登记成功' }).count(), 0);
      await sideCards(page).filter({ hasText: '14:05-15:05' }).filter({ hasText: '待确认' }).waitFor();

      for (let i = 0; i < 6; i++) await page.getByRole('button', { name: '后一天' }).click();
      await page.locator(`.appointment-block[data-id="${a.id}"]`).click();
      await drawer(page).getByRole('button', { name: '确认预约' }).click();
      await toast(page, '更新状态失败');
      await drawer(page).locator('.appointment-drawer-status', { hasText: '待确认' }).waitFor();
      assert.equal((await stored(f, a.id)).appointment.status, 'pending');
      await page.keyboard.press('Escape');

      f.store.sql('ALTER TABLE appointments RENAME TO appointments_away;');
      try {
        await page.getByRole('button', { name: '后一天' }).click();
        await toast(page, '获取预约列表失败');
      } finally {
        f.store.sql('ALTER TABLE appointments_away RENAME TO appointments;');
      }
    });
  } finally {
    f.store.sql('DROP TRIGGER IF EXISTS no_start;');
  }
});

await runTests({ setup });
