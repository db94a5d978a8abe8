// Browser tests of the settings page and the first-run wizard: Debian's Chromium
// driven by playwright-core against `pos-harness serve` with the host shim (the
// real dispatcher on a fresh data directory per test).
//   node tests/e2e/settings.mjs [name-filter]
// POS_HARNESS names the harness binary (default build/pos-harness). Builds
// the web builds first when they are missing. Prints "N passed, M failed" last.
import assert from 'node:assert/strict';
import { ADMIN, hookScript, loginAs, pickOption, runTests, shot, startStore, test, toast, waitPath, withPage } from './lib.mjs';

// A 1x1 PNG, the logo a user picks.
const LOGO_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

// ---------------------------------------------------------------- browser

/** A page on a fresh store (after opts.prepare(store)); fn(page, { base, store, pageErrors }). */
async function withStore(opts, fn) {
  const store = await startStore();
  try {
    if (opts.prepare) await opts.prepare(store);
    const init = [hookScript, { user: opts.user ?? null, onboardingCompleted: opts.onboardingCompleted, autoLogin: opts.autoLogin }];
    await withPage({ viewport: { width: 1440, height: 900 }, init }, (page, { pageErrors }) => fn(page, { base: store.url, store, pageErrors }));
  } finally {
    await store.stop();
  }
}

const settingsOf = (store) => store.call('get_settings');
const countServices = (store) => Number(store.sql('SELECT COUNT(*) FROM products WHERE type = ?1;', 'service'));

/** Sets an antd time picker by typing, as a user can. */
async function typeTime(page, selector, time) {
  const input = page.locator(`${selector} input`);
  await input.click();
  await input.fill(time);
  await input.press('Enter');
  await page.keyboard.press('Escape');
}

// ---------------------------------------------------------------- tests

test('the first-run wizard leads a fresh store to the dashboard route', async () => {
  await withStore({ user: ADMIN, onboardingCompleted: false }, async (page, { base, store, pageErrors }) => {
    await page.goto(`${base}/dashboard`);
    await waitPath(page, '/onboarding');
    await page.getByRole('heading', { name: '欢迎使用' }).waitFor();
    const titles = await page.locator('.ant-steps-item-title').allInnerTexts();
    assert.deepEqual(titles.map((t) => t.trim()), ['欢迎', '门店', '行业', '完成']);
    for (const tile of ['预约管理', '快速收银', '客户管理', '数据分析']) await page.locator('.onboarding-tile', { hasText: tile }).waitFor();
    await shot(page, 'onboarding-welcome');
    await page.getByRole('button', { name: '开始设置' }).click();

    await page.getByRole('heading', { name: '门店信息' }).waitFor();
    const next = page.getByRole('button', { name: '下一步' });
    assert.equal(await next.isDisabled(), true, 'no name yet');
    await page.getByPlaceholder('请输入门店名称').fill('   ');
    assert.equal(await next.isDisabled(), true, 'blanks are no name');
    await page.getByPlaceholder('请输入门店名称').fill('  悦颜美学  ');
    await page.getByPlaceholder('请输入门店地址').fill(' 滨江路 8 号 ');
    await typeTime(page, '.onboarding-start', '10:30');
    await shot(page, 'onboarding-store');
    await next.click();

    await page.getByRole('heading', { name: '选择行业类型' }).waitFor();
    // The shell took the new name at once: the window title now, the login page below.
    await page.waitForFunction(() => document.title === '悦颜美学');
    let s = await settingsOf(store);
    assert.equal(s.store_name, '悦颜美学');
    assert.equal(s.store_address, ' 滨江路 8 号 ');
    assert.equal(s.store_phone, '', 'an empty phone is not written');
    assert.equal(s.business_hours_start, '10:30');
    assert.equal(s.business_hours_end, '21:00');
    const cards = page.locator('.template-card');
    assert.equal(await cards.count(), 13);
    assert.equal((await cards.nth(0).innerText()).split('\n')[0], '美容院');
    await page.locator('.template-card', { hasText: '美发店' }).click();
    await page.locator('.template-card[data-selected="true"]', { hasText: '美发店' }).waitFor();
    await shot(page, 'onboarding-industry');
    const servicesBefore = countServices(store);
    await page.getByRole('button', { name: '下一步' }).click();

    await page.getByRole('heading', { name: '设置完成！' }).waitFor();
    const rows = await page.locator('.onboarding-summary-row').allInnerTexts();
    assert.deepEqual(rows.map((r) => r.replace(/\s+/g, '')), ['门店信息已完成', '行业模板已完成']);
    s = await settingsOf(store);
    assert.equal(s.industry_type, '美发');
    assert.equal(s.appointment_interval, '30');
    assert.equal(s.business_hours_start, '10:30', 'the typed hours stand over the template');
    assert.equal(countServices(store) - servicesBefore, 8);
    assert.equal(s.onboarding_completed, 'false');
    await shot(page, 'onboarding-done');

    const finishCalls = [];
    page.on('request', (r) => {
      if (r.url().endsWith('/__harness/invoke') && (r.postData() ?? '').includes('"complete_onboarding"')) finishCalls.push(r);
    });
    await page.getByRole('button', { name: '进入系统' }).dblclick();
    // Still logged in: the wizard ends in the store, under its new name.
    await waitPath(page, '/dashboard');
    await page.locator('.sidebar-store-name', { hasText: '悦颜美学' }).waitFor();
    assert.equal(finishCalls.length, 1, 'a double click completes once');
    assert.equal((await settingsOf(store)).onboarding_completed, 'true');
    // Stamped in local time like every other setting.
    const stamp = store.sql('SELECT updated_at FROM settings WHERE key = ?1;', 'onboarding_completed');
    assert.ok(Math.abs(new Date(stamp.replace(' ', 'T')).getTime() - Date.now()) < 120000, `local stamp ${stamp}`);
    await page.goto(`${base}/`);
    await waitPath(page, '/dashboard');
    await page.locator('.app-sidebar').waitFor();
    await shot(page, 'onboarding-dashboard');
    // Once completed, the wizard leads back into the program.
    await page.goto(`${base}/onboarding`);
    await waitPath(page, '/dashboard');
    assert.deepEqual(pageErrors, []);
  });
});

test('a failed step shows its error and leaves the wizard usable', async () => {
  await withStore({ user: ADMIN, onboardingCompleted: false }, async (page, { base, store }) => {
    await page.goto(`${base}/onboarding`);
    await page.getByRole('button', { name: '开始设置' }).click();
    await page.getByPlaceholder('请输入门店名称').fill('店');
    await page.getByPlaceholder('请输入联系电话').fill('0571-88886666');
    store.sql("CREATE TRIGGER no_phone BEFORE UPDATE ON settings WHEN NEW.key = 'store_phone' BEGIN SELECT RAISE(ABORT, '磁盘已满'); END;");
    await page.getByRole('button', { name: '下一步' }).click();
    await toast(page, '保存门店信息失败: Failed to update setting: 磁盘已满');
    await page.getByRole('heading', { name: '门店信息' }).waitFor();
    assert.equal((await settingsOf(store)).store_name, '店', 'the write before the failure stays');
    store.sql('DROP TRIGGER no_phone;');
    await page.getByRole('button', { name: '下一步' }).click();
    await page.getByRole('heading', { name: '选择行业类型' }).waitFor();

    store.sql("CREATE TRIGGER no_goods BEFORE INSERT ON products BEGIN SELECT RAISE(ABORT, '拒绝写入'); END;");
    await page.locator('.template-card', { hasText: 'SPA养生馆' }).click();
    await page.getByRole('button', { name: '下一步' }).click();
    await toast(page, '应用模板失败: 添加服务失败: 拒绝写入');
    await page.getByRole('heading', { name: '设置完成！' }).waitFor();
    const rows = await page.locator('.onboarding-summary-row').allInnerTexts();
    assert.deepEqual(rows.map((r) => r.replace(/\s+/g, '')), ['门店信息已完成', '行业模板已跳过']);
    assert.equal((await settingsOf(store)).industry_type, '美容', 'nothing of the template was written');
    store.sql('DROP TRIGGER no_goods;');

    store.sql("CREATE TRIGGER no_done BEFORE UPDATE ON settings WHEN NEW.key = 'onboarding_completed' BEGIN SELECT RAISE(ABORT, '磁盘已满'); END;");
    const enter = page.getByRole('button', { name: '进入系统' });
    await enter.click();
    await toast(page, '完成引导失败: Failed to save onboarding status: 磁盘已满');
    await page.waitForFunction(() => !document.querySelector('.onboarding-footer .ant-btn-loading'));
    await shot(page, 'onboarding-failed-finish');
    store.sql('DROP TRIGGER no_done;');
    await enter.click();
    await waitPath(page, '/dashboard');
  });
});

test('the settings frame lists its 14 tabs; store information saves and reloads', async () => {
  await withStore({ user: ADMIN }, async (page, { base, store, pageErrors }) => {
    await page.goto(`${base}/settings`);
    await page.getByRole('heading', { name: '系统设置' }).waitFor();
    await page.getByText('管理门店信息、服务项目、会员体系及系统配置').waitFor();
    const tabs = await page.locator('.settings-tabs .ant-tabs-tab').allInnerTexts();
    assert.deepEqual(
      tabs.map((t) => t.trim()),
      ['门店信息', '服务项目管理', '套餐卡管理', '优惠券管理', '会员等级', '员工管理', '权限管理', '打印机设置', '数据备份', '移动端管理', '主题外观', '操作日志', '系统信息', '建议反馈'],
    );
    const name = page.getByPlaceholder('请输入门店名称');
    await name.waitFor();
    assert.equal(await name.inputValue(), '美业门店');
    assert.equal((await page.locator('.store-info-tab .ant-select-content, .store-info-tab .ant-select-selection-item').first().innerText()).trim(), '美容');
    const hours = page.locator('.store-info-tab .ant-picker-range input');
    assert.deepEqual([await hours.nth(0).inputValue(), await hours.nth(1).inputValue()], ['09:00', '21:00']);
    await page.getByText('上传Logo').waitFor();
    await shot(page, 'settings-store-info');

    await name.fill(' 悦颜 · 滨江店');
    await page.getByPlaceholder('请输入门店地址').fill('滨江路 8 号');
    await page.getByPlaceholder('请输入联系电话').fill('0571-88886666');
    await page.getByPlaceholder('请输入门店简介').fill('十年老店');
    await pickOption(page, page.locator('.store-info-tab .ant-select'), /^SPA$/);
    await page.locator('.store-logo-upload input[type=file]').setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: LOGO_PNG });
    await page.locator('.store-logo-upload .ant-upload-list-item').waitFor();

    // Another tab and back: what was typed is kept; the theme tab is the shell's.
    await page.locator('.settings-tabs .ant-tabs-tab', { hasText: '主题外观' }).click();
    await page.locator('.theme-card').first().waitFor();
    await page.locator('.settings-tabs .ant-tabs-tab', { hasText: '员工管理' }).click();
    await page.locator('.settings-tabs .ant-tabs-tab', { hasText: '门店信息' }).click();
    assert.equal(await name.inputValue(), ' 悦颜 · 滨江店');

    await page.getByRole('button', { name: '保存设置' }).click();
    await toast(page, '门店信息保存成功');
    const s = await settingsOf(store);
    assert.equal(s.store_name, ' 悦颜 · 滨江店', 'saved as typed');
    assert.equal(s.store_address, '滨江路 8 号');
    assert.equal(s.store_phone, '0571-88886666');
    assert.equal(s.industry_type, 'SPA');
    assert.equal(s.store_description, '十年老店');
    assert.equal(s.business_hours_start, '09:00');
    assert.equal(s.business_hours_end, '21:00');
    assert.equal(s.store_logo, `data:image/png;base64,${LOGO_PNG.toString('base64')}`);
    await shot(page, 'settings-store-info-saved');

    await page.reload();
    await name.waitFor();
    assert.equal(await name.inputValue(), ' 悦颜 · 滨江店');
    assert.equal(await page.getByPlaceholder('请输入门店简介').inputValue(), '十年老店');
    assert.equal(await page.getByPlaceholder('请输入联系电话').inputValue(), '0571-88886666');
    await page.locator('.store-logo-upload .ant-upload-list-item').waitFor();
    assert.deepEqual(pageErrors, []);
  });
});

test('a saved store name shows at once in the side menu, the window title and the phone top bar', async () => {
  // A real start: the administrator logs in through the commands and the shell reads the
  // session and the store name itself.
  const prepare = async (store) => {
    await store.call('complete_onboarding');
    await loginAs(store, { newPassword: 'e2e-admin-pw' });
  };
  await withStore({ prepare, autoLogin: true }, async (page, { base, pageErrors }) => {
    await page.goto(`${base}/settings`);
    const name = page.getByPlaceholder('请输入门店名称');
    await name.waitFor();
    const sidebarName = page.locator('.sidebar-store-name');
    await page.waitForFunction(() => document.title === '美业门店');
    assert.equal(await sidebarName.innerText(), '美业门店');
    await name.fill('悦颜 · 城西店');
    await page.getByRole('button', { name: '保存设置' }).click();
    await toast(page, '门店信息保存成功');
    await sidebarName.filter({ hasText: '悦颜 · 城西店' }).waitFor();
    assert.equal(await page.title(), '悦颜 · 城西店');
    await shot(page, 'settings-store-name-at-once');
    // Into the phone tree without a reload: its top bar reads the same shell state.
    await page.evaluate(() => {
      history.pushState({}, '', '/m/profile');
      dispatchEvent(new PopStateEvent('popstate'));
    });
    await page.locator('.mobile-topbar', { hasText: '悦颜 · 城西店' }).waitFor();
    assert.deepEqual(pageErrors, []);
  });
});

const PHONE_REFUSAL = '电话号码无效，请填写11位手机号或带区号的固定电话';

test('a phone that is neither a mobile nor a landline is refused in the forms and by the store', async () => {
  await withStore({ user: ADMIN, onboardingCompleted: false }, async (page, { base, store }) => {
    // The first-run wizard: "abc-123" stays in the step with the rule under the field.
    await page.goto(`${base}/onboarding`);
    await page.getByRole('button', { name: '开始设置' }).click();
    await page.getByPlaceholder('请输入门店名称').fill('悦颜');
    await page.getByPlaceholder('请输入联系电话').fill('abc-123');
    await page.getByRole('button', { name: '下一步' }).click();
    await page.locator('.onboarding-phone-error', { hasText: PHONE_REFUSAL }).waitFor();
    await page.getByRole('heading', { name: '门店信息' }).waitFor();
    assert.equal((await settingsOf(store)).store_phone, '', 'nothing written');
    await page.getByPlaceholder('请输入联系电话').fill('0571-88886666');
    assert.equal(await page.locator('.onboarding-phone-error').count(), 0, 'typing clears the refusal');
    await page.getByRole('button', { name: '下一步' }).click();
    await page.getByRole('heading', { name: '选择行业类型' }).waitFor();
    assert.equal((await settingsOf(store)).store_phone, '0571-88886666');
  });
  await withStore({ user: ADMIN, prepare: (s) => s.call('update_setting', { key: 'store_phone', value: '0571-88886666' }) }, async (page, { base, store }) => {
    // The store information tab.
    await page.goto(`${base}/settings`);
    const phone = page.getByPlaceholder('请输入联系电话');
    await phone.waitFor();
    await phone.fill('1234567');
    await page.getByRole('button', { name: '保存设置' }).click();
    await page.locator('.ant-form-item-explain-error', { hasText: PHONE_REFUSAL }).waitFor();
    assert.equal((await settingsOf(store)).store_phone, '0571-88886666', 'nothing written');

    // The store refuses the same values from any caller, and keeps every table as it was.
    const tables = ['settings', 'customers', 'employees', 'operation_logs'];
    const before = tables.map((t) => store.sql(`SELECT * FROM ${t} ORDER BY 1;`));
    for (const [cmd, args] of [
      ['update_setting', { key: 'store_phone', value: 'abc-123' }],
      ['create_employee', { data: { name: '新人', phone: '1234567' } }],
      ['create_customer', { data: { name: '新客', phone: '138 1234 5678' } }],
    ]) {
      await assert.rejects(store.call(cmd, args), (e) => String(e.message ?? e).includes(PHONE_REFUSAL), cmd);
    }
    assert.deepEqual(tables.map((t) => store.sql(`SELECT * FROM ${t} ORDER BY 1;`)), before);
  });
});

test('the store information tab checks its required fields and reports a failed save', async () => {
  await withStore({ user: ADMIN }, async (page, { base, store }) => {
    await page.goto(`${base}/settings`);
    const name = page.getByPlaceholder('请输入门店名称');
    await name.waitFor();
    await name.fill('');
    await page.getByRole('button', { name: '保存设置' }).click();
    await page.locator('.ant-form-item-explain-error', { hasText: '请输入门店名称' }).waitFor();
    assert.equal((await settingsOf(store)).store_name, '美业门店', 'nothing written');

    await name.fill('新店名');
    await page.getByPlaceholder('请输入联系电话').fill('0571-88886666');
    store.sql("CREATE TRIGGER no_phone BEFORE UPDATE ON settings WHEN NEW.key = 'store_phone' BEGIN SELECT RAISE(ABORT, '只读'); END;");
    await page.getByRole('button', { name: '保存设置' }).click();
    await toast(page, '保存失败: Failed to update setting: 只读');
    assert.equal(await page.locator('.sidebar-store-name').innerText(), '禾伦AI智慧门店', 'a failed save leaves the shown name');
    const s = await settingsOf(store);
    assert.equal(s.store_name, '新店名', 'the keys before the failure are written');
    assert.equal(s.industry_type, '美容');
    assert.equal(s.store_phone, '');
    assert.equal(await name.inputValue(), '新店名', 'the form keeps what was typed');
  });
});

// ---------------------------------------------------------------- main

// Each test starts its own store; the first command-line argument filters them by name.
await runTests();
