// Browser tests of the settings tab 员工管理: figures, filters, cards, the employee dialog with
// its login account, the departure and the schedule, attendance, commission and payroll views.
// Debian's Chromium driven by playwright-core against `pos-harness serve` with the host shim.
//   node tests/e2e/staff.mjs [name-filter]
// Prints "N passed, M failed" last.
import assert from 'node:assert/strict';
import { ADMIN, answerConfirm, button, dayText, hookScript, localDay, pickOption, runTests, shot, staffUser, startStore, test, toast, toastAfter, withPage } from './lib.mjs';

const TODAY = localDay();
const MONTH = TODAY.slice(0, 7);
const mondayOf = (d) => {
  const m = new Date(d.getFullYear(), d.getMonth(), d.getDate());
  m.setDate(m.getDate() - ((m.getDay() + 6) % 7));
  return m;
};
const MONDAY = mondayOf(new Date());
const LAST_MONDAY = new Date(MONDAY.getFullYear(), MONDAY.getMonth(), MONDAY.getDate() - 7);

/**
 * Four employees: 李娜 (technician, a completed service line this month), 王芳 (manager, on
 * leave, with an account), 赵敏 (receptionist) and 陈晨 (departed); a service 面部护理.
 */
function seed(store) {
  const at = `${TODAY} 10:00:00`;
  store.sql(
    `INSERT INTO employees (id, name, phone, role, hire_date, base_salary, commission_rate, skills, status, can_book, created_at, updated_at) VALUES
     ('e-li', '李娜', '13900000001', 'technician', '2024-01-05', 4000, 0.1, '["面部护理","SPA"]', 'active', 1, '2024-01-05 09:00:00', ?1),
     ('e-wang', '王芳', '13900000002', 'manager', '2023-06-01', 6000, 0, '门店管理,员工培训', 'on_leave', 0, '2023-06-01 09:00:00', ?1),
     ('e-zhao', '赵敏', '13900000003', 'receptionist', '2024-03-01', 3000, 0, '[]', 'active', 0, '2024-03-01 09:00:00', ?1),
     ('e-chen', '陈晨', '13900000004', 'technician', '2022-01-01', 3500, 0, '[]', 'inactive', 1, '2022-01-01 09:00:00', ?1);
     INSERT INTO products (id, name, category, type, price, is_active, sort_order, created_at, updated_at) VALUES
     ('svc-face', '面部护理', 'facial', 'service', 298, 1, 1, '2024-01-01', '2024-01-01');
     INSERT INTO orders (id, order_no, total_amount, discount_amount, final_amount, status, created_at) VALUES ('o1', 'NO-1', 298, 0, 298, 'completed', ?1);
     INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, subtotal, technician_id, commission_rate, commission_amount, created_at)
     VALUES ('o1-l', 'o1', 'service', 'svc-face', '面部护理', 298, 1, 298, 'e-li', 0.1, 29.8, ?1);`,
    at,
  );
}

async function withTab({ user = ADMIN, prepare } = {}, fn) {
  const store = await startStore();
  try {
    seed(store);
    const fixture = prepare ? await prepare(store) : undefined;
    await withPage({ init: [hookScript, { user }] }, async (page, { pageErrors }) => {
      await page.goto(`${store.url}/settings`);
      await page.locator('[data-tab-key="employee"]').click();
      await page.locator('.staff-card').first().waitFor();
      await fn(page, { store, pageErrors, fixture });
    });
  } finally {
    await store.stop();
  }
}

const cardNames = (page) => page.locator('.staff-card .staff-name').allInnerTexts();
const figure = (page, label) => page.locator(`.staff-figure[data-figure="${label}"] .staff-figure-value`).innerText();
const dialog = (page) => page.locator('.employee-dialog:visible');
const employee = async (store, id) => (await store.call('get_employees', {})).find((e) => e.id === id);

/** Fills the dialog 添加员工 with a login account and a technician's profile, and presses 添加. */
async function addEmployee(page, name, username, { active = true, photo, password = 'Passw0rd!' } = {}) {
  await button(page, '添加员工').click();
  const d = dialog(page);
  if (photo) {
    await d.locator('.employee-photo input[type="file"]').setInputFiles({ name: 'face.png', mimeType: 'image/png', buffer: photo });
    await d.locator('.employee-photo-preview').waitFor();
  }
  await d.locator('input#loginUsername').fill(username);
  await d.locator('input#loginPassword').fill(password);
  if (!active) await d.locator('#accountActive').click();
  await d.locator('input#name').fill(name);
  await d.locator('input#phone').fill('13800000009');
  await pickOption(page, d.locator('.employee-role'), '技师');
  await d.locator('input#hireDate').click();
  await d.locator('input#hireDate').fill('2025-02-03');
  await d.locator('input#hireDate').press('Enter');
  await d.locator('input#baseSalary').fill('4500');
  await button(d, '添加').click();
}

test('staff list: figures, search, filters and departed staff last', async () => {
  await withTab({}, async (page, { pageErrors }) => {
    // Newest first, departed staff last.
    assert.deepEqual(await cardNames(page), ['赵敏', '李娜', '王芳', '陈晨']);
    assert.equal(await figure(page, '员工总数'), '3');
    assert.equal(await figure(page, '今日在岗'), '2');
    assert.equal(await figure(page, '请假人数'), '1');
    assert.equal(await figure(page, '本月工资支出'), '¥13,000');
    const li = page.locator('.staff-card[data-employee="e-li"]');
    assert.match(await li.locator('.staff-card-footer').innerText(), /本月营收\s*¥298[\s\S]*本月服务\s*1单[\s\S]*本月提成\s*¥29\.8/);
    assert.match(await page.locator('.staff-card[data-employee="e-wang"]').innerText(), /店长[\s\S]*门店管理[\s\S]*员工培训[\s\S]*基本工资\s*¥6,000/);
    await shot(page, 'staff-list');

    // Typed but not submitted filters nothing; submitted, it filters by name or phone.
    const search = page.locator('.staff-search input');
    await search.fill('00003');
    assert.equal((await cardNames(page)).length, 4);
    await search.press('Enter');
    assert.deepEqual(await cardNames(page), ['赵敏']);
    await search.fill('');
    await page.waitForFunction(() => document.querySelectorAll('.staff-card').length === 4);

    await pickOption(page, page.locator('.staff-role-filter'), '技师');
    assert.deepEqual(await cardNames(page), ['李娜', '陈晨']);
    await pickOption(page, page.locator('.staff-status-filter'), '离职');
    assert.deepEqual(await cardNames(page), ['陈晨']);
    await pickOption(page, page.locator('.staff-status-filter'), '休假');
    await page.getByText('暂无匹配的员工记录').waitFor();
    assert.deepEqual(pageErrors, []);
  });
});

test('adding employees with a login account, enabled and disabled', async () => {
  await withTab({}, async (page, { store, pageErrors }) => {
    const add = (name, username, opts) => addEmployee(page, name, username, opts);
    // Validation names the failing fields.
    await button(page, '添加员工').click();
    await button(dialog(page), '添加').click();
    await toast(page, '校验失败：登录用户名: 请输入用户名；登录密码: 请输入密码；姓名: 请输入员工姓名');
    await button(dialog(page), '取消').click();

    // A 1x1 PNG as the new employee's photo; 岗位权限 (optional) left empty.
    const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
    // The first message may still show when the second add ends: each waits for its own.
    await toastAfter(page, '新员工已添加，登录账号已创建', () => add('新人甲', 'jia', { photo: png }));
    await page.locator('.staff-card', { hasText: '新人甲' }).waitFor();
    await toastAfter(page, '新员工已添加，登录账号已创建', () => add('新人乙', 'yi', { active: false }));
    await page.locator('.staff-card', { hasText: '新人乙' }).waitFor();

    const list = await store.call('get_employees', {});
    const jia = list.find((e) => e.name === '新人甲');
    assert.deepEqual([jia.role, jia.status, jia.hire_date, jia.base_salary, jia.can_book], ['technician', 'active', '2025-02-03', 4500, true]);
    const accounts = await store.call('admin_get_user_accounts');
    const byName = (u) => accounts.find((a) => a.username === u);
    assert.equal(byName('jia').employee_id, jia.id);
    assert.equal(byName('jia').is_active, true);
    assert.equal(byName('yi').is_active, false);
    // The photo is stored and shown; the account took the template of the post.
    assert.equal(jia.avatar, `data:image/png;base64,${png.toString('base64')}`);
    await page.locator('.staff-card', { hasText: '新人甲' }).locator('img.staff-photo').waitFor();
    assert.equal(byName('jia').role_id, 'role-technician');
    assert.equal(byName('jia').role_name, '美容师');
    assert.deepEqual(pageErrors, []);
  });
});

test('a login password under 6 characters is refused in the form, before the employee is saved', async () => {
  await withTab({}, async (page, { store, pageErrors }) => {
    const before = await store.call('get_employees', {});
    const accountsBefore = await store.call('admin_get_user_accounts');
    await toastAfter(page, '校验失败：登录密码: 密码至少6位', () => addEmployee(page, '新人丙', 'bing', { password: 'abc12' }));
    const d = dialog(page);
    await d.locator('.ant-form-item', { has: page.locator('input#loginPassword') }).locator('.ant-form-item-explain-error', { hasText: '密码至少6位' }).waitFor();
    // Nothing saved: neither the employee nor an account; the dialog stays for the fix.
    assert.deepEqual(await store.call('get_employees', {}), before);
    assert.deepEqual(await store.call('admin_get_user_accounts'), accountsBefore);
    assert.deepEqual(await cardNames(page), ['赵敏', '李娜', '王芳', '陈晨']);

    // Six characters, counted as characters: the same dialog then adds both.
    await d.locator('input#loginPassword').fill('密码abc1');
    await toastAfter(page, '新员工已添加，登录账号已创建', () => button(d, '添加').click());
    await page.locator('.staff-card', { hasText: '新人丙' }).waitFor();
    const bing = (await store.call('get_employees', {})).find((e) => e.name === '新人丙');
    assert.equal((await store.call('admin_get_user_accounts')).find((a) => a.username === 'bing').employee_id, bing.id);
    assert.deepEqual(pageErrors, []);
  });
});

test('a staff phone of 7 digits is refused in the form, before the employee is saved', async () => {
  await withTab({}, async (page, { store }) => {
    const before = await store.call('get_employees', {});
    await button(page, '添加员工').click();
    const d = dialog(page);
    await d.locator('input#name').fill('新人丁');
    await d.locator('input#phone').fill('1234567');
    await button(d, '添加').click();
    await d.locator('.ant-form-item', { has: page.locator('input#phone') }).locator('.ant-form-item-explain-error', { hasText: '电话号码无效，请填写11位手机号或带区号的固定电话' }).waitFor();
    assert.deepEqual(await store.call('get_employees', {}), before);
  });
});

test('editing keeps a manager\'s role and a leave, and a new password must be changed', async () => {
  const prepare = async (store) => {
    await store.call('admin_create_user_account', { username: 'wang', password: 'Passw0rd!', accountType: 'employee', employeeId: 'e-wang', roleId: 'role-manager' });
  };
  await withTab({ prepare }, async (page, { store, pageErrors }) => {
    await page.locator('.staff-card[data-employee="e-wang"]').click();
    const d = dialog(page);
    await d.locator('.linked-account', { hasText: '已关联账号：wang（正常）' }).waitFor();
    assert.equal(await d.locator('input#loginUsername').inputValue(), 'wang');
    assert.equal(await d.locator('input#loginUsername').isDisabled(), true);
    await d.locator('input#phone').fill('13911112222');
    await d.locator('input#loginPassword').fill('N3wPass!');
    await shot(page, 'staff-dialog');
    await button(d, '保存').click();
    await toast(page, '员工信息及账号已更新');
    const wang = await employee(store, 'e-wang');
    assert.deepEqual([wang.phone, wang.role, wang.status, wang.base_salary], ['13911112222', 'manager', 'on_leave', 6000]);
    const account = (await store.call('admin_get_user_accounts')).find((a) => a.username === 'wang');
    assert.equal(account.must_change_password, true);

    // An employee without an account: a typed user name asks for a password.
    await page.locator('.staff-card[data-employee="e-zhao"]').click();
    await d.locator('input#loginUsername').fill('zhao');
    await button(d, '保存').click();
    await toast(page, '校验失败：修改密码: 请输入密码');
    await d.locator('input#loginPassword').fill('Passw0rd!');
    await button(d, '保存').click();
    await toast(page, '员工信息已更新，登录账号已创建');
    assert.equal((await employee(store, 'e-zhao')).role, 'receptionist');
    assert.deepEqual(pageErrors, []);
  });
});

test('a departure keeps the employee as departed', async () => {
  await withTab({}, async (page, { store, pageErrors }) => {
    await page.locator('.staff-card[data-employee="e-zhao"] .staff-depart').click();
    await page.getByText('确定将「赵敏」标记为离职吗？该员工的历史记录和工资数据将保留。').waitFor();
    await answerConfirm(page, '确定将「赵敏」标记为离职吗？', '确认离职');
    await toast(page, '已标记为离职');
    await page.waitForFunction(() => [...document.querySelectorAll('.staff-card .staff-name')].map((n) => n.textContent).join() === '李娜,王芳,赵敏,陈晨');
    assert.equal((await employee(store, 'e-zhao')).status, 'inactive');
    assert.equal(await figure(page, '员工总数'), '2');
    assert.equal(await page.locator('.employee-dialog:visible').count(), 0, 'the click opens no dialog');
    assert.deepEqual(pageErrors, []);
  });
});

test('the schedule week: edit, save and copy last week', async () => {
  const prepare = async (store) => {
    await store.call('save_schedule', {
      data: {
        technician_id: 'e-zhao',
        entries: [{ date: dayText(LAST_MONDAY), start_time: '10:00', end_time: '19:00', is_available: true, max_appointments: 0, note: '' }],
      },
    });
  };
  await withTab({ prepare }, async (page, { store, pageErrors }) => {
    await button(page, '排班管理').click();
    await page.locator('.schedule-view .schedule-cell').first().waitFor();
    // Departed staff have no row.
    assert.deepEqual(await page.locator('.schedule-view tbody tr td:first-child').allInnerTexts(), ['赵敏', '李娜', '王芳']);
    const monday = dayText(MONDAY);
    const cell = page.locator(`.schedule-cell[data-cell="e-li|${monday}"]`);
    assert.equal(await cell.innerText(), '09:00');
    await button(page, '编辑排班').click();
    await cell.click();
    assert.equal(await cell.innerText(), '休息');
    await shot(page, 'staff-schedule');
    await button(page, '保存排班').click();
    await toast(page, '排班已保存');
    const week = await store.call('get_schedule', { weekStart: monday });
    const saved = week.find((r) => r.technician_id === 'e-li' && r.date === monday);
    assert.deepEqual([saved.is_available, saved.max_appointments], [false, 8]);

    await button(page, '复制上周排班').click();
    await toast(page, '已复制上周排班');
    await page.locator(`.schedule-cell[data-cell="e-zhao|${monday}"]`, { hasText: '10:00' }).waitFor();
    const copied = (await store.call('get_schedule', { weekStart: monday })).find((r) => r.technician_id === 'e-zhao');
    assert.deepEqual([copied.date, copied.max_appointments], [monday, 8]);
    assert.deepEqual(pageErrors, []);
  });
});

test('attendance with absence marks, a commission rate and the month\'s payroll', async () => {
  const prepare = async (store) => {
    store.sql("INSERT INTO attendance (id, employee_id, date, check_in_time, status, work_hours, notes, created_at) VALUES ('a1', 'e-li', ?1, ?2, 'overtime', 0, '', ?2);", TODAY, `${TODAY} 08:55:00`);
  };
  await withTab({ prepare }, async (page, { store, pageErrors }) => {
    await button(page, '考勤记录').click();
    const rows = page.locator('.attendance-view tbody tr.ant-table-row');
    await rows.first().waitFor();
    assert.match(await rows.first().innerText(), /李娜[\s\S]*早班[\s\S]*08:55[\s\S]*-[\s\S]*加班/);
    // One click would mark everyone: it is asked for, and a refusal marks nobody.
    const absent = () => store.sql("SELECT COUNT(*) FROM attendance WHERE status = 'absent';");
    await button(page, '标记缺勤').click();
    await answerConfirm(page, '确认标记缺勤？', '取消');
    assert.equal(absent(), '0');
    await button(page, '标记缺勤').click();
    await answerConfirm(page, '确认标记缺勤？', '确认标记');
    await toast(page, '已标记 1 人缺勤');
    assert.equal(absent(), '1');
    await page.waitForFunction(() => document.querySelectorAll('.attendance-view tbody tr.ant-table-row').length === 2);
    assert.equal(await page.locator('.attendance-figure[data-figure="缺勤"] .attendance-figure-value').innerText(), '1');
    await shot(page, 'staff-attendance');

    await button(page, '提成方案').click();
    const rate = page.locator('.commission-view tbody tr.ant-table-row', { hasText: '面部护理' });
    await rate.waitFor();
    assert.match(await rate.innerText(), /百分比[\s\S]*0%/);
    await rate.locator('.rate-edit').click();
    await page.locator('.rate-input input').fill('12.5');
    await answerConfirm(page, '编辑 面部护理 提成比例', '保存');
    await toast(page, '提成比例已保存');
    await page.locator('.commission-view tbody tr', { hasText: '12.5%' }).waitFor();
    const rates = await store.call('get_service_commission_rates', {});
    assert.equal(rates.find((r) => r.service_id === 'svc-face').commission_rate, 0.125);

    await button(page, '工资报表').click();
    await page.locator('.payroll-view').waitFor();
    // The estimate before generation: base salaries of the staff still employed plus this month's commission.
    await page.locator('.payroll-total[data-figure="实发总计"] .payroll-total-value', { hasText: '¥13,029.8' }).waitFor();
    await button(page, '生成工资单').click();
    await toast(page, '工资单已生成');
    const payrolls = await store.call('get_payrolls', { month: MONTH });
    assert.equal(payrolls.length, 3);
    await page.waitForFunction(() => document.querySelectorAll('.payroll-view tbody tr.ant-table-row').length === 3);
    await shot(page, 'staff-payroll');
    assert.deepEqual(pageErrors, []);
  });
});

test('without the salary and account keys: no payroll, no salaries, no login fields', async () => {
  const user = staffUser(['settings.access', 'employee.view', 'employee.edit', 'employee.create']);
  await withTab({ user }, async (page, { store, pageErrors }) => {
    assert.deepEqual(
      (await page.locator('.staff-view-bar button').allInnerTexts()).map((t) => t.replace(/\s/g, '')),
      ['员工列表', '排班管理', '考勤记录', '提成方案'],
    );
    assert.equal(await page.locator('.staff-figure[data-figure="本月工资支出"]').count(), 0);
    assert.doesNotMatch(await page.locator('.staff-card[data-employee="e-wang"]').innerText(), /基本工资|¥6,000/);
    assert.doesNotMatch(await page.locator('.staff-card[data-employee="e-li"]').innerText(), /本月提成/);
    assert.equal(await page.locator('.staff-depart').count(), 0);

    await page.locator('.staff-card[data-employee="e-wang"]').click();
    const d = dialog(page);
    await d.locator('input#name').waitFor();
    assert.equal(await d.locator('input#loginUsername').count(), 0);
    assert.equal(await d.locator('input#baseSalary').count(), 0);
    await d.locator('input#name').fill('王芳芳');
    await button(d, '保存').click();
    await toast(page, '员工信息已更新');
    const wang = await employee(store, 'e-wang');
    assert.deepEqual([wang.name, wang.base_salary, wang.role, wang.status], ['王芳芳', 6000, 'manager', 'on_leave']);
    await shot(page, 'staff-restricted');
    assert.deepEqual(pageErrors, []);
  });
});

await runTests();
