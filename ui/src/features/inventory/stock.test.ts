import { describe, expect, it } from 'vitest';
import {
  differingItems,
  numberOr,
  stockQuantityRefusal,
  percentText,
  phoneBarPercent,
  recordTypeView,
  shortTime,
  signedQuantity,
  stockBarColor,
  stockBarPercent,
  stockStatus,
  takingItemCount,
  toGood,
} from './stock';

describe('status and stock bar', () => {
  it.each([
    [0, 10, 'outOfStock'],
    [-2, 10, 'warning'],
    [-2, 0, 'warning'],
    [10, 10, 'warning'],
    [11, 10, 'normal'],
    [0, -1, 'outOfStock'],
  ])('stock %d with minimum %d is %s', (stock, min, want) => {
    expect(stockStatus(stock, min)).toBe(want);
  });

  it.each([
    [5, 0, 50],
    [40, 10, 100],
    [10, 10, 100 / 3],
    [0, 10, 0],
    [200, 10, 100],
  ])('desktop bar of %d (minimum %d) is %d%%', (stock, min, want) => {
    expect(stockBarPercent(stock, min)).toBeCloseTo(want);
  });

  it.each([
    [0, 10, '#FF4D4F'],
    [3, 10, '#FAAD14'],
    [11, 10, '#52C41A'],
  ])('bar colour of %d (minimum %d)', (stock, min, want) => {
    expect(stockBarColor(stock, min)).toBe(want);
  });

  it.each([
    [5, 10, 25],
    [30, 10, 100],
    [1, 0, 100],
    [0, 0, 0],
  ])('phone bar of %d (threshold %d) is %d%%', (stock, threshold, want) => {
    expect(phoneBarPercent(stock, threshold)).toBe(want);
  });
});

describe('goods from product records', () => {
  it('fills the defaults of missing fields', () => {
    expect(toGood({ id: 'p1', stock_quantity: null, low_stock_threshold: null, category: '', unit: null })).toEqual({
      id: 'p1',
      name: '',
      brand: '',
      category: 'tool',
      unit: '件',
      costPrice: 0,
      price: 0,
      stock: 0,
      minStock: 10,
      barcode: '',
      status: 'outOfStock',
    });
  });
});

describe('ledger rows', () => {
  it.each([
    ['in', '入库', 'green', '+3'],
    ['out', '出库', 'orange', '-3'],
    ['adjustment', '调整', 'blue', '-3'],
    ['return', 'return', undefined, '-3'],
  ])('type %s', (type, label, color, signed) => {
    expect(recordTypeView(type)).toEqual(color ? { label, color } : { label });
    expect(signedQuantity(type, 3)).toBe(signed);
  });

  it('short times are month, day, hours and minutes', () => {
    expect(shortTime('2026-03-10 09:30:15')).toBe('03-10 09:30');
    expect(shortTime(null)).toBe('');
  });
});

describe('stock-take sheet', () => {
  it('sends only the lines that differ, in sheet order', () => {
    const lines = [
      { id: 'a', name: 'A', unit: '件', stock: 5, counted: 5 },
      { id: 'b', name: 'B', unit: '件', stock: 5, counted: 7 },
      { id: 'c', name: 'C', unit: '件', stock: 5, counted: 0 },
    ];
    expect(differingItems(lines)).toEqual([
      { product_id: 'b', actual_quantity: 7 },
      { product_id: 'c', actual_quantity: 0 },
    ]);
    expect(differingItems(lines.slice(0, 1))).toEqual([]);
  });

  it.each([
    ['[{"product_id":"a"},{"product_id":"b"}]', 2],
    ['[]', 0],
    ['not json', '-'],
    ['{"a":1}', '-'],
  ])('item count of %s', (items, want) => {
    expect(takingItemCount(items)).toBe(want);
  });
});

describe('form values and texts', () => {
  it.each([
    [3.7, 10, 3.7],
    [undefined, 10, 10],
    [null, 10, 10],
    ['', 10, 10],
    ['0', 10, 0],
    [Number.NaN, 5, 5],
  ])('number field %s (default %d)', (value, fallback, want) => {
    expect(numberOr(value, fallback)).toBe(want);
  });

  it.each([
    [0.15, '15%'],
    [0.125, '12.5%'],
    [0, '0%'],
    [1, '100%'],
    [0.12345, '12.35%'],
  ])('rate %d shows as %s', (rate, want) => {
    expect(percentText(rate)).toBe(want);
  });
});

describe('stockQuantityRefusal', () => {
  const good = { stock: 40, unit: '瓶' };
  it.each([
    ['in', 500, null],
    ['out', 40, null],
    ['out', 41, '出库数量不能超过当前库存，仅剩 40 瓶'],
    ['out', 500, '出库数量不能超过当前库存，仅剩 40 瓶'],
    ['in', 0, '数量必须大于0'],
    ['out', -3, '数量必须大于0'],
    ['in', 2.5, '数量必须为整数'],
    ['out', null, null],
  ] as const)('%s %s', (kind, value, expected) => {
    expect(stockQuantityRefusal(kind, good, value)).toBe(expected);
  });

  it('an empty stock leaves nothing to take', () => {
    expect(stockQuantityRefusal('out', { stock: 0, unit: '件' }, 1)).toBe('出库数量不能超过当前库存，仅剩 0 件');
  });
});
