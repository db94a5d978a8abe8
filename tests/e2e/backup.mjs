// Browser tests of the settings tab 数据备份: backups made through the folder chooser, verified,
// restored after the confirmation and deleted, and the automatic backup dialog saved and
// cancelled, against `pos-harness serve` with the host shim (the real dispatcher and real
// sealed backups on a fresh store per test).
//   node tests/e2e/backup.mjs [name-filter]
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { chmodSync, closeSync, existsSync, openSync, readdirSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import path from 'node:path';
import { ADMIN, answerConfirm, button, hookScript, runTests, shot, startStore, tempDir, test, toast, toastAfter, withPage } from './lib.mjs';

async function withBackupTab(opts, fn) {
  const store = await startStore();
  try {
    const backups = path.join(store.home, '.harlun-pos', 'backups');
    await withPage({ init: [hookScript, { user: opts.user ?? ADMIN }] }, async (page, { pageErrors }) => {
      await page.goto(`${store.url}/settings`);
      await page.locator('[data-tab-key="backup"]').click();
      await page.locator('.backup-tab').waitFor();
      await fn(page, { store, backups, pageErrors });
    });
  } finally {
    await store.stop();
  }
}

const card = (page, title) => page.getByRole('group', { name: '备份操作入口' }).getByRole('button', { name: title });
const chooser = (page, folder) => page.evaluate((f) => window.__HARLUN_HARNESS__.setFolderChoice(f), folder);
const historyRows = (page) => page.locator('.backup-history .ant-table-tbody tr.ant-table-row');
const strip = (page) => page.locator('.backup-strip');
const files = (dir) => (existsSync(dir) ? readdirSync(dir).sort() : []);
const backupFiles = (dir) => files(dir).filter((f) => f.endsWith('.bak'));

test('a backup made through the chooser is listed, verified, restored after the confirmation and deleted', async () => {
  await withBackupTab({}, async (page, { store, backups, pageErrors }) => {
    await strip(page).getByText('暂无备份记录').waitFor();
    assert.equal(await historyRows(page).count(), 0);

    // A cancelled chooser makes nothing and says nothing.
    await chooser(page, null);
    await card(page, '本地备份').click();
    await button(page, '立即备份').click();
    assert.equal(await page.locator('.ant-message-notice').count(), 0);
    assert.deepEqual(backupFiles(backups), []);

    await chooser(page, backups);
    await toastAfter(page, '本地备份成功', () => button(page, '立即备份').click());
    await historyRows(page).first().waitFor();
    assert.equal(await historyRows(page).count(), 1);
    const row = historyRows(page).first();
    assert.match(await row.innerText(), /手动备份[\s\S]*已验证/);
    const [made] = backupFiles(backups);
    assert.match(made, /^harlunai_backup_\d{8}_\d{6}_manual\.bak$/);
    const createdAt = (await row.locator('td').first().innerText()).trim();
    assert.notEqual(await strip(page).innerText(), '暂无备份记录');
    await shot(page, 'settings-backup');

    await toastAfter(page, '备份验证通过', () => button(row, '验证').click());

    // Restore: the confirmation first, then the store answers with the backup's rows.
    store.sql("INSERT INTO customers (id, name, phone, join_date, created_at, updated_at) VALUES ('c-new', '新客', '139', '2024-01-01', '2024-01-01', '2024-01-01');");
    await button(row, '恢复').click();
    const confirm = page.locator('.ant-modal-confirm');
    await confirm.locator('.ant-modal-confirm-title', { hasText: '确认恢复数据' }).waitFor();
    assert.equal(
      (await confirm.locator('.ant-modal-confirm-content').innerText()).trim(),
      `将从 ${createdAt} 的备份恢复数据。恢复前会自动创建当前数据的安全备份。建议恢复后重启应用。`,
    );
    await shot(page, 'settings-backup-restore-confirm');
    await answerConfirm(page, '确认恢复数据', '取消');
    assert.equal(store.sql("SELECT COUNT(*) FROM customers WHERE id = 'c-new';"), '1');
    await button(row, '恢复').click();
    await toastAfter(page, '恢复成功，建议重启应用', () => answerConfirm(page, '确认恢复数据', '确认恢复'));
    assert.equal(store.sql("SELECT COUNT(*) FROM customers WHERE id = 'c-new';"), '0');
    assert.equal((await store.call('get_customers', { page: 1 })).data.some((c) => c.id === 'c-new'), false);
    // The safety copy is listed beside the backup.
    await page.waitForFunction(() => document.querySelectorAll('.backup-history .ant-table-tbody tr.ant-table-row').length === 2);
    assert.equal(backupFiles(backups).filter((f) => f.endsWith('_pre_restore.bak')).length, 1);

    // Delete the backup after the confirmation.
    const madeRow = historyRows(page).filter({ hasText: '手动备份' });
    await madeRow.getByRole('button', { name: '删除' }).click();
    const ask = page.locator('.ant-modal-confirm');
    await ask.locator('.ant-modal-confirm-content', { hasText: '确定要删除此备份吗？' }).waitFor();
    await toastAfter(page, '已删除', () => answerConfirm(page, '确定要删除此备份吗？', '删除'));
    await page.waitForFunction(() => document.querySelectorAll('.backup-history .ant-table-tbody tr.ant-table-row').length === 1);
    assert.equal(backupFiles(backups).includes(made), false);
    assert.equal(files(backups).includes(made.replace(/\.bak$/, '.manifest.json')), false);
    await shot(page, 'settings-backup-after');
    assert.deepEqual(pageErrors, []);
  });
});

test('a backup to a chosen folder is listed, restored without touching the automatic backup settings, and shown missing once gone', async () => {
  await withBackupTab({}, async (page, { store, backups, pageErrors }) => {
    const stick = tempDir('pos-e2e-backup-stick-');
    await chooser(page, stick);
    await toastAfter(page, '本地备份成功', () => card(page, '本地备份').press('Enter'));
    const [made] = backupFiles(stick);
    assert.match(made, /^harlunai_backup_\d{8}_\d{6}_manual\.bak$/);
    await historyRows(page).first().waitFor();
    assert.equal(await historyRows(page).count(), 1);
    const row = historyRows(page).first();
    assert.match(await row.innerText(), /手动备份[\s\S]*已验证/);
    const createdAt = (await row.locator('td').first().innerText()).trim();
    await strip(page).getByText(createdAt).waitFor();

    // The owner's automatic backup settings, set after the backup, outlive its restore.
    await store.call('update_setting', { key: 'auto_backup', value: 'true' });
    await store.call('update_setting', { key: 'auto_backup_interval_hours', value: '6' });
    store.sql("INSERT INTO customers (id, name, phone, join_date, created_at, updated_at) VALUES ('c-new', '新客', '139', '2024-01-01', '2024-01-01', '2024-01-01');");
    await button(row, '恢复').click();
    await toastAfter(page, '恢复成功，建议重启应用', () => answerConfirm(page, '确认恢复数据', '确认恢复'));
    assert.equal(store.sql("SELECT COUNT(*) FROM customers WHERE id = 'c-new';"), '0');
    assert.equal(store.sql('PRAGMA quick_check;'), 'ok');
    const s = await store.call('get_settings');
    assert.equal(s.auto_backup, 'true');
    assert.equal(s.auto_backup_interval_hours, '6');
    // The backup used stays listed, beside the safety copy.
    await page.waitForFunction(() => document.querySelectorAll('.backup-history .ant-table-tbody tr.ant-table-row').length === 2);
    assert.equal(await historyRows(page).filter({ hasText: '手动备份' }).count(), 1);
    assert.equal(backupFiles(backups).filter((f) => f.endsWith('_pre_restore.bak')).length, 1);

    // The stick taken away: the backup is still listed, as missing.
    rmSync(path.join(stick, made));
    await page.reload();
    await page.locator('[data-tab-key="backup"]').click();
    await historyRows(page).filter({ hasText: '文件已丢失' }).waitFor();
    await shot(page, 'settings-backup-missing');
    assert.deepEqual(pageErrors, []);
  });
});

/** The login page of a store started on the data folder `home` (as an earlier store left it). */
async function onLoginPage(home, fn) {
  const store = await startStore({ home });
  try {
    await withPage({}, async (page, ctx) => {
      await page.goto(`${store.url}/login`);
      await fn(page, { ...ctx, store });
    });
  } finally {
    await store.stop();
  }
}

/** The login page's notice of a refused store, once it shows `text`. */
async function storeNotice(page, text) {
  const notice = page.locator('.login-store-notice');
  await notice.waitFor();
  assert.equal((await notice.locator('.login-store-notice-text').innerText()).trim(), text);
  return notice;
}

/** The shop's own name, stored before its backups are made: the brand shows it once the store is read. */
const SHOP = '花间美学馆';
const nameTheShop = (store) => store.call('update_setting', { key: 'store_name', value: SHOP });

/**
 * The running program has taken the store a restore or a new blank store put in place: no
 * notice or banner of a refused store, the login page, and its brand naming `name`.
 */
async function storeTakenAtOnce(page, name) {
  await page.waitForURL((u) => new URL(u).pathname === '/login');
  await page.locator('.login-card h3', { hasText: name }).waitFor();
  assert.equal((await page.locator('.login-card h3').innerText()).trim(), name);
  assert.equal(await page.locator('.login-store-notice, .store-banner').count(), 0);
}

/** 从备份恢复 on the notice: its one backup restored after the confirmation, taken without a restart. */
async function restoreFromNotice(page, notice) {
  await button(notice, '从备份恢复').click();
  const listed = notice.locator('.store-notice-backups .ant-list-item');
  await listed.first().waitFor();
  assert.equal(await listed.count(), 1);
  await button(listed.first(), '恢复').click();
  await toastAfter(page, '数据恢复成功', () => answerConfirm(page, '确认恢复数据', '确认恢复'));
  await notice.waitFor({ state: 'hidden' });
  await storeTakenAtOnce(page, SHOP);
}

test('a store that is not a store is named on the login page, and a backup restored from there', async () => {
  const first = await startStore();
  let made;
  try {
    await nameTheShop(first);
    made = await first.call('create_backup', { backupType: 'manual', destination: 'local' });
  } finally {
    await first.stop();
  }
  const db = path.join(first.home, '.harlun-pos', 'harlunai.db');
  writeFileSync(db, '');
  await onLoginPage(first.home, async (page, { store, pageErrors }) => {
    const notice = await storeNotice(page, `数据库文件不是有效的门店数据：${db}`);
    await shot(page, 'login-store-refused');
    await restoreFromNotice(page, notice);
    assert.equal(store.sql('PRAGMA quick_check;'), 'ok');
    assert.equal((await store.call('get_backup_stats')).total_backups, 2);
    assert.ok(existsSync(made.path));
    assert.deepEqual(pageErrors, []);
  });
});

const MISSING = (n) => `未找到数据库文件，但发现 ${n} 个备份：请从备份恢复，或确认新建空白门店`;
const removeStore = (db) => ['', '-wal', '-shm'].forEach((s) => rmSync(db + s, { force: true }));

test('a store lost beside its backup waits on the login page: a new blank store, or the backup restored', async () => {
  const first = await startStore();
  let made, newest;
  try {
    await nameTheShop(first);
    await first.call('create_customer', { data: { name: '周慧敏', phone: '13800000001' } });
    made = await first.call('create_backup', { backupType: 'manual', destination: 'local' });
    [newest] = await first.call('list_backups');
  } finally {
    await first.stop();
  }
  const db = path.join(first.home, '.harlun-pos', 'harlunai.db');

  // 新建空白门店: the confirmation names the newest backup; the store is then new and empty.
  removeStore(db);
  await onLoginPage(first.home, async (page, { store, pageErrors }) => {
    const notice = await storeNotice(page, MISSING(1));
    assert.equal(existsSync(db), false);
    await shot(page, 'login-store-missing');
    await button(notice, '新建空白门店').click();
    const confirm = page.locator('.ant-modal-confirm', { hasText: '确认新建空白门店' });
    await confirm.waitFor();
    assert.match(await confirm.innerText(), new RegExp(`最新的备份时间为 ${newest.created_at}`));
    await toastAfter(page, '已新建空白门店', () => answerConfirm(page, '确认新建空白门店', '确认新建'));
    await notice.waitFor({ state: 'hidden' });
    // The brand reads the new store's name (the seeded one).
    await storeTakenAtOnce(page, (await store.call('get_settings')).store_name);
    assert.equal(store.sql('PRAGMA quick_check;'), 'ok');
    assert.deepEqual((await store.call('get_customers')).data, []);
    assert.ok(existsSync(made.path));
    assert.deepEqual(pageErrors, []);
  });

  // 从备份恢复: the lost store's customer is back.
  removeStore(db);
  await onLoginPage(first.home, async (page, { store, pageErrors }) => {
    await restoreFromNotice(page, await storeNotice(page, MISSING(1)));
    assert.equal(store.sql('SELECT name FROM customers;'), '周慧敏');
    assert.deepEqual(pageErrors, []);
  });
});

/**
 * The words that run a command with the folder `dir` read-only: a read-only bind mount in a
 * mount namespace of its own, which stops root too (a folder's mode does not). Null when this
 * machine cannot make one.
 */
function readOnlyPrefix(dir) {
  const prefix = ['unshare', '-m', 'sh', '-c', 'mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" && exec "$@"', dir];
  const probe = spawnSync(prefix[0], [...prefix.slice(1), 'touch', path.join(dir, '.probe')], { encoding: 'utf8' });
  rmSync(path.join(dir, '.probe'), { force: true });
  return probe.status !== 0 && /Read-only/.test(probe.stderr) ? prefix : null;
}

test('a data folder that cannot be written is named on the login page', async () => {
  const first = await startStore();
  await first.stop();
  const dir = path.join(first.home, '.harlun-pos');
  const prefix = readOnlyPrefix(dir);
  if (!prefix) {
    console.log('     skipped: no read-only bind mount on this machine');
    return;
  }
  const store = await startStore({ home: first.home, prefix });
  try {
    await withPage({}, async (page, { pageErrors }) => {
      await page.goto(`${store.url}/login`);
      await storeNotice(page, `数据文件夹无法写入（只读或无权限）：${dir}`);
      await shot(page, 'login-store-read-only');
      assert.deepEqual(pageErrors, []);
    });
  } finally {
    await store.stop();
  }
});

test('a store file that cannot be written is named on the login page', async () => {
  const first = await startStore();
  await first.stop();
  // Marked read-only, as a file copied from a read-only medium is: refused by its mode, so
  // root is refused as well.
  const db = path.join(first.home, '.harlun-pos', 'harlunai.db');
  chmodSync(db, 0o444);
  const store = await startStore({ home: first.home });
  try {
    await withPage({}, async (page, { pageErrors }) => {
      await page.goto(`${store.url}/login`);
      await storeNotice(page, `数据库文件无法写入（只读或无权限）：${db}`);
      assert.deepEqual(pageErrors, []);
    });
  } finally {
    await store.stop();
    chmodSync(db, 0o600);
  }
});

/** Garbage over the first page of `table` in the store file, after the log was folded into it. */
function spoilTable(store, db, table) {
  store.sql('PRAGMA wal_checkpoint(TRUNCATE);');
  const page = Number(store.sql('PRAGMA page_size;'));
  const root = Number(store.sql('SELECT rootpage FROM sqlite_master WHERE name = ?1;', table));
  const fd = openSync(db, 'r+');
  try {
    writeSync(fd, randomBytes(page), 0, page, (root - 1) * page);
  } finally {
    closeSync(fd);
  }
  // A write of another program on the store: the service's connections read the file again
  // rather than pages they keep.
  store.sql("UPDATE settings SET updated_at = updated_at WHERE key = 'store_name';");
}

test('a page overwritten under the running service is refused from the next statement on, with the banner and what a restore drops', async () => {
  const store = await startStore({ lan: true });
  try {
    const db = path.join(store.home, '.harlun-pos', 'harlunai.db');
    await nameTheShop(store);
    const made = await store.call('create_backup', { backupType: 'manual', destination: 'local' });
    // Written after the backup: they stay only in the restore's safety copy.
    const later = '2999-01-01 00:00:00';
    store.sql("INSERT INTO customers (id, name, phone, join_date, created_at, updated_at) VALUES ('c-after', '后来的客', '139', '2999-01-01', ?1, ?1);", later);
    store.sql("INSERT INTO orders (id, order_no, customer_id, created_at) VALUES ('o-after', 'NO-AFTER', 'c-after', ?1);", later);
    store.sql("INSERT INTO payments (id, order_id, method, amount, created_at) VALUES ('p-after', 'o-after', 'cash', 10, ?1);", later);
    await withPage({ init: [hookScript, { user: ADMIN }] }, async (page, { pageErrors }) => {
      await page.goto(`${store.url}/customer`);
      await page.getByText('后来的客').first().waitFor();
      assert.equal(await page.locator('.store-banner').count(), 0);

      spoilTable(store, db, 'member_level_config');
      const refusal = `数据库文件已损坏，请从备份恢复：${db}`;
      // The statement that meets the damage fails with it; every later one is refused.
      await assert.rejects(store.call('get_member_levels'), /数据库文件损坏：/);
      await assert.rejects(store.call('get_customers', {}), (e) => e.message === refusal);
      const health = await fetch(`${store.lanUrl}/api/health`);
      assert.equal(health.status, 503);
      assert.equal((await health.json()).error, refusal);

      // A logged-in page shows it as soon as one of its commands is refused.
      await page.reload();
      const banner = page.locator('.store-banner');
      await banner.waitFor();
      assert.equal((await banner.locator('.login-store-notice-text').innerText()).trim(), refusal);
      await shot(page, 'store-damaged-banner');
      await button(banner, '从备份恢复').click();
      const listed = page.locator('.ant-modal .store-notice-backups .ant-list-item');
      await listed.first().waitFor();
      await button(listed.first(), '恢复').click();
      const confirm = page.locator('.ant-modal-confirm', { hasText: '确认恢复数据' });
      await confirm.locator('.store-restore-loss').waitFor();
      const since = made.filename.replace(/^harlunai_backup_(\d{4})(\d{2})(\d{2})_(\d{2})(\d{2})(\d{2}).*$/, '$1-$2-$3 $4:$5:$6');
      assert.equal(
        (await confirm.locator('.store-restore-loss').innerText()).trim(),
        `该备份（${since}）之后写入的 1 笔订单、1 笔支付记录、1 位客户不会恢复，它们保留在恢复前的安全备份（…_pre_restore.bak）中。`,
      );
      await toastAfter(page, '数据恢复成功', () => answerConfirm(page, '确认恢复数据', '确认恢复'));
      // Taken at once: the banner goes, whoever was logged in starts again at the login.
      await banner.waitFor({ state: 'hidden' });
      await storeTakenAtOnce(page, SHOP);
      assert.equal(store.sql('PRAGMA quick_check;'), 'ok');
      assert.equal(store.sql("SELECT COUNT(*) FROM customers WHERE id = 'c-after';"), '0');
      assert.deepEqual(pageErrors, []);
    });
  } finally {
    await store.stop();
  }
});

test('the automatic backup dialog saves its three settings, and cancelling returns the stored state', async () => {
  await withBackupTab({}, async (page, { store, pageErrors }) => {
    const autoCard = card(page, '自动备份');
    await autoCard.getByText('已关闭').waitFor();
    await autoCard.getByText('设置频率和保存路径').waitFor();

    // Turning the switch shows at once; cancelling returns to what is stored.
    await autoCard.click();
    const dialog = page.locator('.ant-modal').filter({ hasText: '自动备份设置' });
    await dialog.waitFor();
    await dialog.getByRole('switch', { name: '自动备份开关' }).click();
    await autoCard.getByText('已开启').waitFor();
    await autoCard.getByText('每24小时自动备份').waitFor();
    await strip(page).getByText('每24小时自动备份').waitFor();
    await button(dialog, '取消').click();
    await autoCard.getByText('已关闭').waitFor();
    await strip(page).getByText('已关闭').waitFor();

    await autoCard.press(' ');
    await dialog.waitFor();
    await dialog.getByRole('switch', { name: '自动备份开关' }).click();
    const hours = dialog.getByRole('spinbutton', { name: '备份间隔（小时）' });
    await hours.fill('');
    await hours.blur();
    assert.equal(await hours.inputValue(), '24');
    await hours.fill('12');
    const folder = tempDir('pos-e2e-backup-auto-');
    await chooser(page, null);
    await button(dialog, '选择路径').click();
    assert.equal(await dialog.getByRole('textbox', { name: '备份保存路径' }).inputValue(), '');
    await chooser(page, folder);
    await toastAfter(page, '已选择备份路径，请保存设置', () => button(dialog, '选择路径').click());
    assert.equal(await dialog.getByRole('textbox', { name: '备份保存路径' }).inputValue(), folder);
    await shot(page, 'settings-backup-dialog');
    await toastAfter(page, '自动备份设置已保存', () => button(dialog, '保存设置').click());
    await dialog.waitFor({ state: 'hidden' });
    const s = await store.call('get_settings');
    assert.equal(s.auto_backup, 'true');
    assert.equal(s.backup_path, folder);
    assert.equal(s.auto_backup_interval_hours, '12');
    await strip(page).getByText('每12小时自动备份').waitFor();
    await autoCard.getByText('已开启').waitFor();

    // A failed write stops the three and keeps the dialog open; the one before stays stored.
    store.sql("CREATE TRIGGER no_path BEFORE UPDATE ON settings WHEN NEW.key = 'backup_path' BEGIN SELECT RAISE(ABORT, '只读'); END;");
    await autoCard.click();
    await dialog.getByRole('switch', { name: '自动备份开关' }).click();
    await dialog.getByRole('textbox', { name: '备份保存路径' }).fill('');
    await toastAfter(page, '只读', () => button(dialog, '保存设置').click());
    assert.equal(await dialog.isVisible(), true);
    const after = await store.call('get_settings');
    assert.equal(after.auto_backup, 'false');
    assert.equal(after.backup_path, folder);
    assert.deepEqual(pageErrors, []);
  });
});

test('the cloud card only says it is coming; without settings.backup no backup command is offered', async () => {
  await withBackupTab({}, async (page) => {
    const cloud = card(page, '云端备份');
    assert.equal(await cloud.getAttribute('aria-disabled'), 'true');
    await cloud.click({ force: true });
    await toast(page, '云端备份功能开发中，敬请期待');
  });
  const viewer = { ...ADMIN, id: 'ua-v', accountType: 'staff', role: 'technician', permissionKeys: ['settings.access'] };
  await withBackupTab({ user: viewer }, async (page, { store }) => {
    await store.call('create_backup', { backupType: 'manual', destination: 'local' });
    await page.locator('[data-tab-key="theme"]').click();
    await page.locator('[data-tab-key="backup"]').click();
    await page.reload();
    await page.locator('[data-tab-key="backup"]').click();
    await historyRows(page).first().waitFor();
    assert.equal(await page.getByRole('group', { name: '备份操作入口' }).count(), 0);
    assert.equal(await button(page, '立即备份').count(), 0);
    assert.equal(await button(historyRows(page).first(), '恢复').count(), 0);
    assert.equal(await historyRows(page).first().getByRole('button', { name: '删除' }).count(), 0);
    // Checking a backup asks settings.backup on the bridge as well.
    assert.equal(await button(historyRows(page).first(), '验证').count(), 0);
  });
});

await runTests();
