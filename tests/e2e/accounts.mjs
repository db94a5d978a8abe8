// Browser tests of the settings tabs 会员等级, 权限管理 and 操作日志: Debian's Chromium driven by
// playwright-core against `pos-harness serve` with the host shim (the real dispatcher on a
// fresh data directory per test).
//   node tests/e2e/accounts.mjs [name-filter]
// Prints "N passed, M failed" last.
import assert from 'node:assert/strict';
import { ADMIN, hookScript, loginAs, pickOption, runTests, shot, startStore, test, toast, toastAfter, withPage } from './lib.mjs';

async function withStore(opts, fn) {
  const store = await startStore();
  try {
    const fixture = opts.prepare ? await opts.prepare(store) : undefined;
    await withPage({ init: [hookScript, { user: opts.user ?? ADMIN }] }, (page, { pageErrors }) => fn(page, { base: store.url, store, pageErrors, fixture }));
  } finally {
    await store.stop();
  }
}

async function openTab(page, base, key) {
  await page.goto(`${base}/settings`);
  await page.locator(`[data-tab-key="${key}"]`).click();
}

// ---------------------------------------------------------------- member levels

test('会员等级 shows the seeded cards and saves an edit with both commas, keeping the icon', async () => {
  await withStore({}, async (page, { base, store, pageErrors }) => {
    store.sql("UPDATE member_level_config SET icon = 'crown' WHERE level = 'gold';");
    await openTab(page, base, 'memberLevel');
    const cards = page.locator('.level-card');
    await cards.nth(4).waitFor();
    assert.deepEqual(await page.locator('.level-card .level-label').allInnerTexts(), ['普通会员', '银卡会员', '金卡会员', '钻石会员', '黑卡会员']);
    await page.getByText('配置各等级的升级条件、折扣率和权益。', { exact: true }).waitFor();
    const lines = (level) => page.locator(`.level-card[data-level="${level}"] .level-lines`).innerText();
    assert.deepEqual((await lines('normal')).split('\n'), ['累计消费门槛：¥0', '消费折扣：100%', '积分倍率：1x']);
    assert.deepEqual((await lines('silver')).split('\n'), ['累计消费门槛：¥3000', '消费折扣：95% (省5%)', '积分倍率：1.2x', '专属权益：生日双倍积分']);
    await shot(page, 'settings-member-levels');

    const gold = page.locator('.level-card[data-level="gold"]');
    await gold.getByRole('button', { name: /^编 ?辑$/ }).click();
    assert.equal(await gold.locator('.edit-discount input').inputValue(), '90');
    assert.equal(await gold.locator('.edit-points input').inputValue(), '1.5');
    assert.equal(await gold.locator('.edit-benefits').inputValue(), '生日双倍积分，专属折扣，优先预约');
    await gold.locator('.edit-benefits').fill('生日双倍积分,专属折扣，，优先预约');
    await gold.locator('.edit-discount input').fill('');
    await gold.getByRole('button', { name: /^保 ?存$/ }).click();
    await toast(page, '等级配置已保存');
    await gold.locator('.level-lines').waitFor();
    const stored = (await store.call('get_member_levels')).find((l) => l.level === 'gold');
    assert.deepEqual([stored.benefits, stored.icon, stored.discount_rate, stored.points_rate, stored.label, stored.color], ['["生日双倍积分","专属折扣","优先预约"]', 'crown', 1, 1.5, '金卡会员', '#D4A574']);
    assert.match(await lines('gold'), /消费折扣：100%\n/);

    // A failed save shows the command's text and keeps the editor.
    store.sql("CREATE TRIGGER no_level BEFORE UPDATE ON member_level_config BEGIN SELECT RAISE(ABORT, '磁盘已满'); END;");
    await gold.getByRole('button', { name: /^编 ?辑$/ }).click();
    await gold.locator('.edit-label').fill('尊享卡');
    await gold.getByRole('button', { name: /^保 ?存$/ }).click();
    await toast(page, '磁盘已满');
    assert.equal(await gold.locator('.edit-label').inputValue(), '尊享卡');
    assert.deepEqual(pageErrors, []);
  });
});

test('会员等级 refuses a discount beyond 0–100 %, a negative multiplier or threshold, and saves nothing', async () => {
  await withStore({}, async (page, { base, store, pageErrors }) => {
    await openTab(page, base, 'memberLevel');
    const gold = page.locator('.level-card[data-level="gold"]');
    await gold.getByRole('button', { name: /^编 ?辑$/ }).click();
    const before = JSON.stringify(await store.call('get_member_levels'));
    const error = gold.locator('.level-error');
    for (const [field, typed, text] of [
      ['.edit-discount', '150', '折扣须在0到100%之间'],
      ['.edit-discount', '-5', '折扣须在0到100%之间'],
      ['.edit-points', '-1', '积分倍率不能为负数'],
      ['.edit-spending', '-100', '升级消费不能为负数'],
    ]) {
      await gold.locator(`${field} input`).fill(typed);
      await gold.getByRole('button', { name: /^保 ?存$/ }).click();
      await error.filter({ hasText: text }).waitFor();
      assert.equal(JSON.stringify(await store.call('get_member_levels')), before);
      // The next change clears the message; the field goes back to a good value.
      await gold.locator(`${field} input`).fill(field === '.edit-spending' ? '5000' : field === '.edit-points' ? '1.5' : '90');
      await error.waitFor({ state: 'detached' });
    }
    await shot(page, 'settings-member-levels-refused');
    assert.deepEqual(pageErrors, []);
  });
});

// ---------------------------------------------------------------- permissions

async function accountsStore(store) {
  const make = (username) => store.call('admin_create_user_account', { username, password: 'Passw0rd!x', accountType: 'employee' });
  await make('staff_a');
  await make('staff_b');
  const accounts = await store.call('admin_get_user_accounts');
  const a = accounts.find((x) => x.username === 'staff_a');
  await store.call('admin_set_account_permissions', { accountId: a.id, permissionKeys: ['customer.view', 'customer.export'], dataScopes: {} });
  return { a };
}

test('权限管理 edits keys and scopes, applies and keeps templates, and never saves hidden keys', async () => {
  await withStore({ prepare: accountsStore }, async (page, { base, store, fixture, pageErrors }) => {
    await openTab(page, base, 'roles');
    const rows = page.locator('.account-table tbody tr.ant-table-row');
    await rows.first().waitFor();
    const names = await rows.locator('td:first-child').allInnerTexts();
    assert.ok(names.includes('staff_a') && names.includes('staff_b') && names.includes('public'), `listed ${names}`);
    assert.ok(!names.includes('admin'));
    await page.getByText('请从左侧选择一个员工账号来配置权限').waitFor();

    await rows.filter({ hasText: 'staff_a' }).click();
    const editor = page.locator('.permission-editor');
    await editor.getByText('权限设置 — staff_a').waitFor();
    const save = editor.getByRole('button', { name: /保存权限/ });
    assert.equal(await save.isDisabled(), true);
    const customer = editor.locator('.permission-module[data-module="customer"]');
    await customer.waitFor();
    assert.equal(await customer.locator('.key-check[data-key="customer.export"]').count(), 0, 'hidden');
    assert.equal(await customer.locator('.module-check .ant-checkbox-indeterminate').count(), 1, 'half-ticked');
    await customer.locator('.key-check[data-key="customer.edit"]').click();
    await pickOption(page, editor.locator('.scope-customer_scope'), '所有客户');
    assert.equal(await save.isDisabled(), false);
    await shot(page, 'settings-roles');
    await save.click();
    await toast(page, '权限已保存');
    assert.equal(await save.isDisabled(), true);
    let held = await store.call('admin_get_account_permissions', { accountId: fixture.a.id });
    assert.deepEqual([...held.permissions].sort(), ['customer.edit', 'customer.view']);
    assert.equal(held.data_scopes.customer_scope, 'all');
    assert.equal(held.data_scopes.order_scope, 'own');

    // Ticking the module title takes all of its keys.
    await customer.locator('.module-check').click();
    assert.equal(await customer.locator('.module-check .ant-checkbox-checked').count(), 1);

    // A new template receives what the editor shows; then it is applied and deleted.
    await editor.getByRole('button', { name: /保存模板/ }).click();
    const dialog = page.locator('.ant-modal', { hasText: '保存权限模板' });
    await dialog.locator('.new-template-name').fill('   ');
    await dialog.locator('.new-template-name').press('Enter');
    await toast(page, '请输入模板名称');
    await dialog.locator('.new-template-name').fill('前台模板');
    await dialog.locator('.new-template-name').press('Enter');
    await toast(page, '模板已新建');
    await dialog.locator('.template-choice', { hasText: '前台模板' }).waitFor();
    await dialog.getByRole('button', { name: '保存到模板' }).click();
    await toast(page, '权限模板已保存');
    const roles = await store.call('admin_get_roles');
    const tpl = roles.find((r) => r.name === '前台模板');
    const tplKeys = Object.keys(tpl.permissions ?? {}).length ? Object.keys(tpl.permissions) : [];
    const shown = await customer.locator('.key-check').evaluateAll((els) => els.map((e) => e.dataset.key));
    for (const k of shown) assert.ok(tplKeys.includes(k), `template holds ${k}: ${JSON.stringify(tpl.permissions)}`);
    assert.ok(!tplKeys.includes('customer.export'));

    await rows.filter({ hasText: 'staff_b' }).click();
    await editor.getByText('权限设置 — staff_b').waitFor();
    await pickOption(page, editor.locator('.apply-template'), '前台模板');
    await toast(page, '模板已应用');
    await page.waitForFunction(() => document.querySelectorAll('.permission-module[data-module="customer"] .key-check .ant-checkbox-wrapper-checked').length > 1);
    const b = (await store.call('admin_get_user_accounts')).find((x) => x.username === 'staff_b');
    held = await store.call('admin_get_account_permissions', { accountId: b.id });
    assert.deepEqual([...held.permissions].sort(), [...shown].sort());
    assert.equal(await editor.getByRole('button', { name: /保存权限/ }).isDisabled(), true);

    // The template is in use now, so its delete is refused; a fresh one can go.
    await editor.getByRole('button', { name: /保存模板/ }).click();
    await dialog.locator('.new-template-name').fill('临时模板');
    // The first template's message may still be fading out: wait for one more.
    await toastAfter(page, '模板已新建', () => dialog.getByRole('button', { name: /新建模板/ }).click());
    await dialog.locator('.template-choice', { hasText: '临时模板' }).waitFor();
    await dialog.getByRole('button', { name: /删除模板/ }).click();
    // Confirmed from the keyboard, which does not depend on where the bubble stands: on two
    // loaded cores a click once left the bubble open and the template undeleted.
    await page.locator('.ant-popconfirm', { hasText: '确定删除这个模板吗？' }).getByRole('button', { name: /^删 ?除$/ }).press('Enter');
    await toast(page, '模板已删除');
    assert.equal((await store.call('admin_get_roles')).some((r) => r.name === '临时模板'), false);
    // The first template is a system one: its delete button is off.
    assert.equal(await dialog.getByRole('button', { name: /删除模板/ }).isDisabled(), true);
    assert.deepEqual(pageErrors, []);
  });
});

test('权限管理 switches the guest road off and on through the shared account', async () => {
  await withStore({}, async (page, { base, store, pageErrors }) => {
    await openTab(page, base, 'roles');
    const road = page.locator('.guest-road');
    await road.getByText('公共账号登录').waitFor();
    const toggle = road.locator('.guest-switch');
    const shared = async () => (await store.call('admin_get_user_accounts')).find((a) => a.username === 'public');
    assert.equal(await toggle.getAttribute('aria-checked'), 'true');
    assert.equal((await shared()).is_active, true);
    await toastAfter(page, '公共账号登录已关闭', () => toggle.click());
    assert.equal(await toggle.getAttribute('aria-checked'), 'false');
    assert.equal((await shared()).is_active, false, 'the shared account is deactivated');
    await shot(page, 'settings-roles-guest-off');
    await toastAfter(page, '公共账号登录已开启', () => toggle.click());
    assert.equal(await toggle.getAttribute('aria-checked'), 'true');
    assert.equal((await shared()).is_active, true);
    assert.deepEqual(pageErrors, []);
  });
});

// ---------------------------------------------------------------- operation log

test('操作日志 shows the newest 100 of 250 entries over 13 pages and names the operator', async () => {
  await withStore({}, async (page, { base, store }) => {
    store.sql(
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250)
       INSERT INTO operation_logs (id, action_type, module, description, created_at)
       SELECT 'old-' || i, 'update', 'customer', '旧记录' || i, datetime('2024-01-01', '+' || i || ' minutes') FROM n;`,
    );
    await loginAs(store, { newPassword: 'NewPassw0rd!2026' });
    const newest = (await store.call('get_operation_logs', { page: 1, perPage: 1 })).data[0];
    const accounts = await store.call('admin_get_user_accounts');
    const expected = newest.operator_name || accounts.find((a) => a.id === newest.operator_id)?.username;
    assert.ok(expected, `the login row names an operator: ${JSON.stringify(newest)}`);

    await openTab(page, base, 'logs');
    const table = page.locator('.log-table');
    await table.locator('tbody tr.ant-table-row').first().waitFor();
    await page.getByText('共 100 条日志').waitFor();
    assert.equal(await table.locator('tbody tr.ant-table-row').count(), 8);
    assert.equal(await page.locator('.log-table .ant-pagination-item').last().innerText(), '13');
    const first = table.locator('tbody tr.ant-table-row').first();
    assert.equal(await first.locator('td').nth(1).innerText(), expected);
    assert.equal(await table.locator('tbody tr.ant-table-row', { hasText: '旧记录' }).first().locator('td').nth(1).innerText(), '系统');
    // Modules by their labels, never the stored "auth" or "customer".
    assert.equal(await first.locator('td').nth(3).innerText(), '账号与权限');
    assert.equal(await table.locator('tbody tr.ant-table-row', { hasText: '旧记录' }).first().locator('td').nth(3).innerText(), '客户管理');
    await shot(page, 'settings-logs');

    // A new entry shows at the top after 刷新, as the store's own action with no operator.
    await store.call('create_customer', { data: { name: '日志客户' } });
    await page.getByRole('button', { name: /刷新/ }).click();
    await first.filter({ hasText: '新增客户' }).waitFor();
    assert.equal(await first.locator('td').nth(1).innerText(), '系统');
  });
});

test('a user with settings access but without a tab key sees 无权限访问 in the tab', async () => {
  const user = { ...ADMIN, id: 'ua-x', accountType: 'employee', role: 'technician', permissionKeys: ['settings.access'] };
  await withStore({ user }, async (page, { base }) => {
    await page.goto(`${base}/settings`);
    for (const key of ['memberLevel', 'roles', 'logs']) {
      await page.locator(`[data-tab-key="${key}"]`).click();
      await page.locator('.no-permission:visible', { hasText: '无权限访问' }).waitFor();
      assert.equal(await page.locator('.no-permission:visible').count(), 1);
    }
    await shot(page, 'settings-no-permission');
  });
});

await runTests();
