// The cart of a sale, the same at the desktop and the phone cashier: its lines with their stock
// stop and technicians, the amounts after discounts and payments, and the lines and payments of
// the `create_order` data. Pure functions; useCart holds a cart in a page.
import { roundToCents } from '@/shell/bridge';
import type { Coupon, CreateOrderItemData, CreatePaymentData, ServiceConsumable } from '@/shell/records.gen';

export interface CartItem {
  id: string;
  name: string;
  price: number;
  type: 'service' | 'product';
  category: string;
  /** Goods only: the stock when the page loaded it. */
  stock?: number;
}

export interface CartLine<I extends CartItem = CartItem> {
  item: I;
  quantity: number;
  /** Service lines: who serves it (commission follows it); null until chosen. */
  technicianId?: string | null;
  technicianName?: string;
}

export interface Staff {
  id: string;
  name: string;
}

export type CartOutcome<I extends CartItem = CartItem> = { cart: CartLine<I>[]; warning?: string };

const sameLine = (l: CartLine, item: { id: string; type: string }) => l.item.id === item.id && l.item.type === item.type;

/**
 * One more of an item: goods never beyond the stock loaded with them, one line per item, and a
 * new service line served by `technician`; a line already there keeps its technician.
 */
export function addToCart<I extends CartItem>(cart: readonly CartLine<I>[], item: I, technician: Staff | null = null): CartOutcome<I> {
  const stock = item.stock ?? 0;
  if (item.type === 'product' && stock <= 0) return { cart: [...cart], warning: `${item.name} 库存不足` };
  const at = cart.findIndex((l) => sameLine(l, item));
  if (at >= 0) {
    if (item.type === 'product' && cart[at].quantity >= stock) return { cart: [...cart], warning: `${item.name} 库存仅剩 ${stock}` };
    return { cart: cart.map((l, i) => (i === at ? { ...l, quantity: l.quantity + 1 } : l)) };
  }
  const line: CartLine<I> =
    item.type === 'service' ? { item, quantity: 1, technicianId: technician?.id ?? null, technicianName: technician?.name ?? '' } : { item, quantity: 1 };
  return { cart: [...cart, line] };
}

/**
 * A line's quantity changed by delta; a line that reaches 0 goes. Goods are never raised above
 * their stock: the cashier hears of it when it is entered, not at checkout.
 */
export function changeQuantity<I extends CartItem>(cart: readonly CartLine<I>[], id: string, delta: number): CartOutcome<I> {
  const line = cart.find((l) => l.item.id === id);
  if (line && line.item.type === 'product' && delta > 0 && line.quantity + delta > (line.item.stock ?? 0)) {
    return { cart: [...cart], warning: `${line.item.name} 库存仅剩 ${line.item.stock ?? 0}` };
  }
  return { cart: cart.map((l) => (l.item.id === id ? { ...l, quantity: l.quantity + delta } : l)).filter((l) => l.quantity > 0) };
}

/** What one performance of a service uses of a consumable, and the consumable's stock when read. */
export type ConsumableUse = Pick<ServiceConsumable, 'consumable_name' | 'quantity' | 'consumable_stock' | 'consumable_active'>;

/**
 * The line's shortages of the consumables its service uses, "耗材不足：{name} 库存 {stock}，需要 {need}",
 * the need growing with the line's quantity. A retired consumable is none: checkout skips it.
 */
export function consumableShortages(uses: readonly ConsumableUse[] | undefined, quantity: number): string[] {
  return (uses ?? [])
    .filter((u) => u.consumable_active !== false && u.consumable_stock < u.quantity * quantity)
    .map((u) => `耗材不足：${u.consumable_name} 库存 ${u.consumable_stock}，需要 ${u.quantity * quantity}`);
}

export const removeLine = <I extends CartItem>(cart: readonly CartLine<I>[], id: string): CartLine<I>[] => cart.filter((l) => l.item.id !== id);

/** The line of the item served by `technician` (none: the line asks for one again). */
export function withTechnician<I extends CartItem>(cart: readonly CartLine<I>[], id: string, technician: Staff | null): CartLine<I>[] {
  return cart.map((l) => (l.item.id === id ? { ...l, technicianId: technician?.id ?? null, technicianName: technician?.name ?? '' } : l));
}

/** The service lines still without a technician. */
export const linesWithoutTechnician = <I extends CartItem>(cart: readonly CartLine<I>[]): CartLine<I>[] =>
  cart.filter((l) => l.item.type === 'service' && !l.technicianId);

export const pieces = (cart: readonly CartLine[]): number => cart.reduce((n, l) => n + l.quantity, 0);

export const lineTotal = (l: CartLine): number => l.item.price * l.quantity;

/** The lines' total, rounded to cents after each line as the checkout adds them. */
export function subtotalOf(cart: readonly CartLine[]): number {
  let s = 0;
  for (const l of cart) s = roundToCents(s + l.item.price * l.quantity);
  return s;
}

/** A coupon the customer may use, as far as the amounts need it. */
export type CouponOption = Pick<Coupon, 'id' | 'name' | 'type' | 'value' | 'min_spend' | 'max_discount'>;

/** A payment as the cashier enters it: the stored payment's method and amount. */
export type PaymentLine = Pick<CreatePaymentData, 'method' | 'amount'>;

/** A discount chip's amount, in whole units, a half rounding up (15 % of 99 is 15). */
export function percentDiscountOf(subtotal: number, percent: number): number {
  return Math.round(subtotal * (percent / 100));
}

/** The coupon's share as the checkout computes it; 0 below its minimum or when not offered. */
export function couponDiscountOf(subtotal: number, couponId: string | null, options: readonly CouponOption[]): number {
  if (!couponId) return 0;
  const c = options.find((o) => o.id === couponId);
  if (!c || subtotal < c.min_spend) return 0;
  let d = c.value;
  if (c.type === 'percentage') {
    d = (subtotal * c.value) / 100;
    if (c.max_discount !== null && c.max_discount > 0) d = Math.min(d, c.max_discount);
  }
  // Never more than the subtotal, as checkout caps it, also for a coupon stored before its bounds.
  return Math.max(0, Math.min(d, subtotal));
}

/** A typed reduction: empty or unreadable is 0, never below 0 nor above the subtotal. */
export function reductionInput(value: unknown, subtotal: number): number {
  const n = typeof value === 'number' ? value : Number.parseFloat(String(value ?? ''));
  if (!Number.isFinite(n) || n < 0) return 0;
  return Math.min(n, subtotal);
}

export interface Amounts {
  subtotal: number;
  percentDiscount: number;
  couponDiscount: number;
  manualReduction: number;
  wholeDiscount: number;
  due: number;
  paid: number;
  /** due − paid, in cents: above 0 is still to pay, below 0 is change. */
  difference: number;
  /** The cash tendered, and the part of it given back: the surplus over the amount due. */
  cash: number;
  change: number;
}

export interface AmountInputs {
  cart: readonly CartLine[];
  percent?: number;
  couponId?: string | null;
  coupons?: readonly CouponOption[];
  manualReduction?: number;
  payments?: readonly PaymentLine[];
}

export function amountsOf(i: AmountInputs): Amounts {
  const subtotal = subtotalOf(i.cart);
  const percentDiscount = percentDiscountOf(subtotal, i.percent ?? 0);
  const couponDiscount = couponDiscountOf(subtotal, i.couponId ?? null, i.coupons ?? []);
  const manualReduction = i.manualReduction ?? 0;
  const wholeDiscount = percentDiscount + couponDiscount + manualReduction;
  const due = Math.max(0, roundToCents(subtotal - wholeDiscount));
  const payments = i.payments ?? [];
  let paid = 0;
  for (const p of payments) paid += p.amount;
  // Compared in cents: 40.05 + 44.1 must settle 84.15 exactly.
  const difference = roundToCents(due - paid);
  let cash = 0;
  for (const p of payments) if (p.method === 'cash') cash = roundToCents(cash + p.amount);
  const change = difference < 0 ? Math.min(-difference, cash) : 0;
  return { subtotal, percentDiscount, couponDiscount, manualReduction, wholeDiscount, due, paid, difference, cash, change };
}

/**
 * The payment lines once the amount due has changed: what was entered for the old total no
 * longer holds, so one line of the first method takes the new amount due; lines not yet
 * filled in stay as they are.
 */
export function followDue(payments: readonly PaymentLine[], due: number): PaymentLine[] {
  const entered = payments.some((p) => p.amount > 0);
  if (!entered) return payments.slice();
  return [{ method: payments[0]?.method ?? 'cash', amount: due }];
}

/** A payment line's upper bound: cash may be tendered above the amount due, the rest may not. */
export function paymentMax(line: PaymentLine, amounts: Amounts): number | undefined {
  return line.method === 'cash' ? undefined : Math.max(0, amounts.difference + line.amount);
}

/** The payments the store keeps: the change goes back out of the cash, from the last cash line; empty lines go. */
export function keptPayments(payments: readonly PaymentLine[], change: number): PaymentLine[] {
  const kept = payments.map((p) => ({ method: p.method, amount: p.amount }));
  for (let i = kept.length - 1; i >= 0 && change > 0; i--) {
    if (kept[i].method !== 'cash') continue;
    const back = Math.min(change, kept[i].amount);
    kept[i].amount = roundToCents(kept[i].amount - back);
    change = roundToCents(change - back);
  }
  return kept.filter((p) => p.amount > 0);
}

/**
 * The sale's lines for `create_order`, keys in the checkout's order; a service line names its
 * technician once chosen. `withRate` also writes each line's full rate and empty note, which
 * the checkout reads as when they are left out.
 */
export function orderItems(cart: readonly CartLine[], withRate = false): CreateOrderItemData[] {
  return cart.map((l) => ({
    type: l.item.type,
    item_id: l.item.id,
    item_name: l.item.name,
    price: l.item.price,
    quantity: l.quantity,
    ...(withRate ? { discount_rate: 1, notes: '' } : {}),
    ...(l.item.type === 'service' && l.technicianId ? { technician_id: l.technicianId } : {}),
  }));
}
