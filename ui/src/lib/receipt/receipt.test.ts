import { describe, expect, it } from 'vitest';
import { buildReceiptData, money2, paymentLabel, plainNumber } from './receiptData';
import { printDocument } from './printFrame';
import { receiptMeasures } from './ReceiptView';

describe('receipt number forms', () => {
  it.each([
    [100, '100.00'],
    [99.9, '99.90'],
    [0, '0.00'],
    [169.575, '169.58'],
    [1.005, '1.00'], // 1.005 is 1.00499... in binary,
    [NaN, '0.00'],
  ])('money2(%j) is %j', (n, t) => expect(money2(n)).toBe(t));

  it.each([
    [99.9, '99.9'],
    [100, '100'],
    [0.5, '0.5'],
  ])('plainNumber(%j) is %j', (n, t) => expect(plainNumber(n)).toBe(t));

  it.each([
    ['cash', '现金'],
    ['wechat', '微信支付'],
    ['alipay', '支付宝'],
    ['card', '银行卡'],
    ['stored_value', '储值卡'],
    ['balance', 'balance'],
    ['toString', 'toString'],
  ])('paymentLabel(%j) is %j', (m, l) => expect(paymentLabel(m)).toBe(l));
});

describe('receipt measures', () => {
  it.each([
    ['58mm', 220],
    ['80mm', 300],
    ['', 300],
    ['58MM', 300],
  ])('%j gives a %j px receipt', (w, px) => expect(receiptMeasures(w).width).toBe(px));
});

describe('buildReceiptData', () => {
  const detail = {
    order: { id: 'o1', order_no: 'ORD1', created_at: '2025-03-01 10:00:00', total_amount: 199.5, discount_amount: 20, final_amount: 179.5, points_used: 0, points_earned: 179 },
    items: [{ item_name: '补水', price: 99.75, quantity: 2, discount_rate: 1, subtotal: 199.5, type: 'service', technician_name: '小李' }],
    payments: [{ method: 'cash', amount: 179.5, id: 'p1' }],
    customer_name: null,
  };

  it('takes the order, its lines and payments and the settings as they are', () => {
    const r = buildReceiptData(detail, { store_name: '悦颜', store_phone: '', receipt_footer: '谢谢', paper_width: '58mm', store_address: 7 });
    expect(r).toEqual({
      order_no: 'ORD1',
      created_at: '2025-03-01 10:00:00',
      total_amount: 199.5,
      discount_amount: 20,
      final_amount: 179.5,
      points_used: 0,
      points_earned: 179,
      items: [{ item_name: '补水', price: 99.75, quantity: 2, discount_rate: 1, subtotal: 199.5, type: 'service' }],
      payments: [{ method: 'cash', amount: 179.5 }],
      customer_name: undefined,
      store_name: '悦颜',
      store_address: undefined,
      store_phone: '',
      receipt_header: undefined,
      receipt_footer: '谢谢',
      paper_width: '58mm',
    });
  });

  it.each([
    [null, '80mm'],
    [{}, '80mm'],
    [{ paper_width: '80mm' }, '80mm'],
    [{ paper_width: ' 58mm' }, '80mm'],
    [{ paper_width: '58mm' }, '58mm'],
  ])('settings %j give paper width %j', (s, w) => expect(buildReceiptData(detail, s).paper_width).toBe(w));

  it('reads a missing order as zeros and empty texts', () => {
    const r = buildReceiptData(undefined, null);
    expect([r.order_no, r.created_at, r.total_amount, r.final_amount, r.items, r.payments]).toEqual(['', '', 0, 0, [], []]);
  });
});

describe('printDocument', () => {
  it('wraps the receipt markup in the print page', () => {
    const html = printDocument('<div class="receipt-view">x</div>');
    expect(html.startsWith('<!DOCTYPE html>')).toBe(true);
    expect(html).toContain('<title>小票</title>');
    expect(html).toContain('@page { margin: 2mm; }');
    expect(html).toContain('<body><div class="receipt-view">x</div></body>');
  });
});
