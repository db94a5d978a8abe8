// Browser tests of the settings tabs of the cashier: package cards, coupons and the printer,
// against `pos-harness serve` with the host shim (the real dispatcher, a fresh store per test).
//   node tests/e2e/checkout-settings.mjs [name-filter]
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { ADMIN, answerConfirm, button, hookScript, localDay, optionsOf, pickOption, runTests, shot, startStore, tempDir, test, toast, withPage } from './lib.mjs';

async function withTab(tab, opts, fn) {
  const store = await startStore({ env: opts.env ?? {} });
  try {
    if (opts.prepare) await opts.prepare(store);
    await withPage({ init: [hookScript, { user: opts.user ?? ADMIN }] }, async (page, { pageErrors }) => {
      const open = async () => {
        await page.goto(`${store.url}/settings`);
        await page.locator(`[data-tab-key="${tab}"]`).click();
      };
      await open();
      await fn(page, { store, open, pageErrors });
    });
  } finally {
    await store.stop();
  }
}

const rowTexts = async (page, tabCls) => (await page.locator(`.${tabCls} .ant-table-tbody tr.ant-table-row`).allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());

test('package cards are created with the presets, edited with services, refused, listed and deleted', async () => {
  await withTab(
    'packages',
    {
      prepare: async (store) => {
        for (const [name, price] of [['补水', 100], ['美白', 200], ['抗衰', 300], ['祛痘', 150]])
          await store.call('create_product', { data: { name, category: '面部护理', type: 'service', price, duration: 60 } });
      },
    },
    async (page, { store, open, pageErrors }) => {
      await button(page, '新增套餐').click();
      const modal = page.locator('.ant-modal:visible');
      await modal.locator('.ant-modal-title', { hasText: '新增套餐' }).waitFor();
      await button(modal, '保存').click();
      await modal.getByText('请输入套餐名称').waitFor();
      await modal.getByText('请输入售价').waitFor();
      assert.equal(store.sql('SELECT COUNT(*) FROM package_cards;'), '0');
      await modal.getByPlaceholder('如：焕颜美肌套餐').fill('焕颜卡');
      await modal.getByPlaceholder('售卖价格').fill('999');
      await shot(page, 'settings-packages-form');
      await button(modal, '保存').click();
      await toast(page, '套餐已创建');
      const c = (await store.call('list_package_cards'))[0];
      assert.deepEqual([c.name, c.price, c.original_price, c.type, c.total_count, c.duration_days, c.items, c.description, c.is_active], ['焕颜卡', 999, 0, 'count', 10, 365, '[]', '', true]);

      // Edit: four services chosen, the list names the first three.
      await page.locator('.packages-tab .ant-table-row', { hasText: '焕颜卡' }).getByText('编辑').click();
      await modal.locator('.ant-modal-title', { hasText: '编辑套餐' }).waitFor();
      await modal.locator('.ant-select-multiple').click();
      // the list stays open while choosing several
      for (const s of ['补水 (¥100)', '美白 (¥200)', '抗衰 (¥300)', '祛痘 (¥150)'])
        await page.locator('.ant-select-dropdown:visible .ant-select-item-option', { hasText: s }).click();
      await page.keyboard.press('Escape');
      // a fractional count is refused under its field, as the command would; the dialog stays open
      await modal.getByPlaceholder('可用次数').fill('2.5');
      await button(modal, '保存').click();
      await modal.locator('.ant-form-item-explain-error', { hasText: '总次数无效' }).waitFor();
      assert.ok(await modal.isVisible(), 'the dialog stays open');
      await modal.getByPlaceholder('可用次数').fill('6');
      await button(modal, '保存').click();
      await toast(page, '套餐已更新');
      const items = JSON.parse((await store.call('list_package_cards'))[0].items);
      assert.deepEqual(items.map((i) => [i.name, i.price]), [['补水', 100], ['美白', 200], ['抗衰', 300], ['祛痘', 150]]);
      await page.locator('.packages-tab .ant-table-row', { hasText: '补水' }).waitFor();
      const [row] = await rowTexts(page, 'packages-tab');
      assert.deepEqual(await page.locator('.packages-tab .ant-table-row .ant-tag-blue').allInnerTexts(), ['补水', '美白', '抗衰']);
      assert.ok(!row.includes('祛痘'), row);
      assert.ok(row.includes('次卡') && row.includes('启用'), row);
      await shot(page, 'settings-packages');

      // Kept across a reload; then deleted after the confirmation.
      await open();
      await page.locator('.packages-tab .ant-table-row', { hasText: '焕颜卡' }).getByText('删除').click();
      await answerConfirm(page, '确定要删除套餐「焕颜卡」吗？', '删除');
      await toast(page, '已删除');
      assert.deepEqual(await store.call('list_package_cards'), []);
      assert.deepEqual(pageErrors, []);
    },
  );
});

test('coupons: the percentage coupon reads as what the checkout takes off, with its status and checks', async () => {
  await withTab(
    'coupons',
    {
      prepare: async (store) => {
        const mk = (name, start, end, extra = {}) =>
          store.call('create_coupon', { coupon: { name, type: 'fixed', value: 10, total_count: 5, start_date: start, end_date: end, ...extra } });
        await mk('昨日止', localDay(-10), localDay(-1));
        await mk('明日起', localDay(1), localDay(10));
        await mk('今日止', localDay(-3), localDay(0), { min_spend: 200 });
        await mk('已停', localDay(-3), localDay(3), { is_active: false });
      },
    },
    async (page, { store, open }) => {
      await page.locator('.coupons-tab .ant-table-row').nth(3).waitFor();
      const status = async (name) => (await page.locator('.coupons-tab .ant-table-row', { hasText: name }).locator('.ant-tag').last().innerText()).trim();
      assert.equal(await status('昨日止'), '已过期');
      assert.equal(await status('明日起'), '未开始');
      assert.equal(await status('今日止'), '进行中');
      assert.equal(await status('已停'), '停用');
      assert.ok((await page.locator('.coupons-tab .ant-table-row', { hasText: '今日止' }).innerText()).includes('满¥200'));

      await button(page, '新增优惠券').click();
      const modal = page.locator('.ant-modal:visible');
      await modal.locator('.ant-modal-title', { hasText: '新增优惠券' }).waitFor();
      // the new range runs from today to 30 days later
      const range = await modal.locator('.coupon-dates input').evaluateAll((inputs) => inputs.map((i) => i.value));
      assert.deepEqual(range, [localDay(0), localDay(30)]);
      await button(modal, '保存').click();
      await modal.getByText('请输入名称').waitFor();
      await modal.getByText('请输入优惠值').waitFor();
      await modal.getByPlaceholder('如：新客专享8折').fill('新客减15');
      await pickOption(page, modal.locator('.ant-select').first(), '折扣券');
      const value = modal.getByPlaceholder('满减填金额，折扣券填减免百分比，如15');
      await value.fill('15');
      await modal.getByPlaceholder('不限填0').fill('0');
      await modal.getByPlaceholder('1', { exact: true }).fill('0');
      await shot(page, 'settings-coupons-form');
      await button(modal, '保存').click();
      await toast(page, '优惠券已创建');
      const row = page.locator('.coupons-tab .ant-table-row', { hasText: '新客减15' });
      await row.waitFor();
      const text = (await row.innerText()).replace(/\s+/g, ' ');
      assert.ok(text.includes('减15%') && !text.includes('15折'), text);
      assert.ok(text.includes('折扣券') && text.includes('无门槛') && text.includes('0/100') && text.includes('进行中'), text);
      const saved = (await store.call('list_coupons')).find((c) => c.name === '新客减15');
      assert.deepEqual([saved.type, saved.value, saved.max_discount, saved.per_customer_limit, saved.min_spend, saved.start_date, saved.end_date], ['percentage', 15, null, 1, 0, localDay(0), localDay(30)]);
      await shot(page, 'settings-coupons');

      // An edit that the command refuses keeps the dialog; a good one lands after a reload too.
      await row.getByText('编辑').click();
      await modal.locator('.ant-modal-title', { hasText: '编辑优惠券' }).waitFor();
      store.sql("CREATE TRIGGER no_edit BEFORE UPDATE ON coupons BEGIN SELECT RAISE(ABORT, '磁盘已满'); END;");
      await button(modal, '保存').click();
      await page.locator('.ant-message-notice-error', { hasText: '磁盘已满' }).waitFor();
      assert.ok(await modal.isVisible());
      store.sql('DROP TRIGGER no_edit;');
      await modal.getByPlaceholder('0=无门槛').fill('300');
      await button(modal, '保存').click();
      await toast(page, '优惠券已更新');
      await open();
      await page.locator('.coupons-tab .ant-table-row', { hasText: '新客减15' }).getByText('满¥300').waitFor();
      await page.locator('.coupons-tab .ant-table-row', { hasText: '新客减15' }).getByText('删除').click();
      await answerConfirm(page, '确定要删除优惠券「新客减15」吗？', '删除');
      await toast(page, '已删除');
      assert.equal((await store.call('list_coupons')).some((c) => c.name === '新客减15'), false);
    },
  );
});

test('a package card with a negative price, no uses or no validity is refused under its fields', async () => {
  await withTab('packages', {}, async (page, { store, pageErrors }) => {
    await button(page, '新增套餐').click();
    const modal = page.locator('.ant-modal:visible');
    await modal.locator('.ant-modal-title', { hasText: '新增套餐' }).waitFor();
    await modal.getByPlaceholder('如：焕颜美肌套餐').fill('负价卡');
    await modal.getByPlaceholder('售卖价格').fill('-1500');
    await modal.getByPlaceholder('划线价（可选）').fill('-1');
    await modal.getByPlaceholder('可用次数').fill('0');
    await modal.getByPlaceholder('如365表示一年有效').fill('-30');
    await button(modal, '保存').click();
    for (const text of ['售价不能为负数', '原价不能为负数', '总次数至少为1', '有效期至少为1天']) await modal.locator('.ant-form-item-explain-error', { hasText: text }).waitFor();
    // An emptied count is no use either.
    await modal.getByPlaceholder('可用次数').fill('');
    await button(modal, '保存').click();
    await modal.locator('.ant-form-item-explain-error', { hasText: '总次数至少为1' }).waitFor();
    await shot(page, 'settings-packages-refused');
    assert.equal(store.sql('SELECT COUNT(*) FROM package_cards;'), '0');
    assert.ok(await modal.isVisible());
    assert.deepEqual(pageErrors, []);
  });
});

test('a coupon outside its bounds is refused under its fields, its percentage following the type', async () => {
  await withTab('coupons', {}, async (page, { store, pageErrors }) => {
    await button(page, '新增优惠券').click();
    const modal = page.locator('.ant-modal:visible');
    await modal.locator('.ant-modal-title', { hasText: '新增优惠券' }).waitFor();
    await modal.getByPlaceholder('如：新客专享8折').fill('超额券');
    const value = modal.getByPlaceholder('满减填金额，折扣券填减免百分比，如15');
    const error = (text) => modal.locator('.ant-form-item-explain-error', { hasText: text });
    await value.fill('-5');
    await modal.getByPlaceholder('0=无门槛').fill('-1');
    await modal.getByPlaceholder('不限填0').fill('-1');
    await modal.getByPlaceholder('100', { exact: true }).fill('-1');
    await modal.getByPlaceholder('1', { exact: true }).fill('-1');
    await button(modal, '保存').click();
    for (const text of ['优惠值不能为负数', '最低消费不能为负数', '最大优惠额不能为负数', '发放总量不能为负数', '每人限领至少为1']) await error(text).waitFor();
    for (const placeholder of ['0=无门槛', '不限填0']) await modal.getByPlaceholder(placeholder).fill('0');
    await modal.getByPlaceholder('100', { exact: true }).fill('100');
    await modal.getByPlaceholder('1', { exact: true }).fill('1');
    // 120 is a fine amount off, but no percentage.
    await value.fill('120');
    await error('优惠值不能为负数').waitFor({ state: 'detached' });
    await pickOption(page, modal.locator('.ant-select').first(), '折扣券');
    await button(modal, '保存').click();
    await error('折扣券的优惠值须在1到99之间').waitFor();
    await shot(page, 'settings-coupons-refused');
    assert.equal(store.sql('SELECT COUNT(*) FROM coupons;'), '0');
    await value.fill('99');
    await button(modal, '保存').click();
    await toast(page, '优惠券已创建');
    assert.equal(store.sql("SELECT type || '|' || value FROM coupons;"), 'percentage|99.0');
    assert.deepEqual(pageErrors, []);
  });
});

test('printer settings are saved together and kept; the test receipt is previewed and saved to a file', async () => {
  const out = path.join(tempDir('pos-e2e-print-'), 'receipt.txt');
  await withTab('printer', { env: { HARLUN_PRINTERS: 'Office,*Kitchen', HARLUN_TEST_SAVE_PATH: out } }, async (page, { store, open }) => {
    await page.getByText('已检测到 2 台打印机').waitFor();
    await page.getByText('点击「测试打印」预览小票内容').waitFor();
    assert.deepEqual(await optionsOf(page, page.locator('.printer-model')), ['Office', 'Kitchen']);
    await page.locator('.ant-select-dropdown:visible .ant-select-item-option', { hasText: 'Kitchen' }).click();
    await page.locator('.printer-tab label', { hasText: '58mm' }).click();
    await page.getByPlaceholder('小票顶部显示的文字（可选）').fill('欢迎光临');
    await page.getByPlaceholder('如：谢谢惠顾！').fill('谢谢惠顾');
    await page.locator('.auto-print').click();
    await button(page, '保存设置').click();
    await toast(page, '打印机设置保存成功');
    const s = await store.call('get_settings');
    assert.deepEqual(
      [s.printer_model, s.paper_width, s.receipt_header, s.receipt_footer, s.auto_print, s.print_receipt],
      ['Kitchen', '58mm', '欢迎光临', '谢谢惠顾', 'true', 'false'],
    );
    await open();
    await page.locator('.printer-model', { hasText: 'Kitchen' }).waitFor();
    assert.equal(await page.getByPlaceholder('如：谢谢惠顾！').inputValue(), '谢谢惠顾');
    assert.equal(await page.locator('.auto-print.ant-switch-checked').count(), 1);

    await button(page, '测试打印').click();
    const preview = page.locator('.print-preview-content');
    await preview.waitFor();
    assert.ok((await preview.innerText()).includes('谢谢惠顾'));
    await shot(page, 'settings-printer');
    await button(page, '保存文件').click();
    await toast(page, '已保存测试文件');
    assert.equal(readFileSync(out, 'utf8'), await preview.textContent(), 'the file holds the previewed receipt');

    // One of the six writes refused: the message names it, the others are stored.
    store.sql("CREATE TRIGGER no_footer BEFORE UPDATE ON settings WHEN NEW.key = 'receipt_footer' BEGIN SELECT RAISE(ABORT, '只读'); END;");
    await page.getByPlaceholder('小票顶部显示的文字（可选）').fill('新头部');
    await page.getByPlaceholder('如：谢谢惠顾！').fill('新尾部');
    await button(page, '保存设置').click();
    await toast(page, '保存失败: Failed to update setting: 只读');
    const after = await store.call('get_settings');
    assert.deepEqual([after.receipt_header, after.receipt_footer], ['新头部', '谢谢惠顾']);
  });
});

test('without printers the model codes are offered; a cancelled save dialog is reported', async () => {
  await withTab('printer', { env: { HARLUN_PRINTERS: '-' } }, async (page) => {
    const options = await optionsOf(page, page.locator('.printer-model'));
    assert.equal(options.length, 4);
    assert.equal(options[0], '芯烨 XP-80C (80mm热敏小票打印机)');
    await page.keyboard.press('Escape');
    await button(page, '测试打印').click();
    await page.locator('.print-preview-content').waitFor();
    await button(page, '保存文件').click();
    await toast(page, '用户取消了保存');
  });
});

test('an account without the tab keys sees the lists without their write controls', async () => {
  const viewer = { ...ADMIN, id: 'ua-v', accountType: 'staff', role: 'technician', permissionKeys: ['settings.access'] };
  await withTab('coupons', { user: viewer }, async (page) => {
    await page.locator('.coupons-tab').waitFor();
    assert.equal(await button(page, '新增优惠券').count(), 0);
    await page.locator('[data-tab-key="packages"]').click();
    await page.locator('.packages-tab').waitFor();
    assert.equal(await button(page, '新增套餐').count(), 0);
    await page.locator('[data-tab-key="printer"]').click();
    await page.locator('.printer-tab').waitFor();
    assert.equal(await button(page, '保存设置').count(), 0);
  });
});

await runTests();
