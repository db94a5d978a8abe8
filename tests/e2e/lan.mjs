// The LAN test road: a phone page served by the real LAN service (`pos-harness serve --lan`),
// logged in as a device, reaches the store through POST /api/bridge with its own token.
//   node tests/e2e/lan.mjs [name-filter]
import assert from 'node:assert/strict';
import { bridgeCall, deviceLogin, runTests, startStore, test, withPage } from './lib.mjs';

test('a phone page reaches the bridge with its device token', async (store) => {
  await store.call('create_customer', { data: { name: '林小姐', phone: '13812345678' } });
  await withPage({ viewport: { width: 390, height: 844 } }, async (page) => {
    const { token } = await deviceLogin(store, { username: 'front', roleId: 'role-technician', page });
    await page.goto(`${store.lanUrl}/`);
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

runTests({ setup: () => startStore({ shim: false, lan: true }) });
