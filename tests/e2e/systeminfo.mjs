// Browser tests of the settings tab 系统信息 and its section 系统更新: the update check against
// the fake maker's service (HTTPS on loopback), release notes, skipping, a forced update, the
// progress from the host's events and a failed install, with `pos-harness serve` and the host
// shim (the real dispatcher on a fresh store per test).
//   node tests/e2e/systeminfo.mjs [name-filter]
import assert from 'node:assert/strict';
import { ADMIN, button, hookScript, runTests, shot, startFakeMaker, startStore, test, toastAfter, withPage } from './lib.mjs';

const CHECK = '/api/license/updates/check';
const offer = (over = {}) => ({
  update_available: true,
  latest_version: '3.1.0',
  download_url: 'https://127.0.0.1:1/harlunai-3.1.0.exe',
  release_notes: '修复收银问题\n\n- 新增报表\n   ',
  file_hash: 'ab12',
  force_update: false,
  ...over,
});

/** The tab on a fresh store whose maker's service is a fresh fake scripted with `replies`. */
async function withUpdateTab({ replies, skipped }, fn) {
  const fake = await startFakeMaker();
  const store = await startStore({ env: fake.env });
  try {
    await fake.script(CHECK, replies);
    await withPage({ init: [hookScript, { user: ADMIN }] }, async (page, { pageErrors }) => {
      if (skipped) await page.addInitScript((v) => localStorage.setItem('skipped_version', v), skipped);
      await page.goto(`${store.url}/settings`);
      await page.locator('[data-tab-key="license"]').click();
      const section = page.getByRole('region', { name: '系统更新' });
      await section.waitFor();
      await fn(page, { section, fake, store });
      assert.deepEqual(pageErrors, []);
    });
  } finally {
    await store.stop();
    await fake.stop();
  }
}

const noteLines = (section) => section.locator('.update-note-line').allInnerTexts();

test('a found version shows its notes and can be skipped; the skipped version is then up to date', async () => {
  await withUpdateTab({ replies: [{ json: offer() }] }, async (page, { section, fake }) => {
    await section.getByText('当前版本 v3.0.2').waitFor();
    assert.equal(await section.locator('.update-available, .update-latest, .update-error').count(), 0, 'nothing is checked by itself');
    assert.equal((await fake.requests()).length, 0);
    await button(section, '检查更新').click();
    await section.getByText('发现新版本').waitFor();
    await section.getByText('v3.1.0').waitFor();
    assert.deepEqual(await noteLines(section), ['· 修复收银问题', '- 新增报表']);
    await shot(page, 'settings-update-available');
    const [request] = await fake.requests();
    assert.equal(request.method, 'GET');
    assert.equal(request.path, `${CHECK}?current_version=3.0.2`);

    await toastAfter(page, '已跳过该版本', () => button(section, '跳过此版本').click());
    assert.equal(await section.locator('.update-available').count(), 0);
    assert.equal(await page.evaluate(() => localStorage.getItem('skipped_version')), '3.1.0');
    await button(section, '检查更新').click();
    await section.getByText('当前已是最新版本').waitFor();
  });
});

test('a forced update is offered although skipped; the progress follows the host events; a failed install shows the alert', async () => {
  // An address the hand-over refuses at once: nothing is backed up or started.
  const forced = offer({ force_update: true, download_url: 'ftp://127.0.0.1/harlunai-3.1.0.exe', release_notes: '', file_size: 73400320 });
  await withUpdateTab({ replies: [{ json: forced }], skipped: '3.1.0' }, async (page, { section }) => {
    await button(section, '检查更新').click();
    await section.getByText('发现新版本').waitFor();
    assert.equal(await button(section, '跳过此版本').count(), 0);
    assert.equal(await section.getByText('更新内容：').count(), 0);

    // The hand-over gets the offer's digest and announced size with the address.
    const handOver = page.waitForRequest((r) => r.url().endsWith('/__harness/invoke') && r.postDataJSON().cmd === 'download_and_install_update');
    await page.evaluate(() => window.__HARLUN_HARNESS__.hold('download_and_install_update'));
    await button(section, '立即更新').click();
    const text = section.locator('.update-progress-text');
    const percent = section.locator('.update-progress-percent');
    await text.getByText('正在准备更新...').waitFor();
    assert.equal(await percent.innerText(), '0%');
    assert.equal(await button(section, '检查更新').isDisabled(), true);
    // The page listens before it calls.
    await page.waitForFunction(() => window.__HARLUN_HARNESS__.listenerCount('update-download-progress') === 1);
    const emit = (payload) => page.evaluate((p) => window.__HARLUN_HARNESS__.emit('update-download-progress', p), payload);
    await emit({ percent: 35, message: '正在准备更新程序' });
    await text.getByText('正在准备更新程序').waitFor();
    assert.equal(await percent.innerText(), '35%');
    await emit({ percent: 150, message: '' });
    await percent.getByText('100%').waitFor();
    assert.equal(await text.innerText(), '正在准备更新程序');
    await section.getByText('更新准备完成后将自动重启应用，请勿关闭程序').waitFor();
    await shot(page, 'settings-update-progress');

    await page.evaluate(() => window.__HARLUN_HARNESS__.release('download_and_install_update'));
    assert.deepEqual((await handOver).postDataJSON().args, {
      downloadUrl: forced.download_url,
      expectedHash: 'ab12',
      targetVersion: '3.1.0',
      expectedSize: 73400320,
    });
    const alert = section.locator('.update-error');
    await alert.getByText('检查更新失败').waitFor();
    await alert.getByText('下载地址必须是 http 或 https').waitFor();
    await page.waitForFunction(() => window.__HARLUN_HARNESS__.listenerCount('update-download-progress') === 0);
    await shot(page, 'settings-update-failed');
    await alert.getByRole('button', { name: /close|关闭/i }).click();
    await alert.waitFor({ state: 'detached' });
    assert.equal(await button(section, '检查更新').isDisabled(), false);
  });
});

test('no update is up to date, and a failed check shows the command text', async () => {
  const replies = [{ json: { update_available: false } }, { body: 'not json' }];
  await withUpdateTab({ replies }, async (page, { section }) => {
    await button(section, '检查更新').click();
    await section.getByText('当前已是最新版本').waitFor();
    await button(section, '检查更新').click();
    const alert = section.locator('.update-error');
    await alert.getByText('检查更新失败').waitFor();
    const description = await alert.locator('.ant-alert-description').innerText();
    assert.match(description, /^解析更新响应失败: /);
    await shot(page, 'settings-update-error');
  });
});

test('a 404 or a service that is gone is a failed check, never up to date', async () => {
  const replies = [{ status: 404, body: 'Not Found' }, { status: 502, json: { update_available: false } }];
  await withUpdateTab({ replies }, async (page, { section }) => {
    const alert = section.locator('.update-error');
    for (const status of [404, 502]) {
      await button(section, '检查更新').click();
      await alert.locator('.ant-alert-title', { hasText: '检查更新失败' }).waitFor();
      await alert.locator('.ant-alert-description', { hasText: `检查更新失败: 更新服务返回 HTTP ${status}` }).waitFor();
      assert.equal(await section.getByText('当前已是最新版本').count(), 0);
    }
  });
});

await runTests();
