import { describe, expect, it } from 'vitest';
import { consumableInputs, serviceData, serviceRows } from './serviceRows';

describe('service rows', () => {
  it('joins rates by service id and counts, 0 when missing', () => {
    const rows = serviceRows([{ id: 's1', name: 'A' }, { id: 's2', name: 'B' }], [{ service_id: 's2', commission_rate: 0.15 }], [2]);
    expect(rows.map((r) => [r.key, r.commission_rate, r.consumable_count])).toEqual([
      ['s1', 0, 2],
      ['s2', 0.15, 0],
    ]);
  });
});

describe('saved records', () => {
  it.each([
    [{ name: 'A', price: '198.5', duration: '60' }, '', { name: 'A', category: '默认分类', type: 'service', price: 198.5, duration: 60 }],
    [{ name: 'A', price: 10, duration: '' }, 'facial', { name: 'A', category: 'facial', type: 'service', price: 10, duration: null }],
    [{ name: 'A', price: '10', duration: null }, undefined, { name: 'A', category: '默认分类', type: 'service', price: 10, duration: null }],
  ])('%j in %s', (form, category, want) => {
    expect(serviceData(form, category)).toEqual(want);
  });

  it('drops lines without a consumable', () => {
    expect(consumableInputs([{ consumable_id: 'g1', quantity: 2 }, { quantity: 1 }, { consumable_id: 'g2', quantity: 1 }])).toEqual([
      { consumable_id: 'g1', quantity: 2 },
      { consumable_id: 'g2', quantity: 1 },
    ]);
  });
});
