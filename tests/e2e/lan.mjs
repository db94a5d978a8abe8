// The LAN test road: a phone page served by the real LAN service (`pos-harness serve --lan`),
// logged in as a device, reaches the store through POST /api/bridge with its own token; the web
// files come compressed, the phone home's first load stays small, and the phone home and
// checkout pass axe-core.
//   node tests/e2e/lan.mjs [name-filter]
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { brotliDecompressSync } from 'node:zlib';
import { axeViolations, bridgeCall, deviceLogin, runTests, shot, startStore, test, webDir, withPage } from './lib.mjs';

const PHONE = { width: 390, height: 844 };

test('a phone page reaches the bridge with its device token', async (store) => {
  await store.call('create_customer', { data: { name: '林小姐', phone: '13812345678' } });
  await withPage({ viewport: { width: 390, height: 844 } }, async (page) => {
    const { token } = await deviceLogin(store, { username: 'front', roleId: 'role-technician', page });
    // The shell's start decides about the session it finds: the device keeps its own.
    const started = page.waitForResponse((r) => r.url().endsWith('/api/bridge') && /"pc_(get_current_user|logout)"/.test(r.request().postData() ?? ''));
    await page.goto(`${store.lanUrl}/`);
    await started;
    assert.equal(await page.evaluate(() => localStorage.getItem('mobile_auth_token')), token);
    const answer = await page.evaluate(async () => {
      const r = await fetch('/api/bridge', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${localStorage.getItem('mobile_auth_token')}` },
        body: JSON.stringify({ command: 'get_customer_tags', args: {} }),
      });
      return { status: r.status, body: await r.json() };
    });
    assert.equal(answer.status, 200);
    assert.ok(Array.isArray(answer.body));
  });
  // An account without customer.view_sensitive sees phones masked.
  const { token } = await deviceLogin(store, { username: 'boss', keys: ['customer.view'], dataScopes: { customer_scope: 'all' } });
  const page = await bridgeCall(store, token, 'get_customers', {});
  assert.equal(page.status, 200);
  assert.equal(page.body.total, 1);
  assert.equal(page.body.data[0].phone, '138*****678');
});

test('the web files come brotli-compressed to a client that takes br, gzip to one that does not', async (store) => {
  const script = readdirSync(path.join(webDir, 'assets')).find((f) => f.endsWith('.js'));
  const plain = readFileSync(path.join(webDir, 'assets', script));
  for (const target of ['/m/dashboard', `/assets/${script}`]) {
    const br = await fetch(`${store.lanUrl}${target}`, { headers: { 'Accept-Encoding': 'br' } });
    assert.equal(br.status, 200, target);
    assert.equal(br.headers.get('content-encoding'), 'br', target);
    assert.equal(br.headers.get('vary'), 'accept-encoding', target);
    // fetch decodes the body itself: the bytes are the file's
    const body = Buffer.from(await br.arrayBuffer());
    if (target !== '/m/dashboard') assert.ok(body.equals(plain), target);
    const gz = await fetch(`${store.lanUrl}${target}`, { headers: { 'Accept-Encoding': 'gzip, deflate' } });
    assert.equal(gz.headers.get('content-encoding'), 'gzip', target);
  }
  // The coded length on the wire, read without a decoding client.
  const raw = await new Promise((resolve, reject) => {
    import('node:http').then(({ get }) =>
      get(`${store.lanUrl}/assets/${script}`, { headers: { 'Accept-Encoding': 'br' } }, (res) => {
        const parts = [];
        res.on('data', (d) => parts.push(d));
        res.on('end', () => resolve(Buffer.concat(parts)));
      }).on('error', reject),
    );
  });
  assert.ok(brotliDecompressSync(raw).equals(plain));
  if (plain.length > 10000) assert.ok(raw.length < plain.length / 2, `${raw.length} of ${plain.length} bytes`);
});

/**
 * The bytes a fresh phone browser receives for the page at `target` until its network is idle,
 * and the scripts and styles among them that came uncompressed.
 */
async function firstLoadBytes(page, url, ready) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  let bytes = 0;
  const files = [];
  const plain = [];
  cdp.on('Network.responseReceived', (e) => {
    const headers = Object.fromEntries(Object.entries(e.response.headers).map(([k, v]) => [k.toLowerCase(), v]));
    if (/\.(js|css)$/.test(new URL(e.response.url).pathname) && !['br', 'gzip'].includes(headers['content-encoding'])) plain.push(e.response.url);
  });
  cdp.on('Network.loadingFinished', (e) => {
    bytes += e.encodedDataLength;
    files.push(e.encodedDataLength);
  });
  await page.goto(url);
  await ready();
  await page.waitForLoadState('networkidle');
  return { bytes, files: files.length, plain };
}

// Every script and style of the phone home's first load comes compressed, and the whole load
// (gzip, as Chromium asks for no brotli over plain HTTP) stays within 400 KB: the desktop's
// pages, its login page among them, are not part of it.
test('the first load of the phone home over the LAN comes compressed and within 400 KB', async (store) => {
  await withPage({ viewport: PHONE }, async (page, { pageErrors }) => {
    await deviceLogin(store, { username: 'desk', roleId: 'role-receptionist', page });
    const { bytes, files, plain } = await firstLoadBytes(page, `${store.lanUrl}/m/dashboard`, () => page.locator('.mobile-dashboard .home-shortcut').first().waitFor());
    console.log(`     phone home first load: ${Math.round(bytes / 1024)} KB in ${files} responses (at most 400 KB)`);
    assert.deepEqual(plain, []);
    assert.ok(bytes <= 400 * 1024, `${Math.round(bytes / 1024)} KB`);
    assert.deepEqual(pageErrors, []);
  });
});

test('the phone home and the phone checkout have a main landmark, a heading and no serious axe violation', async (store) => {
  await store.call('create_product', { data: { name: '补水护理', category: '面部护理', type: 'service', price: 100, duration: 60 } });
  await withPage({ viewport: PHONE }, async (page) => {
    await deviceLogin(store, { username: 'cashier', roleId: 'role-receptionist', page });
    await page.goto(`${store.lanUrl}/m/dashboard`);
    await page.locator('.mobile-dashboard .home-shortcut').first().waitFor();
    assert.equal(await page.getByRole('main').count(), 1);
    assert.equal(await page.getByRole('heading', { level: 1, name: '首页' }).count(), 1);
    assert.deepEqual(await axeViolations(page), []);
    await shot(page, 'lan-phone-home');

    await page.goto(`${store.lanUrl}/m/billing`);
    await page.locator('.item-group-header').first().click();
    await page.locator('.item-tile').first().click();
    assert.equal(await page.getByRole('heading', { level: 1, name: '收银开单' }).count(), 1);
    assert.deepEqual(await axeViolations(page), []);
    await page.getByRole('button', { name: '下一步' }).click();
    await page.locator('.confirm-line').first().waitFor();
    assert.deepEqual(await axeViolations(page), []);
    await shot(page, 'lan-phone-checkout');
  });
});

runTests({ setup: () => startStore({ shim: false, lan: true }) });
