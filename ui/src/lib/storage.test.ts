import { afterEach, describe, expect, it, vi } from 'vitest';
import { readStored, removeStored, STORAGE_KEYS, writeStored } from './storage';

describe('local storage keys', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('keeps every key under its own distinct name', () => {
    const names = Object.values(STORAGE_KEYS);
    expect(new Set(names).size).toBe(names.length);
  });

  it('reads, writes and removes through the browser storage', () => {
    const map = new Map<string, string>();
    vi.stubGlobal('localStorage', {
      getItem: (k: string) => map.get(k) ?? null,
      setItem: (k: string, v: string) => void map.set(k, v),
      removeItem: (k: string) => void map.delete(k),
    });
    writeStored('autoLogin', 'true');
    expect(map.get('pc_auto_login')).toBe('true');
    expect(readStored('autoLogin')).toBe('true');
    removeStored('autoLogin');
    expect(readStored('autoLogin')).toBeNull();
  });

  it('reads nothing and keeps nothing when the browser refuses storage', () => {
    const refuse = () => {
      throw new Error('SecurityError');
    };
    vi.stubGlobal('localStorage', { getItem: refuse, setItem: refuse, removeItem: refuse });
    expect(() => writeStored('theme', 'jade')).not.toThrow();
    expect(readStored('theme')).toBeNull();
    expect(() => removeStored('theme')).not.toThrow();
  });
});
