// The tablet signature road over the real LAN service (`pos-harness serve --lan`): the desktop
// cashier (Chromium with the window shim) checks out and asks for a signature, a tablet (a
// browser of its own, logged in through /api/auth/login) gets the request sheet, signs on
// /m/signature and returns to the page it showed; the desktop's order shows the same picture.
// Also what each side says when it fails: the service's refusal on the tablet, no tablet and no
// service on the desktop.
//   node tests/e2e/signature.mjs [name-filter]
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';
import {
  ADMIN,
  addCashierItem,
  allowDesktopSignatureRequest,
  answerDialog,
  button,
  chooseCashierCustomer,
  connectTablet,
  deviceLogin,
  hookScript,
  payCashierLine,
  runTests,
  shot,
  startStore,
  test,
  toast,
  toastAfter,
  withPage,
} from './lib.mjs';

const DESKTOP = { width: 1440, height: 900 };
const TABLET = { width: 820, height: 1180 };
// The tablet may take the order's payment and sign it, whatever else the store's roles hold.
const TABLET_KEYS = ['billing.view', 'billing.create', 'dashboard.view'];
// The counter's tablet signs the cashier's orders: its account reads every order.
const TABLET_SCOPES = { order_scope: 'all' };
const PNG_MAGIC = '89504e470d0a1a0a';

/** A port on loopback that nothing listens on (taken from the system, then let go). */
const closedPort = () =>
  new Promise((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

/** A store on both roads, the cashier's signature requests going to its own LAN service. */
async function withStore(fn) {
  const store = await startStore({ lan: true });
  try {
    await store.call('update_setting', { key: 'api_port', value: new URL(store.lanUrl).port });
    const cream = await store.call('create_product', { data: { name: '玫瑰面霜', category: '护肤', type: 'product', price: 88, stock_quantity: 5 } });
    const lin = await store.call('create_customer', { data: { name: '林小姐', phone: '13800001111', gender: 'female' } });
    await fn(store, { cream, lin });
  } finally {
    await store.stop();
  }
}

/** The desktop cashier's sale of one 玫瑰面霜 to 林小姐, up to its finished step; resolves to the order id. */
async function desktopSale(page, store) {
  // The window's own grant for the request to the LAN service.
  await allowDesktopSignatureRequest(page.context());
  await page.goto(`${store.url}/billing`);
  await page.locator('.billing-page').waitFor();
  await chooseCashierCustomer(page, '林小姐');
  await button(page, '下一步').click();
  await addCashierItem(page, 'goods', '玫瑰面霜');
  await button(page, '下一步').click();
  await button(page, '下一步').click();
  await payCashierLine(page, 0, null, 88);
  await button(page, '确认结账').click();
  await toast(page, '结账成功！');
  await answerDialog(page.locator('.receipt-preview-modal'), '关闭', page.locator('.receipt-preview-modal .ant-modal-footer'));
  const orders = await store.call('get_orders', { page: 1, perPage: 1 });
  return orders.data[0].order.id;
}

/** A stroke across the pad. */
async function sign(page, from = [30, 40], to = [260, 150]) {
  const pad = page.locator('.signature-pad');
  await pad.waitFor();
  const box = await pad.boundingBox();
  await page.mouse.move(box.x + from[0], box.y + from[1]);
  await page.mouse.down();
  await page.mouse.move(box.x + to[0], box.y + to[1], { steps: 12 });
  await page.mouse.up();
}

const text = async (locator) => (await locator.innerText()).replace(/\s+/g, ' ').trim();

test('the desktop asks, the tablet signs on its pad and returns, and the desktop order shows the signature', async () => {
  await withStore(async (store, { lin }) => {
    await withPage({ viewport: DESKTOP, init: [hookScript, { user: ADMIN }] }, async (desk, desktop) => {
      const orderId = await desktopSale(desk, store);
      await withPage({ viewport: TABLET }, async (tablet, { pageErrors }) => {
        const { token } = await deviceLogin(store, { username: 'pad', keys: TABLET_KEYS, dataScopes: TABLET_SCOPES, page: tablet, device: { device_name: '平板', device_type: 'tablet' } });
        // The tablet shows its profile page when the request comes: it returns there.
        await connectTablet(tablet, store, '/m/profile');

        // The desktop names the device by its kind and its account.
        await button(desk, '发送签字到平板').click();
        await toast(desk, '签字请求已发送到 平板 · pad');
        const sheet = tablet.locator('.signature-request-sheet');
        await sheet.getByText(lin.name).waitFor();
        await sheet.getByRole('button', { name: '立即签字' }).click();

        await tablet.waitForURL((u) => u.pathname === '/m/signature');
        const query = new URL(tablet.url()).searchParams;
        const orderNo = store.sql('SELECT order_no FROM orders WHERE id = ?1;', orderId);
        assert.match(orderNo, /^ORD/);
        assert.deepEqual([query.get('orderId'), query.get('customerName'), query.get('amount'), query.get('orderNo')], [orderId, '林小姐', '88', orderNo]);
        // The pad names the order by its number, as the sheet before it did, not by a piece of its id.
        const page = tablet.locator('.mobile-signature');
        assert.equal(await text(page.locator('.signature-order-no')), `订单号 ${orderNo}`);
        assert.equal(await text(page.locator('.signature-customer')), '客户 林小姐');
        assert.equal(await text(page.locator('.signature-amount')), '金额 ¥88.00');

        // An empty pad, and a pad wiped by 清除, are no signature.
        await button(tablet, '确认签字').click();
        await toast(tablet, '请先签字');
        await sign(tablet);
        await button(tablet, '清除').click();
        const blank = await tablet.locator('.signature-pad').evaluate((c) => c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v) => v !== 0));
        assert.equal(blank, false, 'the pad is wiped');
        await toastAfter(tablet, '请先签字', () => button(tablet, '确认签字').click());
        assert.equal(await store.call('get_signature_base64', { orderId }), null, 'nothing uploaded yet');

        await sign(tablet);
        await shot(tablet, 'signature-pad-tablet');
        const drawn = await tablet.locator('.signature-pad').evaluate((c) => c.toDataURL('image/png'));
        const upload = tablet.waitForResponse((r) => r.url().endsWith('/api/signatures') && r.request().method() === 'POST');
        await button(tablet, '确认签字').click();
        const sent = await upload;
        assert.equal(sent.status(), 200);
        assert.equal(sent.request().headers().authorization, `Bearer ${token}`, 'the upload carries the device token');
        const body = JSON.parse(sent.request().postData());
        assert.equal(body.order_id, orderId);
        assert.equal(body.signer_name, '林小姐');
        await toast(tablet, '签字完成');
        await tablet.waitForURL((u) => u.pathname === '/m/profile');

        // The stored file is the pad's real PNG.
        const stored = await store.call('get_signature_base64', { orderId });
        assert.equal(stored, drawn);
        assert.equal(Buffer.from(stored.slice('data:image/png;base64,'.length), 'base64').subarray(0, 8).toString('hex'), PNG_MAGIC);
        assert.deepEqual(pageErrors, []);

        // The desktop's order list marks it signed and its detail shows the same picture.
        await desk.goto(`${store.url}/analytics`);
        await desk.getByRole('button', { name: '今 日' }).click();
        const row = desk.locator('.order-list tr.ant-table-row', { hasText: '林小姐' });
        await row.filter({ hasText: '已签' }).waitFor();
        await row.click();
        const dialog = desk.locator('.order-detail');
        await dialog.getByText('已签字').waitFor();
        assert.equal(await dialog.locator('.order-detail-signature').getAttribute('src'), drawn);
        await shot(desk, 'signature-on-desktop-order');
      });
    });
  });
});

test('a refused upload says why and keeps the pad, an unreachable one is held and sent again; 跳过 returns home', async () => {
  await withStore(async (store) => {
    await withPage({ viewport: TABLET }, async (tablet, { pageErrors }) => {
      await deviceLogin(store, { username: 'pad', keys: TABLET_KEYS, dataScopes: TABLET_SCOPES, page: tablet });
      // An order the store does not have, opened without a page to return to.
      await tablet.goto(`${store.lanUrl}/m/signature?orderId=no-such-order&customerName=${encodeURIComponent('周先生')}&amount=`);
      await tablet.locator('.mobile-signature').waitFor();
      assert.equal(await text(tablet.locator('.signature-customer')), '客户 周先生');
      assert.equal(await text(tablet.locator('.signature-amount')), '金额 ¥-');
      await sign(tablet);
      const answer = tablet.waitForResponse((r) => r.url().endsWith('/api/signatures'));
      await button(tablet, '确认签字').click();
      const refused = await answer;
      assert.ok(refused.status() >= 400, `refused with ${refused.status()}`);
      const reason = (await refused.json()).error;
      assert.ok(reason, 'the service gives its reason');
      await toast(tablet, `签字提交失败: ${reason}`);
      assert.equal(await text(tablet.locator('.signature-failure')), `签字提交失败: ${reason}`);
      assert.equal(new URL(tablet.url()).pathname, '/m/signature', 'the page stays for another try');

      // The store PC out of reach: the page holds the signature and sends it again, then offers
      // 重试; leaving meanwhile is locked. Once reached, the service's answer ends it.
      await tablet.route('**/api/signatures', (route) => route.abort());
      await button(tablet, '确认签字').click();
      await tablet.locator('.lost-answer', { hasText: '网络中断，正在确认签字…' }).waitFor();
      assert.equal(await button(tablet, '跳过').isDisabled(), true);
      assert.equal(await button(tablet, '清除').isDisabled(), true);
      const retry = tablet.locator('.lost-answer-retry');
      await retry.waitFor();
      await tablet.unroute('**/api/signatures');
      await toastAfter(tablet, `签字提交失败: ${reason}`, () => retry.click());
      await tablet.locator('.lost-answer').waitFor({ state: 'detached' });
      const folder = path.join(store.home, '.harlun-pos', 'signatures');
      assert.deepEqual(existsSync(folder) ? readdirSync(folder) : [], [], 'no signature was stored');

      await button(tablet, '跳过').click();
      await tablet.waitForURL((u) => u.pathname === '/m/dashboard');
      assert.deepEqual(pageErrors, []);
    });
  });
});

test('the desktop says why a request fails: no tablet connected, the service not running', async () => {
  await withStore(async (store) => {
    await withPage({ viewport: DESKTOP, init: [hookScript, { user: ADMIN }] }, async (desk) => {
      await desktopSale(desk, store);
      await button(desk, '发送签字到平板').click();
      await toast(desk, '没有已连接的移动设备');

      const port = await closedPort();
      await store.call('update_setting', { key: 'api_port', value: String(port) });
      await toastAfter(desk, `发送签字请求失败: 局域网服务未运行或无法连接（端口 ${port}）`, () => button(desk, '发送签字到平板').click());
      await shot(desk, 'signature-request-no-service');
    });
  });
});

await runTests();
