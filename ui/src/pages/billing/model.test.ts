import { describe, expect, it } from 'vitest';
import { amountsOf, type CouponOption } from '@/features/order/cart';
import { categoriesOf, checkoutRequest, couponLabel, customerMatches, customerOption, openBookings, paidBooking, serviceOption, WALK_IN, type BillingLine } from './model';

const svc = (id: string, price: number, quantity = 1, technicianId: string | null = null): BillingLine => ({
  item: { id, name: id, price, type: 'service', category: '面部护理', duration: 60 },
  quantity,
  technicianId,
  technicianName: '',
});
const coupon = (over: Partial<CouponOption>): CouponOption => ({ id: 'c1', name: '券', type: 'fixed', value: 0, min_spend: 0, max_discount: null, ...over });

describe('the checkout request', () => {
  const member = customerOption({ id: 'cu1', name: '林', phone: '1', member_level: 'gold' });
  const base = { cart: [svc('s1', 100, 1, 'e1'), svc('s2', 50)], payments: [{ method: 'cash', amount: 0 }, { method: 'wechat', amount: 120 }] };

  it('names the coupon only while its discount counts, and lists keys in order', () => {
    const c = coupon({ value: 20 });
    const a = amountsOf({ ...base, percent: 10, couponId: c.id, coupons: [c], manualReduction: 0 });
    const r = checkoutRequest({ ...base, customer: member, amounts: a, couponId: c.id, createdBy: 'emp1' });
    expect(Object.keys(r)).toEqual(['customer_id', 'items', 'payments', 'discount_amount', 'coupon_id', 'notes', 'created_by']);
    expect(r).toEqual({
      customer_id: 'cu1',
      items: [
        { type: 'service', item_id: 's1', item_name: 's1', price: 100, quantity: 1, technician_id: 'e1' },
        { type: 'service', item_id: 's2', item_name: 's2', price: 50, quantity: 1 },
      ],
      payments: [{ method: 'wechat', amount: 120 }],
      discount_amount: 15,
      coupon_id: 'c1',
      notes: '',
      created_by: 'emp1',
    });
  });

  it.each([
    ['below its minimum', coupon({ value: 20, min_spend: 1000 }), [coupon({ value: 20, min_spend: 1000 })]],
    ['no longer offered (customer changed)', coupon({ value: 20 }), []],
  ])('leaves out a coupon %s', (_n, c, options) => {
    const a = amountsOf({ ...base, percent: 0, couponId: c.id, coupons: options, manualReduction: 3 });
    const r = checkoutRequest({ ...base, customer: member, amounts: a, couponId: c.id, createdBy: null });
    expect('coupon_id' in r).toBe(false);
    expect(r.discount_amount).toBe(3);
    expect(r.created_by).toBe('');
  });

  it('writes the sale as these bytes, from items loaded as the bridge lists them', () => {
    const service = serviceOption({ id: 's1', name: '补水', price: 99.5, duration: 0, category: '' });
    const cart: BillingLine[] = [
      { item: service, quantity: 2, technicianId: 'e1', technicianName: '小王' },
      { item: { id: 'g1', name: '面霜', price: 88, type: 'product', category: '其他', stock: 3 }, quantity: 1 },
    ];
    const payments = [{ method: 'cash', amount: 300 }];
    const a = amountsOf({ cart, percent: 5, couponId: null, coupons: [], manualReduction: 2.5, payments });
    expect(JSON.stringify(checkoutRequest({ customer: member, cart, payments, amounts: a, couponId: null, createdBy: 'emp1' }))).toBe(
      '{"customer_id":"cu1","items":[{"type":"service","item_id":"s1","item_name":"补水","price":99.5,"quantity":2,"technician_id":"e1"},' +
        '{"type":"product","item_id":"g1","item_name":"面霜","price":88,"quantity":1}],"payments":[{"method":"cash","amount":270.5}],' +
        '"discount_amount":16.5,"notes":"","created_by":"emp1"}',
    );
  });

  it('a walk-in sale has no customer_id', () => {
    const a = amountsOf({ ...base, percent: 0, couponId: null, coupons: [], manualReduction: 0 });
    expect('customer_id' in checkoutRequest({ ...base, customer: WALK_IN, amounts: a, couponId: null, createdBy: '' })).toBe(false);
  });
});

describe('cash, change and a changed total', () => {
  const pay = (...lines: [string, number][]) => lines.map(([method, amount]) => ({ method, amount }));
  const amounts = (due: number, payments: ReturnType<typeof pay>) =>
    amountsOf({ cart: [svc('a', due)], percent: 0, couponId: null, coupons: [], manualReduction: 0, payments });

  it.each([
    ['cash over the bill', pay(['cash', 100]), 62.5, 37.5, pay(['cash', 62.5])],
    ['card first, cash tops up', pay(['wechat', 50], ['cash', 20]), 62.5, 7.5, pay(['wechat', 50], ['cash', 12.5])],
    ['exact payment', pay(['alipay', 62.5]), 62.5, 0, pay(['alipay', 62.5])],
    ['a card surplus is no change', pay(['wechat', 70]), 62.5, 0, pay(['wechat', 70])],
  ])('%s', (_n, payments, due, change, sent) => {
    const a = amounts(due, payments);
    expect(a.change).toBe(change);
    const r = checkoutRequest({ customer: WALK_IN, cart: [svc('a', due)], payments, amounts: a, couponId: null, createdBy: '' });
    expect(r.payments).toEqual(sent);
  });

  it('names the booking only while its own customer is chosen', () => {
    const entry = { appointment: { id: 'ap1', customer_id: 'cu1' } };
    expect(paidBooking(customerOption({ id: 'cu1', name: '周慧敏' }), entry)).toBe('ap1');
    expect(paidBooking(customerOption({ id: 'cu2', name: '吴佳琪' }), entry)).toBeUndefined();
    expect(paidBooking(WALK_IN, entry)).toBeUndefined();
    expect(paidBooking(null, entry)).toBeUndefined();
  });
});

describe('bookings at the cashier', () => {
  const booking = (id: string, status: string, customer_id = 'c1', service_id: string | null = 's1') => ({ id, appointment: { id, customer_id, service_id, status } });
  const order = (customer_id: string, item_id: string, status = 'completed') => ({ order: { customer_id, status }, items: [{ item_id }] });

  it('lists confirmed, in-service and unpaid completed bookings', () => {
    const entries = [
      booking('a', 'confirmed'),
      booking('b', 'in_progress'),
      booking('c', 'completed'),
      booking('d', 'completed', 'c2'),
      booking('e', 'completed', 'c3', null),
      booking('f', 'cancelled'),
      booking('g', 'pending'),
      booking('h', 'completed', 'c4'),
    ];
    const orders = [order('c1', 's1'), order('c2', 'other'), order('c3', 'x'), order('c4', 's1', 'voided')];
    expect(openBookings(entries, orders).map((e) => e.id)).toEqual(['a', 'b', 'd', 'h']);
  });
});

describe('lists and labels', () => {
  it.each([
    [[{ category: 'B' }, { category: '' }, { category: 'A' }, { category: 'B' }], ['B', 'A']],
    [[{ category: '' }], ['其他']],
    [[], ['其他']],
  ])('categoriesOf(%j) is %j', (items, chips) => expect(categoriesOf(items, '其他')).toEqual(chips));

  it.each([
    [{ name: '', min_spend: 0 }, '优惠券'],
    [{ name: '新客', min_spend: 300 }, '新客 (满300可用)'],
  ])('couponLabel(%j) is %j', (c, label) => expect(couponLabel(coupon(c))).toBe(label));

  it('matches the name without case and the phone as typed', () => {
    const c = customerOption({ id: 'x', name: 'Lily 林', phone: '13800001111', gender: 'female' });
    expect([c.gender, c.level]).toEqual(['女', '普通会员']);
    expect(customerMatches(c, 'lily')).toBe(true);
    expect(customerMatches(c, '0000')).toBe(true);
    expect(customerMatches(c, ' lily')).toBe(false);
  });
});
