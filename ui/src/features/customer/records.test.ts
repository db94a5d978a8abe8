import { describe, expect, it } from 'vitest';
import { customerOf, customersOf, genderLabel } from './records';

describe('the customer reader', () => {
  it.each([
    ['female', '女', '女'],
    ['male', '男', '男'],
    ['other', 'other', '女'],
    ['', '女', '女'],
    [null, '女', '女'],
  ])('gender %j is %j in the list and %j on the detail views', (g, list, detail) => {
    expect([genderLabel(g), genderLabel(g, '女')]).toEqual([list, detail]);
  });

  it('reads a lookup only when it is the customer asked for, bare or enveloped', () => {
    const c = { id: 'c1', name: '林' };
    expect([customerOf(c, 'c1'), customerOf({ success: true, data: c }, 'c1'), customerOf(c, 'c2'), customerOf(null, 'c1')]).toEqual([c, c, undefined, undefined]);
    expect([customersOf({ success: true, data: [c] }), customersOf('x')]).toEqual([[c], []]);
  });
});
