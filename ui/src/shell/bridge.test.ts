import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import {
  authHeaders,
  callCommand,
  callCommandOnce,
  isLoopbackUrl,
  lanGet,
  lanPost,
  normalizeServerUrl,
  resolveServerUrl,
  roundMoney,
  toCamelKey,
  toDesktopArgs,
} from './bridge';
import { refusedWrite } from '@/lib/keyedWrite';
import { memoryStorage } from '@/testing/memoryStorage';

describe('key conversion', () => {
  it.each([
    ['customer_id', 'customerId'],
    ['per_page', 'perPage'],
    ['start_date', 'startDate'],
    ['customerId', 'customerId'],
    ['page', 'page'],
    ['item_1', 'item_1'],
    ['a_B', 'a_B'],
    ['a__b', 'a_B'],
    ['trailing_', 'trailing_'],
    ['_leading', 'Leading'],
    ['one_two_three', 'oneTwoThree'],
  ])('%s -> %s', (input, expected) => {
    expect(toCamelKey(input)).toBe(expected);
  });

  it('converts top-level keys only and keeps order and values', () => {
    const data = { customer_id: 'c1', items: [{ product_id: 'p1' }] };
    const out = toDesktopArgs({ per_page: 20, page: 1, data });
    expect(Object.keys(out!)).toEqual(['perPage', 'page', 'data']);
    expect(out!.data).toBe(data);
    expect((out!.data as typeof data).customer_id).toBe('c1');
  });

  it('lets the later of two colliding keys win', () => {
    expect(toDesktopArgs({ per_page: 1, perPage: 2 })).toEqual({ perPage: 2 });
    expect(toDesktopArgs({ perPage: 2, per_page: 1 })).toEqual({ perPage: 1 });
  });

  it('gives no object for absent arguments', () => {
    expect(toDesktopArgs(undefined)).toBeUndefined();
    expect(toDesktopArgs(null)).toBeUndefined();
  });
});

describe('server address', () => {
  it.each([
    ['  192.168.1.10:5000/  ', 'http://192.168.1.10:5000'],
    ['', ''],
    ['   ', ''],
    ['HTTPS://Store.Local:5000//', 'HTTPS://Store.Local:5000'],
    ['http://10.0.0.5:5000/pos/', 'http://10.0.0.5:5000/pos'],
    ['localhost', 'http://localhost'],
  ])('normalizeServerUrl(%j) = %j', (input, expected) => {
    expect(normalizeServerUrl(input)).toBe(expected);
  });

  it.each([
    ['http://localhost:5000', true],
    ['http://LOCALHOST:5000', true],
    ['http://127.0.0.1:5000', true],
    ['http://[::1]:5000', true],
    ['http://127.0.0.2:5000', false],
    ['http://192.168.1.10:5000', false],
    ['not a url', false],
  ])('isLoopbackUrl(%s) = %s', (input, expected) => {
    expect(isLoopbackUrl(input)).toBe(expected);
  });

  it.each([
    // phone served from the store PC: its own origin, whatever is stored
    { stored: 'http://10.0.0.5:5000', origin: 'http://192.168.1.10:5000', mobile: true, expected: 'http://192.168.1.10:5000' },
    // /m on a loopback origin: the stored address, else the origin
    { stored: 'http://10.0.0.5:5000', origin: 'http://127.0.0.1:5000', mobile: true, expected: 'http://10.0.0.5:5000' },
    { stored: null, origin: 'http://127.0.0.1:5000', mobile: true, expected: 'http://127.0.0.1:5000' },
    { stored: '   ', origin: 'http://127.0.0.1:5000', mobile: true, expected: 'http://127.0.0.1:5000' },
    { stored: 'http://10.0.0.5:5000', origin: 'http://[::1]:5000', mobile: true, expected: 'http://10.0.0.5:5000' },
    { stored: 'http://10.0.0.5:5000', origin: 'http://127.0.0.2:5000', mobile: true, expected: 'http://127.0.0.2:5000' },
    { stored: ' 192.168.1.10:5000/ ', origin: 'http://127.0.0.1:5000', mobile: true, expected: 'http://192.168.1.10:5000' },
    // outside /m: the origin
    { stored: 'http://10.0.0.5:5000', origin: 'http://127.0.0.1:5000', mobile: false, expected: 'http://127.0.0.1:5000' },
    // no origin at all
    { stored: '10.0.0.5:5000', origin: null, mobile: false, expected: 'http://10.0.0.5:5000' },
    { stored: null, origin: null, mobile: true, expected: 'http://127.0.0.1:5000' },
  ])('stored $stored, origin $origin, mobile $mobile -> $expected', ({ expected, ...opts }) => {
    expect(resolveServerUrl(opts)).toBe(expected);
  });
});

describe('roundMoney', () => {
  it.each([
    // binary doubles: 1.005 * 100 is 100.49999999999999
    [1.005, 1],
    [1.115, 1.12],
    [10, 10],
    [0.125, 0.13],
    [-0.125, -0.12],
    [-0.025, -0.02],
    [19.999, 20],
    [0, 0],
  ])('roundMoney(%s) = %s', (input, expected) => {
    expect(roundMoney(input)).toBe(expected);
  });
});

describe('LAN bridge road', () => {
  let server: Server;
  let base = '';
  const seen: { path: string; auth?: string; key?: string; body: unknown }[] = [];
  const replies: Record<string, { status: number; body: string; type?: string }> = {
    ok_array: { status: 200, body: '[1,2]' },
    no_value: { status: 200, body: '{"success":true}' },
    failed: { status: 200, body: '{"success":false,"error":"客户不存在"}' },
    both: { status: 200, body: '{"error":"partial","data":{"x":1}}' },
    expired: { status: 401, body: '{"success":false,"error":"未登录或会话已过期"}' },
    gateway: { status: 502, body: '<html>Bad Gateway</html>', type: 'text/html' },
    empty_error: { status: 500, body: '{"error":""}' },
    not_json: { status: 200, body: 'hello' },
  };

  beforeAll(async () => {
    server = createServer((req, res) => {
      let text = '';
      req.on('data', (c) => (text += c));
      req.on('end', () => {
        if (req.method === 'GET') {
          const refused = req.url === '/api/refused';
          res.writeHead(refused ? 403 : 200, { 'Content-Type': 'application/json' });
          res.end(JSON.stringify(refused ? { success: false, error: '该账号未开通移动端登录权限，请联系管理员' } : { path: req.url, auth: req.headers.authorization ?? null }));
          return;
        }
        const body = JSON.parse(text);
        const key = req.headers['idempotency-key'];
        seen.push({ path: req.url ?? '', auth: req.headers.authorization, key: typeof key === 'string' ? key : undefined, body });
        const reply = replies[body.command] ?? (req.url === '/api/signatures' && body.signer_name === 'lost' && seen.length === 1 ? replies.gateway : { status: 200, body: JSON.stringify({ echo: body }) });
        res.writeHead(reply.status, { 'Content-Type': reply.type ?? 'application/json' });
        res.end(reply.body);
      });
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });

  afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

  beforeEach(() => {
    seen.length = 0;
    const storage = memoryStorage();
    storage.setItem('mobile_server_url', `${base}/`);
    vi.stubGlobal('localStorage', storage);
  });

  it('posts the keys as written, with an empty args object when none are given', async () => {
    await callCommand('get_customers', { page: 1, per_page: 20 });
    await callCommand('check_onboarding');
    expect(seen[0].path).toBe('/api/bridge');
    expect(seen[0].body).toEqual({ command: 'get_customers', args: { page: 1, per_page: 20 } });
    expect(seen[1].body).toEqual({ command: 'check_onboarding', args: {} });
  });

  it('sends the bearer token only when one is stored', async () => {
    await callCommand('a');
    localStorage.setItem('mobile_auth_token', 'tok-1');
    await callCommand('b');
    expect(seen[0].auth).toBeUndefined();
    expect(seen[1].auth).toBe('Bearer tok-1');
    expect(authHeaders()).toEqual({ Authorization: 'Bearer tok-1' });
  });

  it.each([
    ['ok_array', [1, 2]],
    ['no_value', { success: true }],
    ['both', { error: 'partial', data: { x: 1 } }],
  ])('%s resolves with the reply whole', async (command, expected) => {
    await expect(callCommand(command)).resolves.toEqual(expected);
  });

  it.each([
    ['failed', '客户不存在'],
    ['expired', '未登录或会话已过期'],
    ['gateway', 'API error: 502'],
    ['empty_error', 'API error: 500'],
  ])('%s fails with %s', async (command, message) => {
    await expect(callCommand(command)).rejects.toThrow(message);
  });

  it('reads the plain routes with the token unless told not to, and fails with the refusal text', async () => {
    localStorage.setItem('mobile_auth_token', 'tok-2');
    await expect(lanGet('/api/auth/me')).resolves.toEqual({ path: '/api/auth/me', auth: 'Bearer tok-2' });
    await expect(lanGet('/api/config/modules', { auth: false })).resolves.toEqual({ path: '/api/config/modules', auth: null });
    await expect(lanGet('/api/refused')).rejects.toThrow('该账号未开通移动端登录权限，请联系管理员');
    await expect(lanPost('/api/bridge', { command: 'expired', args: {} })).rejects.toThrow('未登录或会话已过期');
  });

  it('checks a listed command\'s arguments and answer at compile time (tsc runs over this file)', () => {
    const typed = async () => {
      // @ts-expect-error a listed command's arguments are checked
      await callCommand('update_setting', { key: 'store_name' });
      // @ts-expect-error a command that takes nothing takes no arguments
      await callCommand('check_onboarding', { x: 1 });
      const done: boolean = await callCommand('check_onboarding');
      await callCommand('update_setting', { key: 'store_name', value: '店' });
      return done;
    };
    expect(typeof typed).toBe('function');
  });

  it('sends a write\'s request key as Idempotency-Key, and none with a plain call', async () => {
    await callCommandOnce('key-1', 'create_order', { data: { customer_id: 'c', items: [], payments: [] } });
    await callCommand('create_order', { data: { customer_id: 'c', items: [], payments: [] } });
    await lanPost('/api/photos', {}, { requestKey: 'key-2' });
    expect(seen.map((s) => s.key)).toEqual(['key-1', undefined, 'key-2']);
    expect(seen[0].body).toEqual(seen[1].body);
  });

  it('sends a signature again with its key after a lost answer, and a new one once stored', async () => {
    vi.stubGlobal('sessionStorage', memoryStorage());
    const { signatureSender } = await import('./signature/upload');
    const sender = signatureSender();
    const lost = new Promise<void>((resolve) => sender.subscribe(() => sender.state().lost && resolve()));
    const sig = { orderId: 'o1', imageData: 'data:image/png;base64,AAAA', signerName: 'lost' };
    // The gateway's 502 is no answer from the service: the same signature is held and sent again.
    const stored = sender.send(sig);
    await lost;
    expect(sender.state()).toMatchObject({ locked: true, lost: true, sending: false });
    sender.retry();
    await expect(stored).resolves.toEqual({ echo: { order_id: 'o1', image_data: sig.imageData, signer_name: 'lost' } });
    expect(sender.state().locked).toBe(false);
    await sender.send(sig);
    expect(seen.map((s) => s.path)).toEqual(['/api/signatures', '/api/signatures', '/api/signatures']);
    expect(seen[0].key).toMatch(/^[0-9a-f-]{36}$/);
    expect(seen[1].key).toBe(seen[0].key);
    expect(seen[1].body).toEqual(seen[0].body);
    expect(seen[2].key).not.toBe(seen[0].key);
  });

  it.each([
    ['failed', true],
    ['expired', false],
    ['gateway', false],
    ['empty_error', false],
    ['not_json', false],
  ])('tells a refusal from an answer not known: %s refused %s', async (command, refused) => {
    const e = await callCommand(command).catch((x: unknown) => x);
    expect(refusedWrite(e)).toBe(refused);
  });

  it('takes a service out of reach for an answer not known', async () => {
    const closed = createServer();
    await new Promise<void>((resolve) => closed.listen(0, '127.0.0.1', resolve));
    const port = (closed.address() as AddressInfo).port;
    await new Promise<void>((resolve) => closed.close(() => resolve()));
    localStorage.setItem('mobile_server_url', `http://127.0.0.1:${port}/`);
    const e = await callCommand('create_order', { data: { customer_id: 'c', items: [], payments: [] } }).catch((x: unknown) => x);
    expect(e).toBeInstanceOf(TypeError);
    expect(refusedWrite(e)).toBe(false);
  });

  it('fails with the parser error for a 2xx body that is not JSON', async () => {
    await expect(callCommand('not_json')).rejects.toBeInstanceOf(SyntaxError);
  });
});

describe('desktop host road', () => {
  it('hands camelCase top-level keys to the host and passes its rejection text through', async () => {
    vi.resetModules();
    const calls: [string, object][] = [];
    const host = {
      invoke: (cmd: string, args: object) => {
        calls.push([cmd, args]);
        return cmd === 'bad' ? Promise.reject('Unknown command: bad') : Promise.resolve(null);
      },
      registerCallback: () => 1,
    };
    vi.stubGlobal('window', { __HARLUN_HOST__: host, location: { pathname: '/customer', origin: 'http://localhost' } });
    const bridge = await import('./bridge');
    expect(bridge.isDesktopHost).toBe(true);
    await expect(bridge.callCommand('create_order', { appointment_id: 'a1', data: { customer_id: 'c', items: [], payments: [] } })).resolves.toBeNull();
    await bridge.callCommand('check_onboarding');
    await expect(bridge.callCommand('bad')).rejects.toBe('Unknown command: bad');
    expect(calls[0]).toEqual(['create_order', { appointmentId: 'a1', data: { customer_id: 'c', items: [], payments: [] } }]);
    expect(calls[1]).toEqual(['check_onboarding', {}]);
    vi.unstubAllGlobals();
  });
});
