import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';

// How a phone follows the store's phone theme: the open module configuration
// route first, the bridge command only when that route is missing.
let server: Server;
let base = '';
let modulesReply: { status: number; body: string } = { status: 200, body: '{}' };
let bridgeReply: { status: number; body: string } = { status: 200, body: '{}' };
const hits: string[] = [];

beforeAll(async () => {
  server = createServer((req, res) => {
    hits.push(`${req.method} ${req.url}`);
    req.resume();
    req.on('end', () => {
      const reply = req.url === '/api/config/modules' ? modulesReply : req.url === '/api/bridge' ? bridgeReply : { status: 404, body: '' };
      res.writeHead(reply.status, { 'Content-Type': 'application/json' });
      res.end(reply.body);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

async function freshStore() {
  vi.resetModules();
  const map = new Map<string, string>();
  vi.stubGlobal('localStorage', {
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, v),
    removeItem: (k: string) => void map.delete(k),
  });
  vi.stubGlobal('window', { location: { pathname: '/m/dashboard', origin: base } });
  const { useThemeStore } = await import('./themeStore');
  return { useThemeStore, stored: () => map.get('harlunai-theme') };
}

describe('phone theme sync', () => {
  beforeEach(() => {
    hits.length = 0;
  });

  it('reads mobile_theme from the open route and never asks the bridge', async () => {
    modulesReply = { status: 200, body: JSON.stringify({ success: true, mobile_theme: 'jade', modules: [] }) };
    const { useThemeStore, stored } = await freshStore();
    await useThemeStore.getState().syncFromServer();
    expect(useThemeStore.getState().currentThemeId).toBe('jade');
    expect(stored()).toBe('jade');
    expect(hits).toEqual(['GET /api/config/modules']);
  });

  it.each([
    ['an empty phone theme', ''],
    ['the theme already in force', 'rose-gold'],
    ['an unknown theme', 'no-such-theme'],
  ])('changes nothing for %s', async (_label, id) => {
    modulesReply = { status: 200, body: JSON.stringify({ success: true, mobile_theme: id }) };
    const { useThemeStore, stored } = await freshStore();
    await useThemeStore.getState().syncFromServer();
    expect(useThemeStore.getState().currentThemeId).toBe('rose-gold');
    expect(stored()).toBeUndefined();
  });

  it('falls back to the bridge command while the open route is missing', async () => {
    modulesReply = { status: 404, body: '' };
    bridgeReply = { status: 200, body: JSON.stringify({ success: true, data: { mobile_theme: 'ocean' } }) };
    const { useThemeStore } = await freshStore();
    await useThemeStore.getState().syncFromServer();
    expect(useThemeStore.getState().currentThemeId).toBe('ocean');
    expect(hits).toEqual(['GET /api/config/modules', 'POST /api/bridge']);
  });

  it('keeps the device choice quietly when both fail', async () => {
    modulesReply = { status: 500, body: '{"success":false,"error":"x"}' };
    bridgeReply = { status: 403, body: '{"success":false,"error":"没有权限执行该操作"}' };
    const { useThemeStore } = await freshStore();
    await expect(useThemeStore.getState().syncFromServer()).resolves.toBeUndefined();
    expect(useThemeStore.getState().currentThemeId).toBe('rose-gold');
  });
});
