// Browser tests of the desktop AI workbench (/ai): the landing grid and the module frame, and
// the marketing workshop against the fake AI service (tests/fakes/fake_ai.py), which records
// each request and holds a reply until released so the waiting state can be seen.
//   node tests/e2e/ai.mjs [name-filter]
// Prints "N passed, M failed" last.
import assert from 'node:assert/strict';
import { ADMIN, answerConfirm, chooseOption, hookScript, runTests, shot, staffUser, startFakeAi, startStore, test, toast, toastAfter, withPage } from './lib.mjs';

const setTheme = (page, id) => page.evaluate((t) => window.__stores.useThemeStore.getState().setTheme(t), id);

/** A store whose AI requests reach a fresh fake, AI switched on; fn(f) with { store, fake }. */
async function withAiStore(fn, env = {}) {
  const fake = await startFakeAi();
  const store = await startStore({ env: { ...fake.env, ...env } });
  try {
    await store.call('update_setting', { key: 'enable_ai', value: 'true' });
    await fn({ store, fake });
  } finally {
    await store.stop();
    await fake.stop();
  }
}

/** The workbench as `user` (the administrator), the page's clock fixed at `time` when given; fn(page, context). */
async function withWorkbench(f, fn, { time, user = ADMIN } = {}) {
  await withPage({ init: [hookScript, { user }] }, async (page, { pageErrors, context }) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: f.store.url });
    if (time) await page.clock.setFixedTime(new Date(time));
    await page.goto(`${f.store.url}/ai`);
    await page.locator('.ai-landing').waitFor();
    try {
      await fn(page, context);
    } catch (error) {
      await shot(page, 'ai-failed');
      throw error;
    }
    assert.deepEqual(pageErrors, []);
  });
}

const openModule = async (page, key) => {
  await page.locator(`.ai-module-card[data-module="${key}"]`).click();
  await page.locator(`.ai-module-frame[data-module="${key}"]`).waitFor();
};

/** The request the command makes with these desktop arguments, as the fake received it. */
async function requestOf(f, args, command = 'ai_generate_marketing_content') {
  const before = (await f.fake.requests()).length;
  await f.store.call(command, args);
  const all = await f.fake.requests();
  assert.equal(all.length, before + 1);
  return JSON.parse(all[before].body);
}
const lastRequest = async (f) => JSON.parse((await f.fake.requests()).at(-1).body);

/** Runs the action and waits until the page's generation command has been answered. */
async function generated(page, action) {
  const answered = page.waitForResponse((r) => r.url().endsWith('/__harness/invoke') && (r.request().postData() ?? '').includes('ai_generate_marketing_content'));
  await action();
  await answered;
}

test('AI switched off: the notice links to the switch, which turns AI on for the next request', async () => {
  const fake = await startFakeAi();
  const store = await startStore({ env: fake.env });
  try {
    const f = { store, fake };
    await fake.script([{ content: '开店一周年' }]);
    const generate = async (page) => {
      await openModule(page, 'marketing');
      const panel = page.locator('.ai-platform-panel[data-platform="moments"]');
      await panel.locator('.ai-topic').fill('门店日常');
      await panel.locator('.ai-topic').press('Enter');
    };
    await withWorkbench(f, async (page) => {
      await generate(page);
      const notice = page.locator('.ai-off-notice', { hasText: 'AI功能未启用，请在设置中开启' });
      await notice.waitFor();
      assert.equal((await fake.requests()).length, 0);
      await shot(page, 'ai-off-notice');
      await notice.locator('.ai-off-link').click();
      await page.waitForURL((u) => u.pathname === '/settings');
      const section = page.locator('.ai-switch-section');
      await section.waitFor();
      assert.equal(await page.locator('.settings-tabs .ant-tabs-tab-active [data-tab-key]').getAttribute('data-tab-key'), 'license');
      const toggle = section.locator('.ai-switch');
      await section.locator('.ai-switch-label', { hasText: '未开启' }).waitFor();
      assert.equal(await toggle.getAttribute('aria-checked'), 'false');
      await toastAfter(page, 'AI设置已保存', () => toggle.click());
      assert.equal(await toggle.getAttribute('aria-checked'), 'true');
      assert.equal(store.sql("SELECT value FROM settings WHERE key = 'enable_ai';"), 'true');
      await shot(page, 'ai-switch-on');

      // The same page's request now reaches the AI service.
      await page.goto(`${store.url}/ai`);
      await page.locator('.ai-landing').waitFor();
      await generate(page);
      await page.locator('.ai-generated-card').waitFor();
      assert.equal((await fake.requests()).length, 1);
      assert.equal(await page.locator('.ai-off-notice').count(), 0);
    });

    // Without settings.system the switch shows its state but cannot be moved.
    await withPage({ init: [hookScript, { user: staffUser(['settings.access', 'ai.access']) }] }, async (page, { pageErrors }) => {
      await page.goto(`${store.url}/settings?tab=license`);
      const section = page.locator('.ai-switch-section');
      await section.locator('.ai-switch-label', { hasText: '已开启' }).waitFor();
      assert.equal(await section.locator('.ai-switch').isDisabled(), true);
      await section.locator('.ai-switch-readonly').waitFor();
      assert.deepEqual(pageErrors, []);
    });
  } finally {
    await store.stop();
    await fake.stop();
  }
});

test('landing grid opens a module and the back button returns to the grid', () =>
  withAiStore((f) =>
    withWorkbench(f, async (page) => {
      const titles = await page.locator('.ai-module-card').allInnerTexts();
      assert.deepEqual(
        titles.map((t) => t.split('\n')[0]),
        ['AI 客户洞察', 'AI 业绩引擎', 'AI 营销工坊', 'AI 经营罗盘'],
      );
      await shot(page, 'ai-landing-light');
      await setTheme(page, 'obsidian');
      await shot(page, 'ai-landing-dark');
      await openModule(page, 'marketing');
      assert.equal(await page.locator('.ai-module-title').innerText(), 'AI 营销工坊');
      await page.getByRole('button', { name: '返回' }).click();
      await page.locator('.ai-landing').waitFor();
      assert.equal(await page.locator('.ai-module-frame').count(), 0);
    }),
  ));

test('marketing workshop: waiting state, merged posts, suggested chips kept across a reload', () =>
  withAiStore(async (f) => {
    const reply = {
      contents: [
        { title: '补水季', content: '第一篇正文', hashtags: ['#补水', '#护肤'] },
        { content: '第二篇正文', hashtags: ['#护肤', '#门店'], cta: '私信预约' },
        { content: '```json\n{"content":"第三篇正文"}\n```' },
      ],
      suggested_scenarios: ['换季护理', '会员专享'],
    };
    await f.fake.script([{ hold: 'head', content: `<think>构思</think>\`\`\`json\n${JSON.stringify(reply)}\n\`\`\`` }]);
    await withWorkbench(f, async (page) => {
      await openModule(page, 'marketing');
      const panel = page.locator('.ai-platform-panel[data-platform="moments"]');
      const button = panel.locator('.ai-generate');
      assert.equal(await button.isDisabled(), true, 'nothing chosen');
      await panel.locator('.ai-topic').fill('   ');
      assert.equal(await button.isDisabled(), true, 'a blank topic is none');
      await panel.locator('.ai-chip', { hasText: '项目种草' }).click();
      await panel.locator('.ai-topic').fill('水光针项目做推广');
      await button.click();
      await page.locator('.ai-loading', { hasText: '正在创作朋友圈文案...' }).waitFor();
      await shot(page, 'ai-marketing-waiting');
      await f.fake.release();
      const card = page.locator('.ai-generated-card');
      await card.waitFor();
      assert.equal(await card.count(), 1);
      assert.equal(await card.locator('.ai-card-content').innerText(), '第一篇正文\n\n第二篇正文\n\n第三篇正文');
      assert.equal(await card.locator('.ai-card-hashtags').innerText(), '#补水 #护肤 #门店');
      assert.equal(await card.locator('.ai-card-cta').innerText(), 'CTA: 私信预约');
      assert.equal(await card.locator('.ai-card-count').innerText(), '15 字');
      // The page sent what the command sends for the moments panel's arguments.
      const sent = await lastRequest(f);
      assert.deepEqual(sent, await requestOf(f, { contentType: 'moments', occasion: '项目种草', customPrompt: '水光针项目做推广' }));
      // The AI's suggestions replace the moments chips, also after a reload.
      assert.deepEqual(await panel.locator('.ai-chip').allInnerTexts(), ['换季护理', '会员专享']);
      await shot(page, 'ai-marketing-result-light');
      await setTheme(page, 'obsidian');
      await shot(page, 'ai-marketing-result-dark');
      await page.reload();
      await openModule(page, 'marketing');
      await page.locator('.ai-platform-panel .ai-chip').first().waitFor();
      assert.deepEqual(await page.locator('.ai-platform-panel .ai-chip').allInnerTexts(), ['换季护理', '会员专享']);
    });
  }));

test('marketing workshop: each panel sends its own arguments', () =>
  withAiStore((f) =>
    withWorkbench(f, async (page) => {
      await openModule(page, 'marketing');
      // The chips come from the store industry's scenarios: the first one of each panel.
      const firstChip = (p, within = '') => p.locator(`${within} .ai-chip`.trim()).first();
      const cases = [
        ['xiaohongshu', async (p) => (await p.locator('.ai-topic').fill('热玛吉真实体验'), {}), { contentType: 'xiaohongshu', customPrompt: '热玛吉真实体验' }],
        [
          'douyin',
          async (p) => {
            await p.locator('.ai-mode', { hasText: '视频文案' }).click();
            const chip = firstChip(p);
            await chip.click();
            return { occasion: await chip.innerText() };
          },
          { contentType: 'douyin', scriptMode: 'caption' },
        ],
        [
          'wechat_article',
          async (p) => {
            await p.locator('.ai-chip', { hasText: '知识科普' }).click();
            const chip = firstChip(p, '.ai-topic-chips');
            await chip.click();
            return { customPrompt: await chip.innerText() };
          },
          { contentType: 'wechat_article', articleType: 'knowledge' },
        ],
      ];
      for (const [code, fill, fixed] of cases) {
        await page.locator(`.ai-platform-tab[data-platform="${code}"]`).click();
        const panel = page.locator(`.ai-platform-panel[data-platform="${code}"]`);
        const args = { ...fixed, ...(await fill(panel)) };
        const before = (await f.fake.requests()).length;
        await generated(page, () => panel.locator('.ai-generate').click());
        await page.locator('.ai-generated-card').waitFor();
        assert.equal((await f.fake.requests()).length, before + 1, code);
        assert.deepEqual(await lastRequest(f), await requestOf(f, args), code);
      }
      await shot(page, 'ai-marketing-wechat-article');
    }),
  ));

test('marketing workshop: edit, copy, save, favourite and delete; a failure shows its text', () =>
  withAiStore(async (f) => {
    await f.fake.script([{ content: '一段纯文字的朋友圈' }, { status: 401, body: '{}' }, { status: 401, body: '{}' }]);
    await withWorkbench(f, async (page) => {
      await openModule(page, 'marketing');
      const panel = page.locator('.ai-platform-panel[data-platform="moments"]');
      await panel.locator('.ai-topic').fill('门店日常');
      await panel.locator('.ai-topic').press('Enter');
      const card = page.locator('.ai-generated-card');
      await card.waitFor();
      assert.equal(await card.locator('.ai-card-count').innerText(), '9 字');
      await card.locator('.ai-card-content').click();
      await card.locator('.ai-content-input').fill('改过的文案');
      await card.locator('.ai-edit-apply').click();
      assert.equal(await card.locator('.ai-card-content').innerText(), '改过的文案');
      assert.equal(await card.locator('.ai-card-count').innerText(), '5 字');
      await card.locator('.ai-card-copy').click();
      await toast(page, '已复制到剪贴板');
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '改过的文案');

      await card.locator('.ai-card-save').click();
      await card.locator('.ai-card-save').click();
      await page.locator('.ai-saved-materials .ant-collapse-header').click();
      assert.equal(await page.locator('.ai-material').count(), 2);
      const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('ai_marketing_materials_v2')));
      let materials = await stored();
      assert.equal(materials.length, 2);
      assert.notEqual(materials[0].id, materials[1].id);
      assert.deepEqual(Object.keys(materials[0]), ['platform', 'category', 'content', 'title', 'style', 'isFavorite', 'id', 'timestamp', 'usageCount']);
      assert.equal(materials[0].category, '通用');
      await page.locator('.ai-material-favorite').first().click();
      assert.equal((await stored())[0].isFavorite, true);
      await page.locator('.ai-material-delete').first().click();
      materials = await stored();
      assert.equal(materials.length, 1);
      assert.equal(await page.locator('.ai-material').count(), 1);
      await shot(page, 'ai-marketing-saved');

      // The service refuses: the command's own text, and the empty preview again.
      await generated(page, () => panel.locator('.ai-generate').click());
      const shown = await page.locator('.ant-message-error').last().innerText();
      const expected = await f.store.call('ai_generate_marketing_content', { contentType: 'moments' }).then(
        () => '',
        (e) => e.message,
      );
      assert.notEqual(expected, '');
      assert.equal(shown.trim(), expected);
      await page.locator('.ai-empty-state', { hasText: '选个场景或输入想法，一键生成文案' }).waitFor();
    });
  }));


// ---------------------------------------------------------------- store compass

const dim = (key, label, score, extra = {}) => ({ key, label, score, ...extra });
const diagnosis = {
  overall_score: 68,
  dimensions: [
    dim('customer_power', '客群力', 72, { metrics: [{ label: '复购率', value: 35 }, { label: '新客', value: '12', trend: 'up' }], diagnosis: '老客稳定\n新客偏少' }),
    dim('marketing_power', '营销力', 45, { level: '一般' }),
    dim('service_power', '服务力', 88),
    dim('management_power', '管理力', 61),
    dim('product_power', '产品力', 30),
    dim('growth_power', '增长力', 55),
  ],
  alerts: [
    { level: 'high', dimension: 'product_power', message: '滞销品积压' },
    { level: 'medium', dimension: 'marketing_power', message: '活动偏少' },
    { level: 'other', dimension: 'nowhere', message: '无对应维度' },
    { level: 'low', dimension: 'growth_power', message: '第四条不显示' },
  ],
  business_advice: [1, 2, 3, 4].map((i) => ({ title: `经营${i}`, detail: `细节${i}`, priority: i === 1 ? 'high' : 'low' })),
  marketing_advice: [{ title: '营销1', detail: '做活动' }],
  action_items: [1, 2, 3, 4, 5].map((i) => ({ action: `行动${i}`, expected_impact: `效果${i}`, difficulty: i === 1 ? 'easy' : 'hard' })),
};
const DAY = '2026-12-15';
const storeNow = { HARLUN_NOW: `${DAY} 10:00:00` };
const fakeRequests = async (f) => (await f.fake.requests()).length;

test('compass: waiting, result with radar, dimension detail, scenarios, daily limit', () =>
  withAiStore(async (f) => {
    await f.fake.script([
      { hold: 'head', content: `<think>分析</think>\`\`\`json\n${JSON.stringify(diagnosis)}\n\`\`\`` },
      { content: JSON.stringify({ expected_improvement: { description: '回头率提升 15%' }, steps: [{ action: '会员日', detail: '每月一次' }, { step: 9, title: '回访' }], risks: ['成本上升'], timeline: '2-4周' }) },
      { content: '纯文字的模拟结论\n第二行' },
    ]);
    await withWorkbench(
      f,
      async (page) => {
        await openModule(page, 'forecast');
        const start = page.locator('.ai-compass-start');
        await start.waitFor();
        assert.deepEqual(await start.locator('.ai-compass-tile').allInnerTexts(), ['👥\n客群力', '📣\n营销力', '💎\n服务力', '⚙️\n管理力', '📦\n产品力', '📈\n增长力']);
        await shot(page, 'ai-compass-start-light');
        await page.locator('.ai-compass-run').click();
        await page.locator('.ai-compass-loading .ai-loading', { hasText: '正在分析全店经营数据...' }).waitFor();
        await shot(page, 'ai-compass-waiting');
        await f.fake.release();
        const result = page.locator('.ai-compass-result');
        await result.waitFor();
        assert.equal(await result.locator('.ai-compass-score').innerText(), '68');
        assert.equal(await result.locator('.ai-compass-level').innerText(), '良好');
        assert.deepEqual(await result.locator('.ai-compass-dim-level').allInnerTexts(), ['良好', '一般', '优秀', '良好', '较差', '一般']);
        await result.locator('.ai-compass-radar svg').first().waitFor();
        assert.equal(await result.locator('.ai-compass-radar canvas').count(), 0);
        assert.equal(await result.locator('.ai-compass-alert').count(), 3);
        assert.equal(await result.locator('.ai-compass-action').count(), 4);
        assert.equal(await result.locator('.ai-compass-advice[data-kind="business_advice"] .ai-compass-advice-item').count(), 3);
        assert.deepEqual(await result.locator('.ai-compass-advice').evaluateAll((els) => els.map((e) => e.dataset.kind)), ['business_advice', 'marketing_advice']);
        // The diagnosis was saved as shown, and its saved time is displayed.
        const saved = await f.store.call('load_compass_result');
        assert.equal(saved.time, `${DAY} 10:00:00`);
        assert.equal(JSON.parse(saved.result).dimensions[1].level, '一般');
        assert.equal((await result.locator('.ai-compass-time').innerText()).trim(), `${DAY} 10:00:00`);
        await shot(page, 'ai-compass-result-light');
        await setTheme(page, 'obsidian');
        await shot(page, 'ai-compass-result-dark');
        await setTheme(page, 'rose-gold');

        // An alert without a matching dimension changes nothing; one with it opens the detail.
        await result.locator('.ai-compass-alert', { hasText: '无对应维度' }).click();
        assert.equal(await page.locator('.ai-compass-detail').count(), 0);
        await result.locator('.ai-compass-dim[data-key="customer_power"]').click();
        const detail = page.locator('.ai-compass-detail');
        await detail.waitFor();
        assert.equal(await detail.locator('.ai-compass-detail-score').innerText(), '72分 · 良好');
        assert.deepEqual(await detail.locator('.ai-compass-metric-value').allInnerTexts(), ['35', '12']);
        assert.deepEqual(await detail.locator('.ai-compass-metric-trend').allInnerTexts(), ['→', '↑']);
        assert.equal(await detail.locator('.ai-compass-diagnosis').innerText(), '老客稳定\n新客偏少');
        assert.equal(await detail.locator('[data-kind="business_advice"] .ai-compass-detail-advice-item').count(), 4);
        await shot(page, 'ai-compass-detail');
        await detail.getByRole('button').first().click();
        await result.waitFor();

        // A preset sends its label; the structured reply shows improvement, steps, risks, timeline.
        const panel = page.locator('.ai-compass-scenario');
        await panel.locator('.ai-scenario-preset[data-key="increase_retention"]').click();
        await panel.locator('.ai-scenario-result').waitFor();
        assert.match((await f.fake.requests()).at(-1).body, /提高回头率/);
        assert.equal((await panel.locator('.ai-scenario-improvement').innerText()).trim(), '预期改善\n回头率提升 15%');
        assert.deepEqual(await panel.locator('.ai-scenario-step').allInnerTexts(), ['1\n会员日\n每月一次', '9\n回访']);
        assert.equal((await panel.locator('.ai-scenario-risks').innerText()).trim(), '风险提示\n• 成本上升');
        assert.equal((await panel.locator('.ai-scenario-timeline').innerText()).trim(), '预计见效：2-4周');
        await shot(page, 'ai-compass-scenario');
        // An empty custom scenario sends nothing; a typed one goes with Enter; a text reply shows as text.
        const count = await fakeRequests(f);
        await panel.locator('.ai-scenario-run').click();
        assert.equal(await fakeRequests(f), count);
        await panel.locator('.ai-scenario-input').fill('推出夏季护肤套餐');
        await panel.locator('.ai-scenario-input').press('Enter');
        await panel.locator('.ai-scenario-raw').waitFor();
        assert.equal(await panel.locator('.ai-scenario-raw').innerText(), '纯文字的模拟结论\n第二行');
        assert.match((await f.fake.requests()).at(-1).body, /推出夏季护肤套餐/);

        // Saved today: the daily limit, and nothing sent.
        const before = await fakeRequests(f);
        await page.locator('.ai-compass-rerun').click();
        const dialog = page.locator('.ant-modal-confirm', { hasText: '每日诊断次数已达上限' });
        await dialog.waitFor();
        assert.match(await dialog.innerText(), /因算力消耗巨大，每日限一次整店诊断，请明天再来/);
        await shot(page, 'ai-compass-daily-limit');
        await answerConfirm(page, '每日诊断次数已达上限', '我知道了');
        assert.equal(await fakeRequests(f), before);
      },
      { time: `${DAY}T12:00:00` },
    );
  }, storeNow));

test('compass: a saved diagnosis from yesterday reruns; unreadable and failed runs keep it', () =>
  withAiStore(async (f) => {
    await f.store.call('save_compass_result', { result: JSON.stringify({ overall_score: 42, dimensions: [dim('service_power', '服务力', 42)] }) });
    await f.fake.script([{ content: '今天不想输出 JSON' }, { status: 500, body: 'boom' }]);
    await withWorkbench(
      f,
      async (page) => {
        await openModule(page, 'forecast');
        const result = page.locator('.ai-compass-result');
        await result.waitFor();
        const shown = async () => [await result.locator('.ai-compass-score').innerText(), (await result.locator('.ai-compass-time').innerText()).trim()];
        const was = await shown();
        assert.deepEqual(was, ['42', '2026-12-14 10:00:00']);
        // A reply without JSON: its own error, the old diagnosis back, nothing saved.
        await toastAfter(page, 'AI 返回内容无法解析，请重新诊断', () => page.locator('.ai-compass-rerun').click());
        await result.waitFor();
        assert.deepEqual(await shown(), was);
        assert.equal((await f.store.call('load_compass_result')).time, '2026-12-14 10:00:00');
        // A failing service: the mapped text, the old diagnosis back.
        await toastAfter(page, 'AI 服务暂时不可用，请稍后重试', () => page.locator('.ai-compass-rerun').click());
        await result.waitFor();
        assert.deepEqual(await shown(), was);
      },
      { time: '2026-12-15T09:00:00' },
    );
  }, { HARLUN_NOW: '2026-12-14 10:00:00' }));

test('compass: a first run that fails returns to the start screen', () =>
  withAiStore(async (f) => {
    await f.store.call('update_setting', { key: 'enable_ai', value: 'false' });
    await withWorkbench(f, async (page) => {
      await openModule(page, 'forecast');
      await page.locator('.ai-compass-start').waitFor();
      const expected = await f.store.call('ai_compass_analysis').then(
        () => '',
        (e) => e.message,
      );
      assert.match(expected, /未启用/);
      await toastAfter(page, 'AI 功能未启用，请在设置中开启', () => page.locator('.ai-compass-run').click());
      await page.locator('.ai-compass-start').waitFor();
      assert.equal(await page.locator('.ai-compass-result').count(), 0);
    });
  }));

// ---------------------------------------------------------------- customer insights

test('customer insights: server search, record dialog, extraction, analysis, hand edits', () =>
  withAiStore(async (f) => {
    // More than a page of customers, all made at the one fixed time, so the list keeps the order
    // they were made in: the last one is past the first page and only a search finds it.
    for (let i = 0; i < 104; i++) await f.store.call('create_customer', { data: { name: `客户${String(i).padStart(3, '0')}` } });
    const target = await f.store.call('create_customer', { data: { name: '深藏的客户', phone: '13912345678', gender: 'female' } });
    const analysis = {
      tags: { positive: ['回头客'], risk: ['价格敏感'], opportunity: [] },
      recommendations: [
        { name: '补水疗程', reason: '皮肤偏干', estimated_price: 298, script: '您好\n推荐补水' },
        { name: '头皮护理', reason: '压力大', estimated_price: 0 },
      ],
      summary: '总体稳定',
      visit_summary: ['月均两次'],
      care_suggestions: ['换季提醒', '生日关怀'],
    };
    await f.fake.script([{ content: '偏好：补水' }, { hold: 'head', content: `\`\`\`json\n${JSON.stringify(analysis)}\n\`\`\`` }]);
    await withWorkbench(f, async (page) => {
      await openModule(page, 'customer');
      await page.locator('.ai-customer-empty', { hasText: '从左侧列表选择一位客户' }).waitFor();
      await page.locator('.ai-customer-count', { hasText: '共 100 位客户' }).waitFor();
      assert.equal(await page.locator(`.ai-customer-row[data-id="${target.id}"]`).count(), 0);
      await page.locator('.ai-customer-search').locator('input').fill('2345');
      const row = page.locator(`.ai-customer-row[data-id="${target.id}"]`);
      await row.waitFor();
      await page.locator('.ai-customer-count', { hasText: '共 1 位客户' }).waitFor();
      await page.locator('.ai-customer-search').locator('input').fill('没有这个人');
      await page.locator('.ai-customer-none', { hasText: '没有匹配的客户' }).waitFor();
      await page.locator('.ai-customer-search').locator('input').fill('深藏');
      await row.click();
      assert.match(await page.locator('.ai-customer-phone').innerText(), /139\*{5}678|13912345678/);
      assert.deepEqual(await page.locator('.ai-customer-figure').allInnerTexts(), ['累计消费\n¥0', '到店次数\n-', '平均客单价\n¥-', '上次到店\n-', '账户余额\n¥0']);
      await page.locator('.ai-memory-none').waitFor();
      await shot(page, 'ai-customer-selected');

      // Blank notes are refused and send nothing; a full record is extracted into the bank.
      await page.locator('.ai-customer-record').click();
      const dialog = page.locator('.ai-record-dialog');
      await dialog.waitFor();
      await dialog.locator('.ai-record-item').fill('补水护理');
      await dialog.locator('.ai-record-notes').fill('   ');
      const before = (await f.fake.requests()).length;
      await toastAfter(page, '请填写项目和备注', () => page.locator('.ai-record-ok').click());
      assert.equal((await f.fake.requests()).length, before);
      await dialog.locator('.ai-record-notes').fill('皮肤偏干');
      await toastAfter(page, '服务记录已录入记忆库', () => page.locator('.ai-record-ok').click());
      assert.match((await f.fake.requests()).at(-1).body, /项目:补水护理/);
      await page.locator('.ai-memory-count', { hasText: '(1 条)' }).waitFor();
      assert.match(await page.locator('.ai-memory-entry').innerText(), /皮肤偏干[\s\S]*\[AI提取\][\s\S]*偏好：补水/);

      // Analysis: waiting state, then tags, figures, care list and recommendations.
      await page.locator('.ai-customer-analyze').click();
      await page.locator('.ai-loading', { hasText: 'AI 正在基于记忆库分析客户...' }).waitFor();
      await shot(page, 'ai-customer-waiting');
      await f.fake.release();
      const result = page.locator('.ai-analysis-result');
      await result.waitFor();
      assert.deepEqual(await result.locator('.ai-analysis-tags .ai-tag-chip').allInnerTexts(), ['回头客', '价格敏感']);
      assert.equal(await result.locator('.ai-analysis-care').innerText(), '关怀建议\n1. 换季提醒\n2. 生日关怀');
      assert.deepEqual(await result.locator('.ai-recommendation-price').allInnerTexts(), ['¥298']);
      await result.locator('.ai-recommendation').first().click();
      await result.locator('.ai-recommendation-script .ai-result-copy').click();
      await toast(page, '已复制到剪贴板');
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '您好\n推荐补水');
      // The summary edits stay on the page.
      await result.locator('.ai-analysis-summary .ai-editable-text').click();
      await result.locator('.ai-editable-input').fill('改过的分析');
      await result.locator('.ai-editable-save').click();
      assert.equal(await result.locator('.ai-analysis-summary .ai-editable-text').innerText(), '改过的分析');
      // The stored tags show as chips in the tags card.
      await page.locator('.ai-tags-card .ai-tag-chip', { hasText: '回头客' }).waitFor();
      await shot(page, 'ai-customer-analysis-light');
      await setTheme(page, 'obsidian');
      await shot(page, 'ai-customer-analysis-dark');

      // Hand edits of both texts.
      await page.locator('.ai-edit-tags').click();
      await page.locator('.ai-tags-input').fill('爱干净\n怕疼');
      await toastAfter(page, '标签已保存', () => page.locator('.ai-edit-tags').click());
      assert.equal(await page.locator('.ai-tags-text').innerText(), '爱干净\n怕疼');
      await page.locator('.ai-edit-memory').click();
      await page.locator('.ai-memory-input').fill('手写一条\n第二行');
      await toastAfter(page, '记忆库已保存', () => page.locator('.ai-edit-memory').click());
      await page.locator('.ai-memory-count', { hasText: '(1 条)' }).waitFor();
      assert.equal(await page.locator('.ai-memory-entry').innerText(), '手写一条\n第二行');
      const stored = await f.store.call('get_customer', { id: target.id });
      assert.equal(stored.memory_bank, '手写一条\n第二行');
      assert.equal(stored.ai_tags, '爱干净\n怕疼');
    });
  }, storeNow));

// ---------------------------------------------------------------- performance engine: sales scripts

test('sales scripts: a searched customer, a script edited and copied, the favourites library', () =>
  withAiStore(async (f) => {
    for (let i = 0; i < 102; i++) await f.store.call('create_customer', { data: { name: `客户${String(i).padStart(3, '0')}` } });
    const target = await f.store.call('create_customer', { data: { name: '话术对象', phone: '13700001234' } });
    await f.store.call('update_customer', { id: target.id, data: { ai_tags: JSON.stringify({ tags: { positive: ['爱美'], risk: ['怕贵'] } }), memory_bank: '喜欢补水' } });
    const script = { analysis: '先共情', script: { opening: '您好', approach: '补水很适合您', objection_handling: '', closing: '今天有优惠' }, follow_up: '三天后回访' };
    // The page's run, then the same run through the store to compare what was sent.
    await f.fake.script([{ hold: 'head', content: JSON.stringify(script) }, { content: JSON.stringify(script) }]);
    await withWorkbench(f, async (page) => {
      await openModule(page, 'sales');
      await page.locator('.ai-performance-tabs').waitFor();
      assert.deepEqual(await page.locator('.ai-performance-tabs .ant-tabs-tab').allInnerTexts(), ['销售话术', '客户激活', '客户关怀']);
      await page.locator('.ai-empty-state', { hasText: '从左侧选择客户，描述你的销售困境' }).waitFor();
      const generate = page.locator('.ai-scripts-generate');
      assert.equal(await generate.isDisabled(), true);
      await chooseOption(page, page.locator('.ai-scripts-customer input'), '话术对象 - 普通会员', '话术');
      assert.deepEqual(await page.locator('.ai-scripts-chip').allInnerTexts(), ['爱美', '怕贵']);
      await page.locator('.ai-scripts-dilemma').fill('   ');
      assert.equal(await generate.isDisabled(), true, 'a blank dilemma');
      await page.locator('.ai-scripts-dilemma').fill('客户觉得太贵');
      await page.locator('.ai-scripts-tone', { hasText: '专业' }).click();
      await generate.click();
      await page.locator('.ai-loading', { hasText: 'AI 正在分析客户画像，生成最优话术...' }).waitFor();
      await shot(page, 'ai-scripts-waiting');
      await f.fake.release();
      const result = page.locator('.ai-scripts-result');
      await result.waitFor();
      assert.deepEqual(await result.locator('.ai-script-step').evaluateAll((els) => els.map((e) => e.dataset.step)), ['opening', 'approach', 'closing']);
      assert.match((await f.fake.requests()).at(-1).body, /客户觉得太贵/);
      assert.deepEqual(await lastRequest(f), await requestOf(f, { customerId: target.id, dilemma: '客户觉得太贵', tone: 'professional' }, 'ai_sales_scripts'));
      // Edit a step in place, then copy the whole script.
      await result.locator('.ai-script-step[data-step="opening"] .ai-editable-text').click();
      await result.locator('.ai-editable-input').fill('王姐您好');
      await result.locator('.ai-editable-save').click();
      await result.locator('.ai-script-step[data-step="approach"] .ai-script-step-copy').click();
      await toast(page, '已复制到剪贴板');
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '补水很适合您');
      await result.locator('.ai-result-copy').click();
      const whole = '【开场切入】\n王姐您好\n\n【切入正题】\n补水很适合您\n\n【促单成交】\n今天有优惠';
      await page.waitForFunction(async (t) => (await navigator.clipboard.readText()) === t, whole);
      await shot(page, 'ai-scripts-result-light');
      await setTheme(page, 'obsidian');
      await shot(page, 'ai-scripts-result-dark');
      await result.locator('.ai-result-favorite').click();
      await toast(page, '已收藏');
      assert.equal(await page.locator('.ai-scripts-library').innerText(), '话术库 (1)');

      // The library survives a reload: view, outcome, reset, delete.
      await page.reload();
      await openModule(page, 'sales');
      await page.locator('.ai-scripts-library', { hasText: '话术库 (1)' }).click();
      const card = page.locator('.ai-favorite');
      await card.waitFor();
      assert.match(await card.innerText(), /话术对象[\s\S]*困境：客户觉得太贵/);
      await card.locator('.ai-favorite-partial').click();
      await card.locator('.ai-favorite-reset').click();
      const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('ai_sales_scripts_favorites')));
      assert.equal((await stored())[0].outcome, 'not_converted');
      assert.equal((await stored())[0].result.script.opening, '王姐您好');
      await card.locator('.ai-favorite-reset').click();
      assert.equal(await card.getAttribute('data-outcome'), 'converted');
      await shot(page, 'ai-scripts-library');
      await card.locator('.ai-favorite-view').click();
      await page.locator('.ai-scripts-result .ai-script-step[data-step="opening"]', { hasText: '王姐您好' }).waitFor();
      assert.equal(await page.locator('.ai-scripts-dilemma').inputValue(), '客户觉得太贵');
      await page.locator('.ai-scripts-library').click();
      await page.locator('.ai-favorite-delete').click();
      await page.locator('.ai-empty-state', { hasText: '暂无收藏的话术' }).waitFor();
      assert.deepEqual(await stored(), []);
    });
  }, storeNow));

// ---------------------------------------------------------------- performance engine: activation and care

/** `count` customers made after the fixtures (so the fixtures sit past the first page), with `set` columns. */
function addRegulars(store, count, { lastVisit = null } = {}) {
  store.sql(
    'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ' +
      'INSERT INTO customers (id, name, join_date, last_visit, created_at, updated_at) ' +
      "SELECT printf('reg-%03d', i), printf('常客%03d', i), '2026-12-01', ?2, printf('2026-12-01 10:%02d:%02d', i / 60, i % 60), '2026-12-01 10:00:00' FROM n;",
    count,
    lastVisit,
  );
}

/** A customer made at `created`, with the given columns (last_visit, birthday, phone, total_spending). */
function addCustomer(store, id, name, created, cols = {}) {
  store.sql(
    'INSERT INTO customers (id, name, phone, birthday, join_date, last_visit, total_spending, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?5, ?5);',
    id,
    name,
    cols.phone ?? null,
    cols.birthday ?? null,
    created,
    cols.lastVisit ?? null,
    cols.spending ?? 0,
  );
}

/** Holds the page's second page of get_customers until the returned release() is called. */
async function holdSecondCustomerPage(page) {
  let release;
  const gate = new Promise((r) => (release = r));
  await page.route('**/__harness/invoke', async (route) => {
    const body = route.request().postData() ?? '';
    if (body.includes('"get_customers"') && /"page":2\b/.test(body)) await gate;
    await route.continue();
  });
  return release;
}

const openTab = async (page, key) => {
  await page.locator(`.ai-performance-tab[data-tab="${key}"]`).click();
  await page.locator(`.ai-performance-tab[data-tab="${key}"]`).evaluate((e) => e.closest('.ant-tabs-tab-active') !== null || Promise.reject(new Error('not active')));
};

test('performance engine: three tabs; activation tiers over every page, wake-up message, copy, failure', () =>
  withAiStore(async (f) => {
    // Page clock 2026-12-15 12:00: whole days since each visit at noon.
    const away = [
      ['d14', '十四天', '2026-12-01 12:00:00'],
      ['d15', '十五天', '2026-11-30 12:00:00'],
      ['d30', '三十天', '2026-11-15 12:00:00'],
      ['d31', '三十一天', '2026-11-14 12:00:00'],
      ['d60', '六十天', '2026-10-16 12:00:00'],
      ['d61', '六十一天', '2026-10-15 12:00:00'],
    ];
    away.forEach(([id, name, lastVisit], i) => addCustomer(f.store, id, name, `2026-06-0${i + 1} 10:00:00`, { lastVisit, spending: id === 'd30' ? 1288.6 : 0 }));
    addRegulars(f.store, 104);
    const wake = [{ customer_id: 'd30', customer_name: '三十天', content: '三十天您好，\n好久不见' }, { content: '第二条不显示' }];
    const wakeReply = `<think>想</think>${JSON.stringify(wake)}`;
    // The page's run, the same run through the store for the comparison, then two refusals.
    await f.fake.script([{ hold: 'head', content: wakeReply }, { content: wakeReply }, { status: 401, body: '{}' }, { status: 401, body: '{}' }]);
    await withWorkbench(
      f,
      async (page) => {
        const release = await holdSecondCustomerPage(page);
        await openModule(page, 'sales');
        await page.locator('.ai-performance-tab').first().waitFor();
        assert.deepEqual(await page.locator('.ai-performance-tab').allInnerTexts(), ['销售话术', '客户激活', '客户关怀']);
        await openTab(page, 'dormant');
        // Waiting for the rest of the customers.
        await page.locator('.ai-activation .ai-loading', { hasText: '加载客户数据...' }).waitFor();
        release();
        const chips = page.locator('.ai-tier-chip');
        await page.locator('.ai-tier-chip', { hasText: '轻度流失 (2)' }).waitFor();
        assert.deepEqual(await chips.allInnerTexts(), ['轻度流失 (2)', '中度流失 (2)', '重度流失 (1)']);
        const rows = page.locator('.ai-dormant-row');
        assert.deepEqual(await rows.evaluateAll((els) => els.map((e) => e.dataset.id)), ['d30', 'd15']);
        assert.equal(await page.locator('.ai-activation-count').innerText(), '共 2 位流失客户，点击选择一位生成话术');
        assert.deepEqual(await rows.locator('.ai-dormant-days').allInnerTexts(), ['30天未到店', '15天未到店']);
        assert.equal(await rows.first().locator('.ai-dormant-line').innerText(), '上次：2026-11-15 · 累计 ¥1289');
        await page.locator('.ai-activation-empty', { hasText: '从左侧选择一位流失客户' }).waitFor();
        for (const [tier, ids] of [
          ['medium', ['d60', 'd31']],
          ['heavy', ['d61']],
        ]) {
          await page.locator(`.ai-tier-chip[data-tier="${tier}"]`).click();
          assert.deepEqual(await rows.evaluateAll((els) => els.map((e) => e.dataset.id)), ids, tier);
        }
        await shot(page, 'ai-activation-light');

        // Choose, un-choose, choose again; a tier chip clears the choice.
        await page.locator('.ai-tier-chip[data-tier="light"]').click();
        const d30 = page.locator('.ai-dormant-row[data-id="d30"]');
        await d30.click();
        assert.equal(await page.locator('.ai-activation-chosen').innerText().then((t) => t.split('\n').slice(0, 2).join('|')), '三十天|30天未到店 · 累计消费 ¥1289');
        await d30.click();
        assert.equal(await page.locator('.ai-activation-chosen').count(), 0);
        await d30.click();
        await page.locator('.ai-tier-chip[data-tier="heavy"]').click();
        assert.equal(await page.locator('.ai-activation-chosen').count(), 0);
        await page.locator('.ai-tier-chip[data-tier="light"]').click();
        await d30.click();

        // Generate: the waiting state, then the first message only, as text.
        await page.locator('.ai-activation-generate').click();
        await page.locator('.ai-activation-generate', { hasText: 'AI 正在分析...' }).waitFor();
        await page.locator('.ai-activation .ai-loading', { hasText: 'AI 正在分析客户画像，生成最优话术...' }).waitFor();
        await shot(page, 'ai-activation-waiting');
        await f.fake.release();
        const result = page.locator('.ai-activation-result');
        await result.waitFor();
        assert.equal(await result.locator('.ai-editable-text').innerText(), '三十天您好，\n好久不见');
        assert.deepEqual(await lastRequest(f), await requestOf(f, { customerIds: ['d30'] }, 'ai_dormant_wakeup'));
        await result.locator('.ai-editable-text').click();
        await result.locator('.ai-editable-input').fill('改过的激活话术');
        await result.locator('.ai-editable-save').click();
        await result.locator('.ai-result-copy').click();
        await toast(page, '已复制到剪贴板');
        assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '改过的激活话术');
        await shot(page, 'ai-activation-result-light');
        await setTheme(page, 'obsidian');
        await shot(page, 'ai-activation-result-dark');

        // The service refuses: the command's own text, nothing shown.
        await result.locator('.ai-result-regenerate').click();
        const expected = await f.store.call('ai_dormant_wakeup', { customerIds: ['d30'] }).then(
          () => '',
          (e) => e.message,
        );
        assert.notEqual(expected, '');
        await toast(page, expected);
        assert.equal(await page.locator('.ai-activation-result').count(), 0);
      },
      { time: '2026-12-15T12:00:00' },
    );
  }, { HARLUN_NOW: '2026-12-15 10:00:00' }));

test('performance engine: care queue over every page in late December, care message, counter, masked phone', () =>
  withAiStore(async (f) => {
    // Page clock 2026-12-28 12:00. The fixtures are made first, so they come after the regulars.
    addCustomer(f.store, 'b0', '今天寿星', '2026-06-05 10:00:00', { birthday: '1990-12-28', phone: '13812345678' });
    addCustomer(f.store, 'b3', '三天寿星', '2026-06-04 10:00:00', { birthday: '1991-12-31' });
    addCustomer(f.store, 'bjan', '一月寿星', '2026-06-03 10:00:00', { birthday: '1992-01-05' });
    addCustomer(f.store, 'b15', '远寿星', '2026-06-02 10:00:00', { birthday: '1990-01-12' });
    addCustomer(f.store, 'ann', '老朋友', '2025-12-28 09:00:00');
    addRegulars(f.store, 105, { lastVisit: '2026-12-21 12:00:00' });
    const long = '亲'.repeat(230);
    const care = JSON.stringify({ content: '一月寿星，生日快乐！\n记得补水' });
    await f.fake.script([{ hold: 'head', content: care }, { content: care }, { content: long }]);
    await withWorkbench(
      f,
      async (page) => {
        const release = await holdSecondCustomerPage(page);
        await openModule(page, 'sales');
        await openTab(page, 'care');
        await page.locator('.ai-care .ai-loading', { hasText: '加载客户数据...' }).waitFor();
        assert.equal(await page.locator('.ai-care-task').count(), 0);
        release();
        const tasks = page.locator('.ai-care-task');
        await tasks.first().waitFor();
        assert.equal(await tasks.count(), 15);
        const shown = await tasks.evaluateAll((els) => els.map((e) => `${e.dataset.id}|${e.dataset.kind}|${e.dataset.urgency}|${e.innerText.trim().replace(/\s+/g, ' ')}`));
        assert.deepEqual(shown.slice(0, 5), [
          'b0|birthday|high|今天寿星 今天生日',
          'b3|birthday|high|三天寿星 3天后生日',
          'bjan|birthday|medium|一月寿星 8天后生日',
          'ann|anniversary|medium|老朋友 1周年，今天',
          'reg-105|post_service|low|常客105 7天前到店',
        ]);
        assert.equal(shown.filter((t) => t.startsWith('b15|')).length, 0);
        assert.equal(await page.locator('.ai-empty-state', { hasText: '从任务队列选择或搜索客户' }).count(), 1);
        assert.deepEqual(await page.locator('.ai-stat-tile').allInnerTexts(), ['本周发送\n--', '打开率\n--', '复购转化\n--']);
        await shot(page, 'ai-care-light');

        // An anniversary task makes its kind current; a birthday task chooses the birthday kind.
        await page.locator('.ai-care-task[data-id="ann"]').click();
        assert.equal(await page.locator('.ai-care-kind[data-on="true"]').getAttribute('data-kind'), 'anniversary');
        assert.equal(await page.locator('.ai-care-generate').innerText(), '生成到店纪念内容');
        await page.locator('.ai-care-task[data-id="bjan"]').click();
        assert.equal(await page.locator('.ai-care-generate').innerText(), '生成生日关怀内容');
        assert.equal(await page.locator('.ai-care-task[data-on="true"]').count(), 1);
        await page.locator('.ai-care-tone[data-tone="活泼"]').click();
        await page.locator('.ai-care-generate').click();
        await page.locator('.ai-care .ai-loading', { hasText: 'AI 正在创作关怀内容...' }).waitFor();
        await shot(page, 'ai-care-waiting');
        await f.fake.release();
        const result = page.locator('.ai-care-result');
        await result.waitFor();
        assert.equal(await result.locator('.ai-editable-text').innerText(), '一月寿星，生日快乐！\n记得补水');
        assert.deepEqual(await lastRequest(f), await requestOf(f, { customerId: 'bjan', careType: 'birthday', tone: '活泼' }, 'ai_customer_care'));
        const counter = result.locator('.ai-char-count');
        assert.equal(await counter.innerText(), '微信适宜：15 字 / 200');
        assert.equal(await counter.getAttribute('data-over'), 'false');
        await result.locator('.ai-result-copy').click();
        await toast(page, '已复制到剪贴板');
        assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '一月寿星，生日快乐！\n记得补水');

        // Another kind: the chip keeps the result; a 230-character message turns the counter red, uncut.
        await page.locator('.ai-care-kind[data-kind="season"]').click();
        await result.waitFor();
        await result.locator('.ai-result-regenerate').click();
        await page.locator('.ai-care-result .ai-char-count', { hasText: '230 字' }).waitFor();
        assert.equal(await counter.getAttribute('data-over'), 'true');
        assert.equal(await counter.evaluate((e) => getComputedStyle(e).color), 'rgb(255, 77, 79)');
        assert.equal(await result.locator('.ai-editable-text').innerText(), long);
        assert.match((await f.fake.requests()).at(-1).body, /换季提醒/);
        await shot(page, 'ai-care-result-light');
        await setTheme(page, 'obsidian');
        await shot(page, 'ai-care-result-dark');

        // Leaving the tab drops its choice and result.
        await openTab(page, 'dormant');
        await openTab(page, 'care');
        await page.locator('.ai-care-task').first().waitFor();
        assert.equal(await page.locator('.ai-care-result').count(), 0);
        assert.equal(await page.locator('.ai-customer-card').count(), 0);
        // The administrator sees the whole number.
        await page.locator('.ai-care-task[data-id="b0"]').click();
        assert.match(await page.locator('.ai-customer-card-line').innerText(), /^13812345678 · 上次到店 - · 累计 ¥0$/);
      },
      { time: '2026-12-28T12:00:00' },
    );
  }, { HARLUN_NOW: '2026-12-28 10:00:00' }));

test('performance engine: the customer card masks the phone without customer.view_sensitive', () =>
  withAiStore(async (f) => {
    addCustomer(f.store, 'b0', '今天寿星', '2026-06-05 10:00:00', { birthday: '1990-12-15', phone: '13812345678', lastVisit: '2026-12-01 10:00:00', spending: 99.5 });
    await withWorkbench(
      f,
      async (page) => {
        await openModule(page, 'sales');
        await openTab(page, 'care');
        await page.locator('.ai-care-task[data-id="b0"]').click();
        assert.equal(await page.locator('.ai-customer-card-line').innerText(), '138*****678 · 上次到店 2026-12-01 10:00:00 · 累计 ¥100');
      },
      { time: '2026-12-15T12:00:00', user: staffUser(['ai.access', 'ai.sales_marketing']) },
    );
  }));

await runTests();
