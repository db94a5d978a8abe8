import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';

// The phone tree restores its account from the stored device token.
let server: Server;
let base = '';
const sessions: Record<string, { status: number; body: string }> = {
  'Bearer good': {
    status: 200,
    body: JSON.stringify({
      success: true,
      token: 'good',
      user: { id: 'ua-2', username: 'li', name: '阿李', account_type: 'staff', role_name: '前台接待', permissions: ['billing.view'], data_scopes: {} },
    }),
  },
  'Bearer expired': { status: 401, body: JSON.stringify({ success: false, error: '未登录或会话已过期' }) },
  'Bearer odd': { status: 200, body: JSON.stringify({ success: false, user: { id: 'x', username: 'x' } }) },
  'Bearer html': { status: 200, body: '<!doctype html><html></html>' },
};

beforeAll(async () => {
  server = createServer((req, res) => {
    const reply = (req.url === '/api/auth/me' && sessions[req.headers.authorization ?? '']) || { status: 401, body: '{"success":false,"error":"缺少认证信息"}' };
    res.writeHead(reply.status, { 'Content-Type': 'application/json' });
    res.end(reply.body);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

async function restoreWith(token: string | null) {
  vi.resetModules();
  const map = new Map<string, string>(token ? [['mobile_auth_token', token]] : []);
  vi.stubGlobal('localStorage', { getItem: (k: string) => map.get(k) ?? null, setItem: () => undefined, removeItem: (k: string) => void map.delete(k) });
  vi.stubGlobal('window', { location: { pathname: '/m/dashboard', origin: base } });
  const { restoreMobileUser } = await import('./mobileSession');
  const { useAppStore } = await import('./appStore');
  await restoreMobileUser();
  return { user: useAppStore.getState().currentUser, tokenKept: map.has('mobile_auth_token') };
}

describe('phone session restore', () => {
  it('fills the account from GET /api/auth/me, plain name before the user name', async () => {
    const { user } = await restoreWith('good');
    expect(user).toMatchObject({ id: 'ua-2', name: '阿李', role: 'receptionist', permissionKeys: ['billing.view'] });
  });

  it.each([null, 'expired', 'odd', 'html'])('token %j leaves nobody logged in and keeps the token', async (token) => {
    const { user, tokenKept } = await restoreWith(token);
    expect(user).toBeNull();
    expect(tokenKept).toBe(token !== null);
  });
});
