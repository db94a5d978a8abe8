// Browser tests of the settings tab 建议反馈: the card 建议与反馈 posts through submit_feedback to
// the fake maker's service (HTTPS on loopback), with `pos-harness serve` and the host shim.
//   node tests/e2e/feedback.mjs [name-filter]
import assert from 'node:assert/strict';
import { ADMIN, button, hookScript, runTests, shot, startFakeMaker, startStore, test, toastAfter, withPage } from './lib.mjs';

const PATH = '/api/license/feedback';

test('the feedback card warns, posts trimmed texts, clears them on success and keeps them on failure', async () => {
  const fake = await startFakeMaker();
  const store = await startStore({ env: fake.env });
  try {
    await fake.script(PATH, [{ status: 200 }, { status: 500, json: { error: 'down' } }]);
    await withPage({ init: [hookScript, { user: ADMIN }] }, async (page, { pageErrors }) => {
      await page.goto(`${store.url}/settings`);
      await page.locator('[data-tab-key="feedback"]').click();
      const tab = page.locator('.feedback-tab');
      await tab.getByText('建议与反馈').waitFor();
      const content = tab.getByRole('textbox', { name: '反馈内容' });
      const contact = tab.getByRole('textbox', { name: '联系方式' });
      const submit = button(tab, '提交反馈');
      assert.equal(await tab.getByRole('radio', { name: /功能建议/ }).isChecked(), true);

      // The two warnings send nothing.
      await content.fill('   ');
      await toastAfter(page, '请输入反馈内容', () => submit.click());
      await content.fill('字'.repeat(501));
      await toastAfter(page, '反馈内容不能超过500字', () => submit.click());
      assert.equal((await fake.requests()).length, 0);

      await tab.getByText('问题反馈').click();
      await content.fill('  收银页偶尔卡顿  ');
      await contact.fill('   ');
      await shot(page, 'settings-feedback');
      await toastAfter(page, '感谢您的反馈！我们会认真阅读每一条建议。', () => submit.click());
      assert.equal(await content.inputValue(), '');
      assert.equal(await contact.inputValue(), '');
      assert.equal(await tab.getByRole('radio', { name: /问题反馈/ }).isChecked(), true);

      await content.fill('希望增加会员导出');
      await contact.fill(' 13800000000 ');
      await toastAfter(page, '提交失败，请稍后重试', () => submit.click());
      assert.equal(await content.inputValue(), '希望增加会员导出');
      assert.equal(await contact.inputValue(), ' 13800000000 ');
      await shot(page, 'settings-feedback-failed');

      const sent = await fake.requests();
      assert.equal(sent.length, 2);
      assert.deepEqual(sent.map((r) => [r.method, r.path]), [
        ['POST', PATH],
        ['POST', PATH],
      ]);
      assert.equal(sent[0].body, '{"contact":null,"content":"收银页偶尔卡顿","type":"bug"}');
      assert.equal(sent[1].body, '{"contact":"13800000000","content":"希望增加会员导出","type":"bug"}');
      assert.deepEqual(pageErrors, []);
    });
  } finally {
    await store.stop();
    await fake.stop();
  }
});

await runTests();
