// Browser tests of the phone AI page /m/ai over the LAN test road: the page is served by the
// real LAN service at a phone viewport, logged in as a device, and every module reaches the
// fake AI service (tests/fakes/fake_ai.py) through POST /api/bridge. The desktop page of the
// same store then opens a diagnosis made on the phone.
//   node tests/e2e/ai-phone.mjs [name-filter]
import assert from 'node:assert/strict';
import { ADMIN, bridgeCall, bridgeUntil, deviceLogin, hookScript, pickOption, runTests, shot, startFakeAi, startStore, test, toast, withPage } from './lib.mjs';

const PHONE = { width: 390, height: 844 };
const DAY = '2026-06-15';
const NOW = `${DAY} 10:00:00`;
const setTheme = (page, id) => page.evaluate((t) => window.__stores.useThemeStore.getState().setTheme(t), id);

/** The suite's store: AI on, a service, 205 recent customers and the named ones behind them. */
async function setup() {
  const fake = await startFakeAi();
  process.once('exit', () => void fake.stop());
  const store = await startStore({ lan: true, env: { ...fake.env, HARLUN_NOW: NOW } });
  await store.call('update_setting', { key: 'enable_ai', value: 'true' });
  const service = await store.call('create_product', { data: { name: '深层补水', category: 'facial', type: 'service', price: 298 } });
  // More than one page of the bridge's list (200): the named customers come after them.
  store.sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 205)
    INSERT INTO customers (id, name, phone, join_date, last_visit, created_at, updated_at)
    SELECT 'bulk-' || i, '常客' || printf('%03d', i), '1390000' || printf('%04d', i), '2026-01-01', '2026-06-14 10:00:00', '2026-01-01', '2026-01-01' FROM n;`);
  store.sql(`INSERT INTO customers (id, name, phone, birthday, member_level, total_spending, visit_count, last_visit, memory_bank, ai_tags, join_date, created_at, updated_at) VALUES
    ('c-zhang', '张三', '13812345678', '1990-09-01', 'gold', 1280.4, 6, '2026-05-31 09:00:00', '[服务记录] 2026-05-31 09:00 面部护理\n皮肤偏干\n---', '爱干净、守时', '2026-01-01', '2026-01-01', '2026-01-01'),
    ('c-li', '李四', '13900001111', NULL, 'normal', 300, 2, '2026-06-01 09:00:00', NULL, NULL, '2026-01-01', '2026-01-01', '2026-01-01'),
    ('c-wang', '王五', '13700002222', '1992-06-18', 'normal', 0, 0, NULL, NULL, NULL, '2026-01-01', '2026-01-01', '2026-01-01');`);
  const { token } = await deviceLogin(store, { username: 'admin' });
  return { store, fake, token, serviceId: service.id ?? service };
}

/**
 * The phone page as the administrator's device, the page's clock fixed at the store's day;
 * `clipboard: false` removes navigator.clipboard and records what the copy command copied.
 */
async function openPhone(f, fn, { clipboard = true } = {}) {
  await withPage({ viewport: PHONE, init: [hookScript, {}] }, async (page, { pageErrors, context }) => {
    await page.addInitScript((token) => localStorage.setItem('mobile_auth_token', token), f.token);
    if (clipboard) await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: f.store.lanUrl });
    else
      await page.addInitScript(() => {
        Object.defineProperty(Navigator.prototype, 'clipboard', { get: () => undefined, configurable: true });
        const copy = document.execCommand.bind(document);
        window.__copied = [];
        document.execCommand = (name, ...rest) => {
          if (name === 'copy') window.__copied.push(document.activeElement?.value ?? '');
          return copy(name, ...rest);
        };
      });
    await page.clock.setFixedTime(new Date(`${DAY}T10:00:00`));
    await page.goto(`${f.store.lanUrl}/m/ai`);
    await page.locator('.mobile-ai-landing').waitFor();
    try {
      await fn(page);
    } catch (error) {
      await shot(page, 'ai-phone-failed');
      throw error;
    }
    assert.deepEqual(pageErrors, []);
  });
}

const openModule = async (page, key) => {
  await page.locator(`.mobile-ai-card[data-module="${key}"]`).click();
  const view = page.locator(`.mobile-ai-module[data-module="${key}"]`);
  await view.waitFor();
  return view;
};

/** Runs the action and resolves to the arguments of the page's bridge call of `command`. */
async function bridgeArgs(page, command, action) {
  const sent = page.waitForRequest((r) => r.url().endsWith('/api/bridge') && JSON.parse(r.postData() ?? '{}').command === command);
  const answered = page.waitForResponse((r) => r.url().endsWith('/api/bridge') && JSON.parse(r.request().postData() ?? '{}').command === command);
  await action();
  const request = await sent;
  await answered;
  return JSON.parse(request.postData()).args;
}

/** The fake's last request equals what the bridge sends for these arguments from a device. */
async function sameAsBridge(f, command, args) {
  const all = await f.fake.requests();
  const fromPage = all.at(-1).body;
  const r = await bridgeCall(f.store, f.token, command, args);
  assert.equal(r.status, 200, JSON.stringify(r.body));
  const again = await f.fake.requests();
  assert.equal(again.length, all.length + 1);
  assert.equal(again.at(-1).body, fromPage);
}

const pick = async (scope, name) => {
  await scope.locator('.phone-customer-search input').fill(name);
  await scope.locator('.phone-customer-row', { hasText: name }).first().click();
};

test('landing grid, every page of customers in the picker, insight with analysis and the record dialog', (f) =>
  openPhone(f, async (page) => {
    assert.deepEqual(await page.locator('.mobile-ai-card-title').allInnerTexts(), ['AI 客户洞察', 'AI 业绩引擎', 'AI 营销工坊', 'AI 经营罗盘']);
    await shot(page, 'ai-phone-landing-light');
    await setTheme(page, 'obsidian');
    await shot(page, 'ai-phone-landing-dark');
    await setTheme(page, 'rose-gold');
    const view = await openModule(page, 'customer');
    // 王五 stands on the list's second page: his birthday chip shows that it was read.
    await view.locator('.phone-birthday-chip', { hasText: '王五' }).waitFor();
    assert.equal(await view.locator('.phone-customer-row').count(), 30);
    await pick(view, '张三');
    assert.match(await view.locator('.phone-customer-card').innerText(), /张三[\s\S]*13812345678 · 金卡会员[\s\S]*消费 ¥1280.4 · 到店 6次/);
    assert.deepEqual(await view.locator('.phone-memory-entry').allInnerTexts(), ['2026-05-31 09:00 面部护理\n皮肤偏干']);
    assert.deepEqual(await view.locator('.phone-tags .phone-tag').allInnerTexts(), ['爱干净', '守时']);

    await f.fake.script([{ content: '```json\n' + JSON.stringify({ summary: '老客，偏好补水\n注重效果', tags: { positive: ['忠诚'], risk: '价格敏感', opportunity: ['升级会员'] }, visit_summary: ['每月一次面部护理'], recommendations: [{ name: '深层补水', reason: '皮肤偏干' }, { product: '眼部护理' }] }) + '\n```' }]);
    const args = await bridgeArgs(page, 'ai_memory_analyze', () => view.locator('.phone-analyze').click());
    assert.deepEqual(args, { customerId: 'c-zhang' });
    const card = view.locator('.phone-analysis');
    await card.waitFor();
    assert.equal(await card.locator('.phone-analysis-summary').innerText(), '老客，偏好补水\n注重效果');
    assert.deepEqual(await card.locator('.phone-tag').allInnerTexts(), ['忠诚', '价格敏感', '升级会员']);
    assert.deepEqual(await card.locator('.phone-analysis-rec').allInnerTexts(), ['深层补水：皮肤偏干', '眼部护理']);
    assert.deepEqual(await view.locator('.phone-tags .phone-tag').allInnerTexts(), ['忠诚', '价格敏感', '升级会员']);
    await shot(page, 'ai-phone-insight-light');
    await setTheme(page, 'obsidian');
    await shot(page, 'ai-phone-insight-dark');
    await setTheme(page, 'rose-gold');

    // The record goes onto the bank as stored now, not as the page loaded it.
    await view.locator('.phone-record').click();
    const dialog = page.locator('.phone-record-dialog');
    await dialog.waitFor();
    assert.equal(await dialog.locator('.phone-record-date').inputValue(), DAY);
    assert.equal(await dialog.getByRole('button', { name: /保\s*存/ }).isDisabled(), true, 'blank content');
    await dialog.locator('.phone-record-content').fill('  喜欢安静  ');
    f.store.sql("UPDATE customers SET memory_bank = memory_bank || char(10) || '[服务记录] 2026-06-10 10:00 提取\n怕冷\n---' WHERE id = 'c-zhang';");
    await dialog.getByRole('button', { name: /保\s*存/ }).click();
    await toast(page, '客户记录已保存');
    const bank = f.store.sql("SELECT memory_bank FROM customers WHERE id = 'c-zhang';");
    assert.match(bank, /^\[服务记录\] 2026-05-31 09:00 面部护理\n皮肤偏干\n---\n\[服务记录\] 2026-06-10 10:00 提取\n怕冷\n---\n\[服务记录\] 2026-06-15 10:00 个性化记录\n喜欢安静\n---$/);
    await view.locator('.phone-memory-entry', { hasText: '喜欢安静' }).waitFor();
    assert.equal(await view.locator('.phone-memory-entry').count(), 3);
  }));

test('upsell, forecast and extraction read each reply form; a failure shows its error', (f) =>
  openPhone(f, async (page) => {
    const view = await openModule(page, 'customer');
    await pick(view, '张三');
    const tab = (name) => view.locator('.phone-customer-tabs .ant-tabs-tab', { hasText: name }).click();
    await tab('追加推荐');
    await f.fake.script([
      { content: JSON.stringify([{ name: '深层补水', reason: '偏干', price: 199, script: '您最近\n可以试试', confidence: 88 }, { name: '肩颈放松' }]) },
      { content: '建议加做肩颈护理' },
      { status: 500, body: 'boom' },
    ]);
    assert.deepEqual(await bridgeArgs(page, 'ai_upsell_recommend', () => view.locator('.phone-upsell-run').click()), { customerId: 'c-zhang' });
    const items = view.locator('.phone-upsell-item');
    await items.first().waitFor();
    assert.equal(await items.count(), 2);
    assert.match(await items.first().innerText(), /深层补水\n偏干\n预估价格: ¥199\n您最近\n可以试试\n置信度: 88/);
    await view.locator('.phone-upsell-run').click();
    await view.locator('.phone-upsell-item', { hasText: '建议加做肩颈护理' }).waitFor();
    assert.equal(await items.count(), 1);
    await view.locator('.phone-upsell-run').click();
    await page.locator('.ant-message-notice', { hasText: /^推荐失败：.+/ }).waitFor();
    assert.equal(await items.count(), 0);
    // Another customer empties the card.
    await f.fake.script([{ content: '[{"name":"X"}]' }]);
    await view.locator('.phone-upsell-run').click();
    await items.first().waitFor();
    await pick(view, '李四');
    assert.equal(await items.count(), 0);

    await tab('客户预测');
    await f.fake.script([
      {
        content: JSON.stringify({
          summary: '整体稳定',
          customers: [{ id: 'c-zhang', name: '张三', segment: '金牌', churn_probability: 0.2, upgrade_probability: 70, action_suggestion: '邀约升级' }],
          resource_advice: [{ segment: '流失风险', advice: '电话回访', priority: 'high' }],
          segments: [{ segment: '金牌', count: 12, description: '高价值', advice: '专人维护' }],
        }),
      },
    ]);
    assert.deepEqual(await bridgeArgs(page, 'ai_customer_forecast', () => view.locator('.phone-forecast-run').click()), {});
    const forecast = view.locator('.phone-forecast-card');
    await forecast.waitFor();
    assert.equal(await forecast.locator('.phone-forecast-summary').innerText(), '整体稳定');
    assert.match(await forecast.locator('.phone-forecast-segment').innerText(), /金牌\n12\n高价值\n建议: 专人维护/);
    assert.match(await forecast.locator('.phone-forecast-customer').innerText(), /张三[\s\S]*流失概率 20% · 升级概率 70%\n建议: 邀约升级/);
    assert.match(await forecast.locator('.phone-forecast-advice').innerText(), /流失风险[\s\S]*电话回访/);
    await shot(page, 'ai-phone-forecast');

    await tab('服务记录');
    await pick(view, '张三');
    assert.equal(await view.locator('.phone-extract-run').isDisabled(), true, 'blank text');
    await view.locator('.phone-extract-text').fill('  做了面部护理，提到皮肤偏干  ');
    await f.fake.script([{ content: JSON.stringify({ preferences: ['补水', '安静'], health_notes: '无', follow_up: ['三天后回访'], summary: '偏干肤质' }) }]);
    assert.deepEqual(await bridgeArgs(page, 'ai_service_extract', () => view.locator('.phone-extract-run').click()), { customerId: 'c-zhang', serviceText: '做了面部护理，提到皮肤偏干' });
    const extracted = view.locator('.phone-extract-card');
    await extracted.waitFor();
    assert.match(await extracted.innerText(), /偏好：补水、安静\n健康备注：无\n回访建议：三天后回访\n偏干肤质/);
  }));

test('sales scripts: a service from the picker, the phone tone, steps and copy without navigator.clipboard', (f) =>
  openPhone(
    f,
    async (page) => {
      const view = await openModule(page, 'sales');
      const scripts = view.locator('.phone-scripts');
      assert.equal(await scripts.locator('.phone-scripts-run').isDisabled(), true, 'no customer');
      await pick(scripts, '张三');
      assert.equal(await scripts.locator('.phone-scripts-chosen').innerText(), '已选: 张三 (13812345678)');
      await scripts.locator('.phone-dilemma').fill('  觉得太贵  ');
      await pickOption(page, scripts.locator('.phone-service'), '深层补水');
      await scripts.locator('.phone-tone .phone-chip', { hasText: '专业' }).click();
      await f.fake.script([{ hold: 'head', content: JSON.stringify({ script: { opening: '张姐您好', approach: '补水适合您', closing: '今天有优惠' }, follow_up: '三天后回访' }) }]);
      const args = await bridgeArgs(page, 'ai_sales_scripts', async () => {
        await scripts.locator('.phone-scripts-run').click();
        await scripts.locator('.phone-scripts-run .ant-spin').waitFor();
        await shot(page, 'ai-phone-scripts-waiting');
        await f.fake.release();
      });
      assert.deepEqual(args, { customerId: 'c-zhang', dilemma: '觉得太贵', targetProductId: f.serviceId, tone: 'professional' });
      await sameAsBridge(f, 'ai_sales_scripts', args);
      // The product reached the prompt: it was looked up by its id.
      assert.match(JSON.parse((await f.fake.requests()).at(-1).body).messages.map((m) => m.content).join('\n'), /深层补水/);

      const steps = scripts.locator('.phone-script-step');
      await steps.first().waitFor();
      assert.deepEqual(await steps.evaluateAll((els) => els.map((e) => e.dataset.step)), ['opening', 'approach', 'closing']);
      assert.equal(await scripts.locator('.phone-script-step-text').count(), 0, 'all closed');
      await steps.nth(0).locator('.phone-script-step-header').click();
      await steps.nth(1).locator('.phone-script-step-header').click();
      assert.deepEqual(await scripts.locator('.phone-script-step-text').allInnerTexts(), ['补水适合您']);
      assert.equal(await scripts.locator('.phone-script-follow').innerText(), '跟进建议\n三天后回访');
      await scripts.locator('.phone-script-copy-all').click();
      await toast(page, '已复制');
      await steps.nth(2).locator('.phone-script-step-copy').click();
      await page.waitForFunction(() => window.__copied.length === 2);
      assert.deepEqual(await page.evaluate(() => window.__copied), ['开场切入：\n张姐您好\n\n切入正题：\n补水适合您\n\n化解异议：\n\n\n促单成交：\n今天有优惠', '今天有优惠']);
      await shot(page, 'ai-phone-scripts-light');
      await setTheme(page, 'obsidian');
      await shot(page, 'ai-phone-scripts-dark');
      await setTheme(page, 'rose-gold');
    },
    { clipboard: false },
  ));

test('a device that may not read products gets the service picker empty', async (f) => {
  const { token } = await deviceLogin(f.store, { username: 'seller', keys: ['ai.access', 'ai.sales_marketing', 'customer.view'], dataScopes: { customer_scope: 'all' } });
  assert.notEqual((await bridgeCall(f.store, token, 'get_products', { productType: 'service' })).status, 200);
  await openPhone({ ...f, token }, async (page) => {
    const view = await openModule(page, 'sales');
    await pick(view.locator('.phone-scripts'), '张三');
    assert.equal(await view.locator('.phone-scripts-chosen').innerText(), '已选: 张三 (138*****678)');
    await view.locator('.phone-service').click();
    await page.locator('.ant-select-dropdown .ant-empty, .ant-select-dropdown .ant-select-item-empty').first().waitFor();
    assert.equal(await page.locator('.ant-select-item-option').count(), 0);
  });
});

test('dormant wake-up and care messages', (f) =>
  openPhone(f, async (page) => {
    const view = await openModule(page, 'sales');
    await view.locator('.phone-sales-tabs .ant-tabs-tab', { hasText: '客户激活' }).click();
    const rows = view.locator('.phone-dormant-row');
    await rows.first().waitFor();
    // 15 days back is dormant, 14 days is not.
    assert.deepEqual(await rows.evaluateAll((els) => els.map((e) => e.dataset.id)), ['c-zhang']);
    assert.match(await rows.first().innerText(), /张三\n15天未到店\n上次 2026-05-31 · 累计 ¥1280/);
    await view.locator('.phone-dormant-run').click();
    await toast(page, '请先选择一位客户');
    await rows.first().click();
    await f.fake.script([{ content: JSON.stringify([{ customer_id: 'c-zhang', customer_name: '张三', content: '张姐，好久不见\n新品到了' }]) }, { content: '纯文字的唤醒话术' }]);
    assert.deepEqual(await bridgeArgs(page, 'ai_dormant_wakeup', () => view.locator('.phone-dormant-run').click()), { customerIds: ['c-zhang'] });
    await view.locator('.phone-wakeup-message').waitFor();
    assert.equal(await view.locator('.phone-wakeup-name').innerText(), '张三');
    assert.equal(await view.locator('.phone-wakeup-text').innerText(), '张姐，好久不见\n新品到了');
    await view.locator('.phone-dormant-run').click();
    await view.locator('.phone-wakeup-plain', { hasText: '纯文字的唤醒话术' }).waitFor();
    await shot(page, 'ai-phone-dormant');

    await view.locator('.phone-sales-tabs .ant-tabs-tab', { hasText: '客户关怀' }).click();
    const care = view.locator('.phone-care');
    await pick(care, '王五');
    await care.locator('.phone-care-type .phone-chip', { hasText: '换季' }).click();
    await care.locator('.phone-care-tone .phone-chip', { hasText: '活泼' }).click();
    await f.fake.script([{ content: '```json\n{"content":"换季啦，记得补水哦"}\n```' }]);
    assert.deepEqual(await bridgeArgs(page, 'ai_customer_care', () => care.locator('.phone-care-run').click()), { customerId: 'c-wang', careType: 'season', tone: '活泼' });
    const text = care.locator('.phone-care-text');
    await text.waitFor();
    assert.equal(await text.inputValue(), '换季啦，记得补水哦');
    await text.fill('改过的关怀');
    await care.locator('.phone-care-copy').click();
    await toast(page, '已复制');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '改过的关怀');
    // The care tab shares the customer module's choice; a pick there empties the care text.
    await page.locator('.mobile-ai-module[data-module="sales"] .mobile-ai-back').click();
    const customer = await openModule(page, 'customer');
    assert.equal(await customer.locator('.phone-customer-name').innerText(), '王五');
    await pick(customer, '李四');
    await page.locator('.mobile-ai-module[data-module="customer"] .mobile-ai-back').click();
    await openModule(page, 'sales');
    assert.equal(await care.locator('.phone-care-text').count(), 0);
    assert.equal(await care.locator('.phone-customer-name').innerText(), '李四');
  }));

test('marketing: one style from either row, the phone arguments, contents replies bare and fenced', (f) =>
  openPhone(f, async (page) => {
    const view = await openModule(page, 'marketing');
    await view.locator('.phone-platform .phone-chip', { hasText: '小红书' }).click();
    assert.deepEqual(await view.locator('.phone-own-style .phone-chip').allInnerTexts(), ['亲测分享', '探店打卡', '前后对比', '护肤干货']);
    await view.locator('.phone-own-style .phone-chip', { hasText: '亲测分享' }).click();
    await view.locator('.phone-style .phone-chip', { hasText: '专业高端' }).click();
    assert.equal(await view.locator('.phone-chip.selected', { hasText: '亲测分享' }).count(), 0);
    await view.locator('.phone-length .phone-chip', { hasText: '长' }).click();
    await view.locator('.phone-marketing-prompt').fill(' 突出补水 ');
    const posts = { contents: [{ content: '第一篇' }, { content: '第二篇' }], suggested_scenarios: ['换季'] };
    // The second reply answers the same arguments sent straight to the bridge.
    await f.fake.script([{ hold: 'head', content: JSON.stringify(posts) }, { content: JSON.stringify(posts) }, { content: '```json\n' + JSON.stringify(posts) + '\n```' }, { status: 500, body: 'down' }]);
    const args = await bridgeArgs(page, 'ai_generate_marketing_content', async () => {
      await view.locator('.phone-marketing-run').click();
      await view.locator('.phone-marketing-run .ant-spin').waitFor();
      await shot(page, 'ai-phone-marketing-waiting');
      await f.fake.release();
    });
    assert.deepEqual(args, { contentType: 'xiaohongshu', style: '专业高端', length: 'long', customPrompt: ' 突出补水 ', platforms: ['xiaohongshu'] });
    await sameAsBridge(f, 'ai_generate_marketing_content', args);
    const text = view.locator('.phone-marketing-text');
    assert.equal(await text.inputValue(), '第一篇\n\n第二篇');
    await shot(page, 'ai-phone-marketing-light');
    await setTheme(page, 'obsidian');
    await shot(page, 'ai-phone-marketing-dark');
    await setTheme(page, 'rose-gold');
    await bridgeArgs(page, 'ai_generate_marketing_content', () => view.locator('.phone-marketing-again').click());
    assert.equal(await text.inputValue(), '第一篇\n\n第二篇');
    await view.locator('.phone-marketing-run').click();
    await page.locator('.ant-message-notice', { hasText: /^生成失败：.+/ }).waitFor();
    assert.equal(await text.count(), 0);
  }));

test('compass: no JSON is neither saved nor counted; a phone diagnosis opens on the desktop whole', async (f) => {
  const diagnosis = {
    overall_score: 72,
    dimensions: [
      { key: 'customer_power', score: 85, diagnosis: '老客稳定' },
      { key: 'marketing_power', label: '营销', score: 55 },
      { key: 'service_power', score: 66 },
    ],
    alerts: [{ level: 'high', dimension: 'marketing_power', message: '营销活动太少' }],
    business_advice: [{ title: '办会员日', detail: '每月一次', priority: 'high' }],
    action_items: [{ action: '上新项目', expected_impact: '客单价提升', difficulty: 'easy' }],
  };
  await openPhone(f, async (page) => {
    const view = await openModule(page, 'compass');
    await view.locator('.phone-compass-start').waitFor();
    await shot(page, 'ai-phone-compass-start');
    await f.fake.script([{ content: '今天没法给出结构化结论' }, { hold: 'head', content: `<think>算</think>${JSON.stringify(diagnosis)}` }, { content: '{"summary":"留存提升后评分约 78","impact":"+6"}' }]);
    await view.locator('.phone-compass-run').click();
    await toast(page, 'AI 返回内容无法解析，请重新诊断');
    await view.locator('.phone-compass-start').waitFor();
    assert.equal((await bridgeCall(f.store, f.token, 'load_compass_result')).body?.result ?? null, null, 'nothing saved');

    await view.locator('.phone-compass-run').click();
    await view.locator('.phone-compass-waiting .ai-loading').waitFor();
    await shot(page, 'ai-phone-compass-waiting');
    await f.fake.release();
    const result = view.locator('.phone-compass-result');
    await result.waitFor();
    assert.equal(await result.locator('.phone-compass-score').innerText(), '72');
    assert.deepEqual(await result.locator('.phone-compass-tile-label').allInnerTexts(), ['客群力', '营销', '服务力']);
    assert.deepEqual(await result.locator('.phone-compass-tile-score').allInnerTexts(), ['85', '55', '66']);
    await result.locator('.phone-compass-radar svg').first().waitFor();
    assert.equal(await result.locator('.phone-compass-diagnosis').innerText(), '客群力\n老客稳定');
    // Stored whole: the desktop's alerts and advice are kept.
    // The page saves the diagnosis after it shows it.
    const saved = JSON.parse((await bridgeUntil(f.store, f.token, 'load_compass_result', {}, (b) => typeof b?.result === 'string')).body.result);
    assert.equal(saved.alerts[0].message, '营销活动太少');
    assert.equal(saved.business_advice[0].title, '办会员日');
    await shot(page, 'ai-phone-compass-light');
    await setTheme(page, 'obsidian');
    await shot(page, 'ai-phone-compass-dark');
    await setTheme(page, 'rose-gold');

    const before = (await f.fake.requests()).length;
    await result.locator('.phone-compass-rerun').click();
    await page.locator('.ant-modal-confirm', { hasText: '今日已诊断' }).waitFor();
    assert.match(await page.locator('.ant-modal-confirm').innerText(), /经营罗盘每日限一次，请明天再来/);
    await page.getByRole('button', { name: '我知道了' }).click();
    assert.equal((await f.fake.requests()).length, before);

    assert.equal(await result.locator('.phone-scenario-run').isDisabled(), true, 'blank scenario');
    await result.locator('.phone-scenario-text').fill(' 提升留存 ');
    const args = await bridgeArgs(page, 'ai_compass_scenario', () => result.locator('.phone-scenario-run').click());
    assert.deepEqual(args, { scenario: '提升留存', currentMetrics: { customer_power: 85, marketing_power: 55, service_power: 66 } });
    assert.equal(await result.locator('.phone-scenario-summary').innerText(), '留存提升后评分约 78');
    assert.equal(await result.locator('.phone-scenario-impact').innerText(), '影响预测: +6');
  });

  // The desktop page of the same store shows the phone's diagnosis with its alerts and advice.
  await withPage({ init: [hookScript, { user: ADMIN }] }, async (page, { pageErrors }) => {
    await page.goto(`${f.store.url}/ai`);
    await page.locator('.ai-module-card[data-module="forecast"]').click();
    const result = page.locator('.ai-compass-result');
    await result.waitFor();
    assert.equal(await result.locator('.ai-compass-score').innerText(), '72');
    assert.match(await result.locator('.ai-compass-alert').innerText(), /营销活动太少/);
    assert.match(await result.locator('.ai-compass-advice[data-kind="business_advice"]').innerText(), /办会员日/);
    assert.equal(await result.locator('.ai-compass-action').count(), 1);
    await shot(page, 'ai-phone-compass-on-desktop');
    assert.deepEqual(pageErrors, []);
  });
});

runTests({
  setup,
});
