import { describe, expect, it } from 'vitest';
import { addToCart, subtotalOf, withTechnician } from '@/features/order/cart';
import { defaultTechnician, groupByCategory, heldSale, orderData, payableOf, phoneItem, phoneReceipt, searchCustomers, wholeYuan, type PhoneItem, type PhoneLine } from './model';

const svc = (id: string, price: number, category = '护理'): PhoneItem => ({ id, name: `服务${id}`, price, type: 'service', category });
const good = (id: string, price: number, stock: number): PhoneItem => ({ id, name: `产品${id}`, price, type: 'product', category: '默认', stock });

describe('the technician of a service line', () => {
  const techs = [{ id: 'e1' }, { id: 'e2' }];
  it.each([
    ['an own employee who is a bookable technician', 'e2', 'e2'],
    ['an own employee who is not offered (receptionist, departed)', 'e9', null],
    ['an account without an employee', null, null],
  ] as [string, string | null, string | null][])('%s', (_what, own, expected) => expect(defaultTechnician(techs, own)?.id ?? null).toBe(expected));

  it('the sale sends each service line its own technician, goods none', () => {
    const e1 = { id: 'e1', name: '小王' };
    let cart = addToCart([], svc('s', 100), e1).cart;
    cart = addToCart(cart, good('g', 30, 5), e1).cart;
    cart = addToCart(cart, svc('t', 50), null).cart;
    cart = withTechnician(cart, 't', { id: 'e2', name: '小李' });
    const items = orderData(cart, { kind: 'walk_in' }, 0, 'cash').items as Record<string, unknown>[];
    expect(items.map((i) => i.technician_id)).toEqual(['e1', undefined, 'e2']);
  });
});

describe('the amounts', () => {
  it.each([
    [[[99.5, 1]], 0, 99.5, 99.5, '¥100'],
    [[[0.1, 1], [0.2, 1]], 0, 0.3, 0.3, '¥0'],
    [[[30, 2], [100, 1]], 200, 160, 0, '¥160'],
    [[[33.33, 3]], 9.99, 99.99, 90, '¥100'],
  ] as [[number, number][], number, number, number, string][])('lines %j less %d', (lines, discount, subtotal, payable, shown) => {
    const cart = lines.map(([price, quantity], i) => ({ item: svc(String(i), price), quantity }));
    expect(subtotalOf(cart)).toBe(subtotal);
    expect(payableOf(cart, discount)).toBe(payable);
    expect(wholeYuan(subtotal)).toBe(shown);
  });
});

describe('the checkout request', () => {
  const cart: PhoneLine[] = [{ item: svc('s', 99.5), quantity: 1 }, { item: good('g', 30, 5), quantity: 2 }];
  it('a walk-in sale without discount', () => {
    expect(orderData(cart, { kind: 'walk_in' }, 0, 'card')).toEqual({
      customer_id: null,
      items: [
        { type: 'service', item_id: 's', item_name: '服务s', price: 99.5, quantity: 1, discount_rate: 1, notes: '' },
        { type: 'product', item_id: 'g', item_name: '产品g', price: 30, quantity: 2, discount_rate: 1, notes: '' },
      ],
      payments: [{ method: 'card', amount: 159.5 }],
      notes: '',
    });
  });
  it('writes the sale as these bytes, a technician on its service line', () => {
    const lines: PhoneLine[] = [{ item: svc('s', 99.5), quantity: 2, technicianId: 'e1', technicianName: '小王' }, { item: good('g', 30, 5), quantity: 1 }];
    const member = { kind: 'customer' as const, customer: { id: 'c1', name: '林', phone: '', gender: '', birthday: '' } };
    expect(JSON.stringify(orderData(lines, member, 12.5, 'wechat'))).toBe(
      '{"customer_id":"c1","items":[{"type":"service","item_id":"s","item_name":"服务s","price":99.5,"quantity":2,"discount_rate":1,"notes":"","technician_id":"e1"},' +
        '{"type":"product","item_id":"g","item_name":"产品g","price":30,"quantity":1,"discount_rate":1,"notes":""}],' +
        '"payments":[{"method":"wechat","amount":216.5}],"discount_amount":12.5,"notes":""}',
    );
  });
  it('a member sale with a discount beyond the subtotal pays 0', () => {
    const d = orderData(cart, { kind: 'customer', customer: { id: 'c1', name: '林', phone: '', gender: '', birthday: '' } }, 500, 'cash');
    expect(d.customer_id).toBe('c1');
    expect(d.discount_amount).toBe(500);
    expect(d.payments).toEqual([{ method: 'cash', amount: 0 }]);
  });
});

describe('the receipt', () => {
  const cart: PhoneLine[] = [{ item: svc('s', 100), quantity: 1 }];
  const sale = { cart, discount: 10, method: 'wechat', customerName: null };
  it('the page stands in for what the answer lacks', () => {
    const r = phoneReceipt({}, null, sale);
    expect(r).toMatchObject({ total_amount: 100, discount_amount: 10, final_amount: 90, paper_width: '58mm', customer_name: undefined });
    expect(r.items).toEqual([{ item_name: '服务s', price: 100, quantity: 1, discount_rate: 1, subtotal: 100, type: 'service' }]);
    expect(r.payments).toEqual([{ method: 'wechat', amount: 90 }]);
  });
  it('the answer wins where it has values', () => {
    const detail = {
      order: { order_no: 'N1', created_at: '2026-03-01 10:00:00', total_amount: 100, discount_amount: 10, final_amount: 90, points_earned: 9 },
      items: [{ item_name: '护理', price: 100, quantity: 1, discount_rate: 0, type: 'service' }],
      payments: [{ method: 'wechat', amount: 90 }],
    };
    const r = phoneReceipt(detail, { store_name: '店', paper_width: '80mm' }, { ...sale, customerName: '林' });
    expect(r).toMatchObject({ order_no: 'N1', points_earned: 9, store_name: '店', paper_width: '58mm', customer_name: '林' });
    expect(r.items[0]).toMatchObject({ discount_rate: 1, subtotal: 100 });
  });
});

describe('lists', () => {
  it('items default their category and stock; groups keep first-seen order', () => {
    expect(phoneItem({ id: 'p', name: 'n', price: 5 }, 'product')).toEqual({ id: 'p', name: 'n', price: 5, type: 'product', category: '默认', stock: 0 });
    expect(groupByCategory([svc('a', 1, 'B'), svc('b', 1, 'A'), svc('c', 1, 'B')]).map((g) => [g.category, g.items.length])).toEqual([
      ['B', 2],
      ['A', 1],
    ]);
  });
  it('the picker searches names and phones', () => {
    const cs = [
      { id: '1', name: '林小姐', phone: '13812345678', gender: '', birthday: '' },
      { id: '2', name: '陈女士', phone: '', gender: '', birthday: '' },
    ];
    expect(searchCustomers(cs, '5678').map((c) => c.id)).toEqual(['1']);
    expect(searchCustomers(cs, '陈').map((c) => c.id)).toEqual(['2']);
    expect(searchCustomers(cs, ' ').length).toBe(2);
  });
});

describe('a held checkout read back', () => {
  it('shows the payment the request sent, and the kept sale for the receipt', () => {
    const cart = addToCart([], svc('s', 168)).cart;
    const choice = { kind: 'customer', customer: { id: 'c1', name: '林小姐', phone: '', gender: '', birthday: '' } } as const;
    const sent = orderData(cart, choice, 0, 'wechat');
    expect(heldSale(JSON.parse(JSON.stringify(sent)), JSON.parse(JSON.stringify({ lines: cart, choice, discount: 0, method: 'cash', customerName: '林小姐' })))).toEqual({
      lines: cart,
      choice,
      discount: 0,
      method: 'wechat',
      customerName: '林小姐',
      payable: 168,
    });
  });

  it.each([
    ['nothing kept', null, null],
    ['a note of another shape', { payments: 'x' }, { lines: 'x', choice: { kind: 'customer' }, discount: 'nine' }],
  ])('%s shows as nothing', (_what, sent, note) => {
    expect(heldSale(sent, note)).toEqual({ lines: [], choice: { kind: 'none' }, discount: 0, method: '', customerName: null, payable: 0 });
  });
});
