import { describe, expect, it } from 'vitest';
import {
  addToCart,
  amountsOf,
  changeQuantity,
  consumableShortages,
  followDue,
  keptPayments,
  linesWithoutTechnician,
  orderItems,
  paymentMax,
  percentDiscountOf,
  reductionInput,
  subtotalOf,
  withTechnician,
  type CartItem,
  type CartLine,
  type CouponOption,
} from './cart';

const item = (id: string, price: number, type: CartItem['type'] = 'service', stock?: number): CartItem => ({
  id,
  name: id,
  price,
  type,
  category: '护理',
  ...(stock === undefined ? {} : { stock }),
});
const svc = (id: string, price: number, quantity = 1, technicianId: string | null = null): CartLine => ({ item: item(id, price), quantity, technicianId });
const coupon = (over: Partial<CouponOption>): CouponOption => ({ id: 'c1', name: '券', type: 'fixed', value: 0, min_spend: 0, max_discount: null, ...over });

describe('the cart', () => {
  const cream = item('面霜', 88, 'product', 2);
  it.each([
    ['goods without stock', [], { ...cream, stock: 0 }, 0, '面霜 库存不足'],
    ['goods at its stock', [{ item: cream, quantity: 2 }], cream, 2, '面霜 库存仅剩 2'],
    ['goods below its stock', [{ item: cream, quantity: 1 }], cream, 2, undefined],
    ['a new service', [], item('s', 99.5), 1, undefined],
    ['a service again, without a stock', [svc('s', 99.5, 40)], item('s', 99.5), 41, undefined],
  ] as [string, CartLine[], CartItem, number, string | undefined][])('adding %s', (_what, cart, it_, quantity, warning) => {
    const r = addToCart(cart, it_);
    expect(r.warning).toBe(warning);
    expect(r.cart.find((l) => l.item.id === it_.id)?.quantity ?? 0).toBe(quantity);
  });

  it.each([
    ['plus stops at the stock', 'g', 1, [2, 1], '面霜 库存仅剩 2'],
    ['minus lowers goods', 'g', -1, [1, 1], undefined],
    ['minus to 0 removes the line', 's', -1, [2], undefined],
    ['a service has no stock', 's', 5, [2, 6], undefined],
  ] as [string, string, number, number[], string | undefined][])('%s', (_what, id, delta, quantities, warning) => {
    const cart: CartLine[] = [{ item: { ...cream, id: 'g' }, quantity: 2 }, svc('s', 5)];
    const r = changeQuantity(cart, id, delta);
    expect(r.warning).toBe(warning);
    expect(r.cart.map((l) => l.quantity)).toEqual(quantities);
  });

  it('a new service line takes the technician given, goods none, and a repeated one keeps its own', () => {
    let cart = addToCart([], item('s', 100), { id: 'e1', name: '小王' }).cart;
    cart = addToCart(cart, cream, { id: 'e1', name: '小王' }).cart;
    cart = addToCart(cart, item('t', 50)).cart;
    expect(cart.map((l) => [l.technicianId, l.technicianName])).toEqual([['e1', '小王'], [undefined, undefined], [null, '']]);
    expect(linesWithoutTechnician(cart).map((l) => l.item.id)).toEqual(['t']);
    cart = withTechnician(cart, 't', { id: 'e2', name: '小李' });
    expect(linesWithoutTechnician(cart)).toEqual([]);
    cart = addToCart(cart, item('t', 50), { id: 'e1', name: '小王' }).cart;
    expect(cart[2]).toMatchObject({ quantity: 2, technicianId: 'e2', technicianName: '小李' });
    expect(orderItems(cart).map((i) => i.technician_id)).toEqual(['e1', undefined, 'e2']);
  });
});

describe('the amounts', () => {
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

describe('payments', () => {
  const pay = (...lines: [string, number][]) => lines.map(([method, amount]) => ({ method, amount }));
  const amounts = (due: number, payments: ReturnType<typeof pay>) => amountsOf({ cart: [svc('a', due)], payments });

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


  it.each([
    ['cash over the bill', pay(['cash', 100]), 37.5, pay(['cash', 62.5])],
    ['the change out of the last cash line first', pay(['cash', 50], ['wechat', 10], ['cash', 20]), 17.5, pay(['cash', 50], ['wechat', 10], ['cash', 2.5])],
    ['change beyond a cash line empties it', pay(['cash', 10], ['cash', 5]), 8, pay(['cash', 7])],
    ['empty lines go', pay(['cash', 0], ['alipay', 62.5]), 0, pay(['alipay', 62.5])],
  ])('keptPayments: %s', (_n, payments, change, kept) => expect(keptPayments(payments, change)).toEqual(kept));

  it.each([
    [null, 0],
    ['', 0],
    ['abc', 0],
    [-3, 0],
    ['12.5', 12.5],
    [500, 100],
  ])('the reduction %j reads %d', (v, n) => expect(reductionInput(v, 100)).toBe(n));
});

describe('consumableShortages', () => {
  const mask = { consumable_name: '美白面膜（盒）', quantity: 1, consumable_stock: 0, consumable_active: true };
  it.each([
    ['out of stock', [mask], 1, ['耗材不足：美白面膜（盒） 库存 0，需要 1']],
    ['the need follows the quantity', [{ ...mask, quantity: 2, consumable_stock: 3 }], 2, ['耗材不足：美白面膜（盒） 库存 3，需要 4']],
    ['enough for the line', [{ ...mask, consumable_stock: 2 }], 2, []],
    ['a retired consumable is not deducted', [{ ...mask, consumable_active: false }], 1, []],
    ['not yet read', undefined, 1, []],
    [
      'each short consumable, in order',
      [mask, { ...mask, consumable_name: '棉片', consumable_stock: 5 }, { ...mask, consumable_name: '精油', consumable_stock: 0, quantity: 3 }],
      1,
      ['耗材不足：美白面膜（盒） 库存 0，需要 1', '耗材不足：精油 库存 0，需要 3'],
    ],
  ])('%s', (_name, uses, quantity, expected) => {
    expect(consumableShortages(uses, quantity)).toEqual(expected);
  });
});
