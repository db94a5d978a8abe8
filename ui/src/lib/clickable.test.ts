import { describe, expect, it, vi } from 'vitest';
import type { KeyboardEvent } from 'react';
import { clickable } from './clickable';

const key = (k: string) => ({ key: k, preventDefault: vi.fn() }) as unknown as KeyboardEvent;

describe('clickable cards and rows', () => {
  it.each([
    ['Enter', 1],
    [' ', 1],
    ['a', 0],
  ])('key %j acts %i times', (k, times) => {
    const act = vi.fn();
    clickable(act).onKeyDown(key(k));
    expect(act).toHaveBeenCalledTimes(times);
  });

  it('is a button with a tab stop, none while disabled', () => {
    const act = vi.fn();
    expect(clickable(act)).toMatchObject({ role: 'button', tabIndex: 0 });
    const off = clickable(act, true);
    expect([off.tabIndex, off.onClick, off['aria-disabled']]).toEqual([-1, undefined, true]);
    off.onKeyDown(key('Enter'));
    expect(act).not.toHaveBeenCalled();
  });
});
