// The desktop cashier page's records and its arithmetic. The amounts follow the checkout's own
// rules, so that the amount due shown is the amount the checkout will require.
import { roundToCents } from '@/shell/bridge';
import { memberLevelLabel } from '@/lib/labels';
import { num, text } from '@/lib/values';

export interface CustomerOption {
  /** "" for a walk-in guest (and an appointment guest without a customer record). */
  id: string;
  name: string;
  phone: string;
  gender: string;
  level: string;
  levelColor: string;
  birthday: string;
}

export interface ItemRef {
  id: string;
  name: string;
  category: string;
  duration: number;
  price: number;
}

export type ServiceOption = ItemRef;

export interface GoodsOption {
  id: string;
  name: string;
  category: string;
  price: number;
  stock: number;
}

export interface CartLine {
  service: ItemRef;
  quantity: number;
  itemType: 'service' | 'product';
  technicianId?: string;
  technicianName?: string;
  product?: GoodsOption;
}

export interface CouponOption {
  id: string;
  name: string;
  type: string;
  value: number;
  min_spend: number;
  max_discount: number | null;
}

export interface PaymentLine {
  method: string;
  amount: number;
}

export interface Technician {
  id: string;
  name: string;
  role: string;
}

export const WALK_IN: CustomerOption = { id: '', name: '未登记客户', phone: '', gender: '', level: '散客', levelColor: '#999', birthday: '' };

export const DISCOUNT_PERCENTS = [0, 5, 10, 15, 20, 25, 30, 50] as const;

export const PAYMENT_METHODS = [
  { value: 'cash', label: '现金' },
  { value: 'wechat', label: '微信支付' },
  { value: 'alipay', label: '支付宝' },
] as const;


export function genderLabel(g: unknown): string {
  const s = text(g);
  if (s === 'female') return '女';
  if (s === 'male') return '男';
  return s;
}

export function customerOption(c: Record<string, unknown>): CustomerOption {
  return {
    id: text(c.id),
    name: text(c.name),
    phone: text(c.phone),
    gender: genderLabel(c.gender),
    level: memberLevelLabel(text(c.member_level)),
    levelColor: '#B76E79',
    birthday: text(c.birthday),
  };
}

export function serviceOption(p: Record<string, unknown>): ServiceOption {
  const duration = num(p.duration);
  return {
    id: text(p.id),
    name: text(p.name),
    category: text(p.category) || '面部护理',
    duration: duration === 0 ? 60 : duration,
    price: num(p.price),
  };
}

export function goodsOption(p: Record<string, unknown>): GoodsOption {
  return { id: text(p.id), name: text(p.name), category: text(p.category) || '其他', price: num(p.price), stock: num(p.stock_quantity) };
}

export function couponOption(c: Record<string, unknown>): CouponOption {
  const cap = c.max_discount;
  return {
    id: text(c.id),
    name: text(c.name),
    type: text(c.type),
    value: num(c.value),
    min_spend: num(c.min_spend),
    max_discount: typeof cap === 'number' && Number.isFinite(cap) ? cap : null,
  };
}

export function couponLabel(c: CouponOption): string {
  return `${c.name === '' ? '优惠券' : c.name}${c.min_spend > 0 ? ` (满${c.min_spend}可用)` : ''}`;
}

interface BookingEntry {
  appointment: { customer_id?: string | null; service_id?: string | null; status?: string | null };
}

/**
 * Today's bookings the cashier may take a customer from, in the order given: confirmed, in
 * service, and completed ones no sale of today has paid for (a sale of the customer holding the
 * booked service; any sale of the customer when the booking names no service).
 */
export function openBookings<T extends BookingEntry>(entries: readonly T[], orders: readonly Record<string, unknown>[]): T[] {
  const paid = (e: T): boolean =>
    orders.some((o) => {
      const order = (o.order ?? {}) as Record<string, unknown>;
      if (order.status === 'voided' || order.customer_id !== e.appointment.customer_id) return false;
      if (!e.appointment.service_id) return true;
      const items = Array.isArray(o.items) ? (o.items as Record<string, unknown>[]) : [];
      return items.some((i) => i.item_id === e.appointment.service_id);
    });
  return entries.filter((e) => {
    const status = e.appointment.status;
    if (status === 'confirmed' || status === 'in_progress') return true;
    return status === 'completed' && !paid(e);
  });
}

/** A guest record for an appointment's customer when no loaded customer matches it. */
export function appointmentGuest(entry: { appointment?: { customer_id?: string | null }; customer_name?: string | null; customer_phone?: string | null }): CustomerOption {
  return {
    id: entry.appointment?.customer_id ?? '',
    name: entry.customer_name ?? '-',
    phone: entry.customer_phone ?? '',
    gender: '',
    level: '预约客户',
    levelColor: '#B76E79',
    birthday: '',
  };
}

export const lineTotal = (l: CartLine): number => l.service.price * l.quantity;

/** The cart lines' total, rounded to cents after each line as the checkout adds them. */
export function subtotalOf(cart: readonly CartLine[]): number {
  let s = 0;
  for (const l of cart) s = roundToCents(s + l.service.price * l.quantity);
  return s;
}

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
  percent: number;
  couponId: string | null;
  coupons: readonly CouponOption[];
  manualReduction: number;
  payments: readonly PaymentLine[];
}

export function amountsOf(i: AmountInputs): Amounts {
  const subtotal = subtotalOf(i.cart);
  const percentDiscount = percentDiscountOf(subtotal, i.percent);
  const couponDiscount = couponDiscountOf(subtotal, i.couponId, i.coupons);
  const manualReduction = i.manualReduction;
  const wholeDiscount = percentDiscount + couponDiscount + manualReduction;
  const due = Math.max(0, roundToCents(subtotal - wholeDiscount));
  let paid = 0;
  for (const p of i.payments) paid += p.amount;
  // Compared in cents: 40.05 + 44.1 must settle 84.15 exactly.
  const difference = roundToCents(due - paid);
  let cash = 0;
  for (const p of i.payments) if (p.method === 'cash') cash = roundToCents(cash + p.amount);
  const change = difference < 0 ? Math.min(-difference, cash) : 0;
  return { subtotal, percentDiscount, couponDiscount, manualReduction, wholeDiscount, due, paid, difference, cash, change };
}

export interface CheckoutRequest {
  customer_id?: string;
  items: { type: string; item_id: string; item_name: string; price: number; quantity: number; technician_id?: string }[];
  payments: PaymentLine[];
  discount_amount: number;
  coupon_id?: string;
  notes: string;
  created_by: string;
}

/**
 * The `create_order` data of the sale. The coupon goes out only while the page counts its
 * discount, so the checkout never applies a coupon the cashier was not shown.
 */
export function checkoutRequest(s: {
  customer: CustomerOption | null;
  cart: readonly CartLine[];
  payments: readonly PaymentLine[];
  amounts: Amounts;
  couponId: string | null;
  createdBy: string | null | undefined;
}): CheckoutRequest {
  // Keys in the checkout request's own order.
  const r = {} as CheckoutRequest;
  if (s.customer && s.customer.id !== '') r.customer_id = s.customer.id;
  r.items = s.cart.map((l) => ({
    type: l.itemType,
    item_id: l.service.id,
    item_name: l.service.name,
    price: l.service.price,
    quantity: l.quantity,
    ...(l.technicianId ? { technician_id: l.technicianId } : {}),
  }));
  // The change goes back out of the cash: the store keeps what the sale cost.
  let change = s.amounts.change;
  const kept = s.payments.map((p) => ({ method: p.method, amount: p.amount }));
  for (let i = kept.length - 1; i >= 0 && change > 0; i--) {
    if (kept[i].method !== 'cash') continue;
    const back = Math.min(change, kept[i].amount);
    kept[i].amount = roundToCents(kept[i].amount - back);
    change = roundToCents(change - back);
  }
  r.payments = kept.filter((p) => p.amount > 0);
  r.discount_amount = s.amounts.percentDiscount + s.amounts.manualReduction;
  if (s.couponId && s.amounts.couponDiscount > 0) r.coupon_id = s.couponId;
  r.notes = '';
  r.created_by = s.createdBy ?? '';
  return r;
}

/**
 * The booking the sale completes: the one the customer was taken from, while that customer is
 * still the one chosen.
 */
export function paidBooking(customer: CustomerOption | null, entry: { appointment: { id: string; customer_id?: string | null } } | null): string | undefined {
  if (!customer || !entry || customer.id === '' || entry.appointment.customer_id !== customer.id) return undefined;
  return entry.appointment.id;
}

/** Local customer matching: the name without letter case, the phone as typed. */
export function customerMatches(c: CustomerOption, search: string): boolean {
  return c.name.toLowerCase().includes(search.toLowerCase()) || c.phone.includes(search);
}

/** The distinct non-empty categories in first-met order, or the one fallback chip. */
export function categoriesOf(items: readonly { category: string }[], fallback: string): string[] {
  const seen: string[] = [];
  for (const i of items) if (i.category !== '' && !seen.includes(i.category)) seen.push(i.category);
  return seen.length > 0 ? seen : [fallback];
}

export type AddResult = { cart: CartLine[]; warning?: string; success?: string };

export function addService(cart: readonly CartLine[], s: ServiceOption, technician: { id: string; name: string } | null): AddResult {
  const at = cart.findIndex((l) => l.itemType === 'service' && l.service.id === s.id);
  if (at >= 0) {
    const next = cart.slice();
    next[at] = { ...next[at], quantity: next[at].quantity + 1 };
    return { cart: next, success: `已添加 ${s.name}` };
  }
  const line: CartLine = {
    service: { ...s },
    quantity: 1,
    itemType: 'service',
    technicianId: technician?.id ?? '',
    technicianName: technician?.name ?? '',
  };
  return { cart: [...cart, line], success: `已添加 ${s.name}` };
}

export function addGoods(cart: readonly CartLine[], g: GoodsOption): AddResult {
  if (g.stock <= 0) return { cart: cart.slice(), warning: `${g.name} 库存不足` };
  const at = cart.findIndex((l) => l.itemType === 'product' && l.service.id === g.id);
  if (at >= 0) {
    if (cart[at].quantity >= g.stock) return { cart: cart.slice(), warning: `${g.name} 库存仅剩 ${g.stock}` };
    const next = cart.slice();
    next[at] = { ...next[at], quantity: next[at].quantity + 1 };
    return { cart: next, success: `已添加 ${g.name}` };
  }
  const line: CartLine = {
    service: { id: g.id, name: g.name, category: g.category, duration: 0, price: g.price },
    quantity: 1,
    itemType: 'product',
    product: g,
  };
  return { cart: [...cart, line], success: `已添加 ${g.name}` };
}

/**
 * Changes a line's quantity by delta; a line that reaches 0 is removed. A goods line is never
 * raised above the stock loaded with it: the cashier hears of it now, not at checkout.
 */
export function changeQuantity(cart: readonly CartLine[], id: string, delta: number): AddResult {
  const line = cart.find((l) => l.service.id === id);
  if (line?.product && delta > 0 && line.quantity + delta > line.product.stock) {
    return { cart: cart.slice(), warning: `${line.service.name} 库存仅剩 ${line.product.stock}` };
  }
  return {
    cart: cart.map((l) => (l.service.id === id ? { ...l, quantity: l.quantity + delta } : l)).filter((l) => l.quantity > 0),
  };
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

