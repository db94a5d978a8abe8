import { describe, expect, it } from 'vitest';
import {
  addGoods,
  addService,
  amountsOf,
  categoriesOf,
  changeQuantity,
  checkoutRequest,
  couponLabel,
  customerMatches,
  customerOption,
  followDue,
  openBookings,
  paidBooking,
  paymentMax,
  percentDiscountOf,
  subtotalOf,
  WALK_IN,
  type CartLine,
  type CouponOption,
  type GoodsOption,
} from './model';

const svc = (id: string, price: number, quantity = 1, technicianId = ''): CartLine => ({
  service: { id, name: id, category: '面部护理', duration: 60, price },
  quantity,
  itemType: 'service',
  technicianId,
  technicianName: '',
});
const coupon = (over: Partial<CouponOption>): CouponOption => ({ id: 'c1', name: '券', type: 'fixed', value: 0, min_spend: 0, max_discount: null, ...over });

describe('the page amounts', () => {
  // [case, subtotal lines, percent, coupon, manual, payments, expected {subtotal, percent, coupon, due, difference}]
  const cases: [string, CartLine[], number, CouponOption | null, number, number[], [number, number, number, number, number]][] = [
    ['15% coupon on 99', [svc('a', 99)], 0, coupon({ type: 'percentage', value: 15 }), 0, [84.15], [99, 0, 14.85, 84.15, 0]],
    ['15% chip on 99', [svc('a', 99)], 15, null, 0, [], [99, 15, 0, 84, 84]],
    ['5% chip on 10', [svc('a', 10)], 5, null, 0, [], [10, 1, 0, 9, 9]],
    ['a 120% coupon takes no more than the subtotal', [svc('a', 426)], 0, coupon({ type: 'percentage', value: 120 }), 0, [], [426, 0, 426, 0, 0]],
    ['capped 15% coupon on 500', [svc('a', 250, 2)], 0, coupon({ type: 'percentage', value: 15, max_discount: 20 }), 0, [], [500, 0, 20, 480, 480]],
    ['uncapped 15% coupon on 199.5', [svc('a', 199.5)], 0, coupon({ type: 'percentage', value: 15, max_discount: 0 }), 0, [], [199.5, 0, 29.925, 169.58, 169.58]],
    ['fixed 50 on 30', [svc('a', 30)], 0, coupon({ value: 50 }), 0, [], [30, 0, 30, 0, 0]],
    ['below the minimum spend', [svc('a', 299)], 0, coupon({ value: 50, min_spend: 300 }), 0, [], [299, 0, 0, 299, 299]],
    ['gift coupon like a fixed one', [svc('a', 80)], 0, coupon({ type: 'gift', value: 20 }), 0, [], [80, 0, 20, 60, 60]],
    ['chip, coupon and manual together', [svc('a', 100), svc('b', 100)], 10, coupon({ value: 30 }), 5, [100, 45], [200, 20, 30, 145, 0]],
    ['a discount beyond the total', [svc('a', 10)], 50, null, 10, [], [10, 5, 0, 0, 0]],
    ['change after a larger discount', [svc('a', 100)], 20, null, 0, [100], [100, 20, 0, 80, -20]],
    ['two payments summing in cents', [svc('a', 84.15)], 0, null, 0, [40.05, 44.1], [84.15, 0, 0, 84.15, 0]],
    ['lines rounded to cents as they add', [svc('a', 0.1, 3), svc('b', 0.2)], 0, null, 0, [], [0.5, 0, 0, 0.5, 0.5]],
  ];
  it.each(cases)('%s', (_name, cart, percent, c, manual, paid, [subtotal, pct, cpn, due, difference]) => {
    const a = amountsOf({ cart, percent, couponId: c ? c.id : null, coupons: c ? [c] : [], manualReduction: manual, payments: paid.map((amount) => ({ method: 'cash', amount })) });
    expect(a.subtotal).toBe(subtotal);
    expect(a.percentDiscount).toBe(pct);
    expect(a.couponDiscount).toBeCloseTo(cpn, 10);
    expect(a.due).toBe(due);
    expect(a.difference).toBe(difference);
  });

  it('a chosen coupon that is not among the options counts nothing', () => {
    const a = amountsOf({ cart: [svc('a', 100)], percent: 0, couponId: 'gone', coupons: [coupon({ value: 10 })], manualReduction: 0, payments: [] });
    expect(a.couponDiscount).toBe(0);
    expect(a.due).toBe(100);
  });

  it.each([
    [99, 15, 15],
    [10, 5, 1],
    [30, 5, 2], // 1.5 rounds up
    [0, 50, 0],
  ])('percentDiscountOf(%j, %j%%) is %j', (s, p, d) => expect(percentDiscountOf(s, p)).toBe(d));

  it('subtotalOf an empty cart is 0', () => expect(subtotalOf([])).toBe(0));
});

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

  it('bounds only the non-cash lines by what is left to pay', () => {
    const a = amounts(100, pay(['cash', 30], ['wechat', 20]));
    expect(paymentMax({ method: 'cash', amount: 30 }, a)).toBeUndefined();
    expect(paymentMax({ method: 'wechat', amount: 20 }, a)).toBe(70);
  });

  it.each([
    ['nothing entered stays empty', pay(['cash', 0]), 626, pay(['cash', 0])],
    ['one line follows the new total', pay(['cash', 18056]), 626, pay(['cash', 626])],
    ['a split is taken up by the first method', pay(['wechat', 500], ['cash', 17556]), 626, pay(['wechat', 626])],
  ])('followDue: %s', (_n, payments, due, expected) => expect(followDue(payments, due)).toEqual(expected));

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

describe('the cart', () => {
  const g: GoodsOption = { id: 'g1', name: '面霜', category: '其他', price: 88, stock: 2 };

  it('adds goods up to the loaded stock', () => {
    let r = addGoods([], g);
    expect(r.success).toBe('已添加 面霜');
    r = addGoods(r.cart, g);
    expect(r.cart[0].quantity).toBe(2);
    r = addGoods(r.cart, g);
    expect(r.warning).toBe('面霜 库存仅剩 2');
    expect(r.cart[0].quantity).toBe(2);
    expect(addGoods([], { ...g, stock: 0 })).toEqual({ cart: [], warning: '面霜 库存不足' });
    // The plus button stops at the stock too, with the same warning.
    expect(changeQuantity(r.cart, 'g1', 1)).toEqual({ cart: r.cart, warning: '面霜 库存仅剩 2' });
    expect(changeQuantity(r.cart, 'g1', -1).cart[0].quantity).toBe(1);
    expect(changeQuantity(r.cart, 'g1', -2).cart).toEqual([]);
    // A service line has no stock.
    expect(changeQuantity([svc('s1', 10, 40)], 's1', 1).cart[0].quantity).toBe(41);
  });

  it('a repeated service keeps its technician; a new one takes the appointment\'s', () => {
    const s = { id: 's1', name: '补水', category: '面部护理', duration: 60, price: 100 };
    let r = addService([], s, { id: 'e9', name: '小王' });
    expect([r.cart[0].technicianId, r.cart[0].technicianName]).toEqual(['e9', '小王']);
    r = addService(r.cart, s, null);
    expect([r.cart[0].quantity, r.cart[0].technicianId]).toEqual([2, 'e9']);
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
