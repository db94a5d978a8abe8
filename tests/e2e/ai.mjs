// Browser tests of the desktop AI workbench (/ai): the landing grid and the module frame, and
// the marketing workshop against the fake AI service (tests/fakes/fake_ai.py), which records
// each request and holds a reply until released so the waiting state can be seen.
//   node tests/e2e/ai.mjs [name-filter]
// Prints "N passed, M failed" last.
import assert from 'node:assert/strict';
import { ADMIN, hookScript, runTests, shot, startFakeAi, startStore, test, toast, withPage } from './lib.mjs';

const setTheme = (page, id) => page.evaluate((t) => window.__stores.useThemeStore.getState().setTheme(t), id);

/** A store whose AI requests reach a fresh fake, AI switched on; fn(f) with { store, fake }. */
async function withAiStore(fn) {
  const fake = await startFakeAi();
  const store = await startStore({ env: fake.env });
  try {
    await store.call('update_setting', { key: 'enable_ai', value: 'true' });
    await fn({ store, fake });
  } finally {
    await store.stop();
    await fake.stop();
  }
}

/** The workbench as the administrator; fn(page, context). */
async function withWorkbench(f, fn) {
  await withPage({ init: [hookScript, { user: ADMIN }] }, async (page, { pageErrors, context }) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: f.store.url });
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
async function requestOf(f, args) {
  const before = (await f.fake.requests()).length;
  await f.store.call('ai_generate_marketing_content', args);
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

await runTests();
