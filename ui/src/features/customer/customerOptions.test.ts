import { describe, expect, it } from 'vitest';
import { customerOptions } from './loaders';

describe('customerOptions', () => {
  it.each([
    [{ id: 'a', name: '林', member_level: 'gold' }, '林 - 金卡会员'],
    [{ id: 'b', name: '王', member_level: '' }, '王 - 普通会员'],
    [{ id: 'c' }, ' - 普通会员'],
  ])('labels %j', (record, label) => {
    const [o] = customerOptions([record]);
    expect(o).toEqual({ value: record.id, label, raw: record });
  });
});
