import { describe, expect, it } from 'vitest';
import dayjs from 'dayjs';
import {
  cardItemIds,
  cardItemNames,
  cardObject,
  cardTypeLabel,
  couponObject,
  couponStatus,
  couponThreshold,
  couponValueText,
  NEW_CARD_VALUES,
  newCouponValues,
  printerChoices,
  printerFormValues,
  printerNames,
  printerWrites,
} from './checkoutTabs';

describe('package cards', () => {
  it('a new card with the preset values', () => {
    expect(cardObject({ ...NEW_CARD_VALUES, name: '焕颜', price: 999 }, [])).toEqual({
      name: '焕颜',
      price: 999,
      original_price: 0,
      type: 'count',
      total_count: 10,
      duration_days: 365,
      items: '[]',
      description: '',
      is_active: true,
    });
  });

  it('items in the order chosen, an unknown service with an empty name and 0', () => {
    const card = cardObject({ name: 'x', price: 1, items: ['s2', 'gone'], original_price: null, total_count: 2.5, is_active: false }, [
      { id: 's1', name: 'A', price: 10 },
      { id: 's2', name: 'B', price: 20 },
    ]);
    expect(JSON.parse(card.items)).toEqual([
      { service_id: 's2', name: 'B', price: 20 },
      { service_id: 'gone', name: '', price: 0 },
    ]);
    expect([card.original_price, card.total_count, card.duration_days, card.is_active]).toEqual([0, 2.5, 0, false]);
  });

  it.each([
    ['[{"name":"a"},{"name":"b"},{"name":"c"},{"name":"d"},{"name":"e"}]', ['a', 'b', 'c']],
    ['not json', []],
    ['{"name":"a"}', []],
    ['[]', []],
  ])('cardItemNames(%j) is %j', (items, names) => expect(cardItemNames(items)).toEqual(names));

  it.each([
    ['[{"service_id":"s1","id":"x"},{"id":"s2"}]', ['s1', 's2']],
    ['oops', []],
  ])('cardItemIds(%j) is %j', (items, ids) => expect(cardItemIds(items)).toEqual(ids));

  it.each([
    ['count', '次卡'],
    ['time', '期限卡'],
    ['mixed', '混合卡'],
    ['', '混合卡'],
  ])('cardTypeLabel(%j) is %j', (t, l) => expect(cardTypeLabel(t)).toBe(l));
});

describe('coupons', () => {
  it.each([
    [{ type: 'percentage', value: 15 }, '减15%'],
    [{ type: 'percentage', value: 8.5 }, '减8.5%'],
    [{ type: 'fixed', value: 50 }, '¥50'],
    [{ type: 'service', value: 1 }, '免费项目'],
    [{ type: 'gift', value: 1 }, '赠品'],
  ])('couponValueText(%j) is %j', (c, t) => expect(couponValueText(c)).toBe(t));

  it.each([
    [300, '满¥300'],
    [0, '无门槛'],
  ])('couponThreshold(%j) is %j', (m, t) => expect(couponThreshold(m)).toBe(t));

  const today = '2025-03-15';
  it.each([
    [{ is_active: false, start_date: '2025-03-01', end_date: '2025-03-31' }, '停用'],
    [{ is_active: true, start_date: '2025-03-01', end_date: '2025-03-14' }, '已过期'],
    [{ is_active: true, start_date: '2025-03-16', end_date: '2025-03-31' }, '未开始'],
    [{ is_active: true, start_date: '2025-03-01', end_date: '2025-03-15' }, '进行中'],
  ])('couponStatus(%j) is %j', (c, label) => expect(couponStatus(c, today).label).toBe(label));

  it('the form gives the coupon object with its defaults', () => {
    const v = { ...newCouponValues(dayjs('2025-03-15')), name: '新客', value: 15, type: 'percentage', max_discount: 0, per_customer_limit: 0, min_spend: null };
    expect(couponObject(v)).toEqual({
      name: '新客',
      type: 'percentage',
      value: 15,
      min_spend: 0,
      max_discount: null,
      total_count: 100,
      per_customer_limit: 1,
      start_date: '2025-03-15',
      end_date: '2025-04-14',
      is_active: true,
    });
    expect(couponObject({ ...v, total_count: null }).total_count).toBe(0);
  });
});

describe('printer settings', () => {
  it('reads the settings, empty and off without them', () => {
    expect(printerFormValues(null)).toEqual({ autoPrint: false, printReceipt: false });
    expect(printerFormValues({ paper_width: '', auto_print: 'TRUE', print_receipt: 'true' })).toEqual({
      printerModel: undefined,
      paperWidth: '80mm',
      receiptHeader: '',
      receiptFooter: '',
      autoPrint: false,
      printReceipt: true,
    });
  });

  it('writes six settings', () => {
    expect(printerWrites({ printerModel: undefined, paperWidth: '58mm', autoPrint: true })).toEqual([
      { key: 'printer_model', value: '' },
      { key: 'paper_width', value: '58mm' },
      { key: 'receipt_header', value: '' },
      { key: 'receipt_footer', value: '' },
      { key: 'auto_print', value: 'true' },
      { key: 'print_receipt', value: 'false' },
    ]);
  });

  it.each([
    [[{ name: 'Office' }, { name: 'Kitchen', is_default: true }], ['Office', 'Kitchen']],
    [{ error: 'x' }, []],
    [null, []],
  ])('printerNames(%j) is %j', (reply, names) => expect(printerNames(reply)).toEqual(names));

  it('offers the model codes without printers', () => {
    expect(printerChoices([]).map((c) => c.value)).toEqual(['xp80c', 'gp58', 'xp58', 'tm88']);
    expect(printerChoices(['A'])).toEqual([{ value: 'A', label: 'A' }]);
  });
});
