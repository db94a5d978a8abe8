import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { contentMark, newRequestKey, renewRequestKey, requestKeyFor } from './requestKey';
import { memoryStorage } from '@/testing/memoryStorage';

describe('request keys', () => {
  let storage: Storage;
  beforeEach(() => {
    storage = memoryStorage();
    vi.stubGlobal('sessionStorage', storage);
  });
  afterEach(() => vi.unstubAllGlobals());

  it('keeps one key per content across retries and a reload, and a new one after a write went through', async () => {
    const cart = JSON.stringify({ items: [{ id: 's1', price: 100 }] });
    const first = requestKeyFor('checkoutRequestKey', cart);
    expect(requestKeyFor('checkoutRequestKey', cart)).toBe(first);
    // A reload: the page's module starts again, the window's session storage stays.
    vi.resetModules();
    const again = await import('./requestKey');
    expect(again.requestKeyFor('checkoutRequestKey', cart)).toBe(first);
    // Another slot or another cart is another request.
    expect(requestKeyFor('photoRequestKey', cart)).not.toBe(first);
    const other = requestKeyFor('checkoutRequestKey', JSON.stringify({ items: [] }));
    expect(other).not.toBe(first);
    renewRequestKey('checkoutRequestKey');
    expect(requestKeyFor('checkoutRequestKey', cart)).not.toBe(first);
  });

  it('keeps the key in the page when the browser keeps nothing', () => {
    vi.stubGlobal('sessionStorage', undefined);
    const k = requestKeyFor('signatureRequestKey', 'sig');
    expect(requestKeyFor('signatureRequestKey', 'sig')).toBe(k);
    renewRequestKey('signatureRequestKey');
    expect(requestKeyFor('signatureRequestKey', 'sig')).not.toBe(k);
  });

  it('writes a key the page kept for itself to the session storage once it can, so it outlives a reload', async () => {
    vi.stubGlobal('sessionStorage', undefined);
    const k = requestKeyFor('checkoutRequestKey', 'cart');
    vi.stubGlobal('sessionStorage', storage);
    expect(requestKeyFor('checkoutRequestKey', 'cart')).toBe(k);
    vi.resetModules();
    const again = await import('./requestKey');
    expect(again.requestKeyFor('checkoutRequestKey', 'cart')).toBe(k);
  });

  it('makes UUIDs without randomUUID (no secure context on the shop network)', () => {
    const real = globalThis.crypto;
    vi.stubGlobal('crypto', { getRandomValues: (b: Uint8Array) => real.getRandomValues(b) });
    const keys = new Set([newRequestKey(), newRequestKey()]);
    expect(keys.size).toBe(2);
    for (const k of keys) expect(k).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('marks content by length and hash', () => {
    expect(contentMark('abc')).toBe(contentMark('abc'));
    expect(contentMark('abc')).not.toBe(contentMark('abd'));
    expect(contentMark('')).toMatch(/^0:/);
  });
});
