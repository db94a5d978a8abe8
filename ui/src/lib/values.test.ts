import { describe, expect, it } from 'vitest';
import { num, text } from './values';

describe('answer readers', () => {
  it.each([
    ['a string', 'x', 'x', 0],
    ['a number', 3.5, '', 3.5],
    ['null', null, '', 0],
    ['NaN', Number.NaN, '', 0],
    ['infinity', Number.POSITIVE_INFINITY, '', 0],
    ['a numeric string', '12', '12', 0],
  ])('%s reads as its own kind only', (_, v, t, n) => {
    expect(text(v)).toBe(t);
    expect(num(v)).toBe(n);
  });

  it('gives the fallback for a value of another kind', () => {
    expect(text(7, '-')).toBe('-');
    expect(num('7', 60)).toBe(60);
  });
});
