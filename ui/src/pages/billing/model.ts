// The desktop cashier page's records: customers, items and coupons as the bridge lists them, and
// the `create_order` data of its sale. The cart and its amounts are the order feature's.
import { keptPayments, orderItems, type Amounts, type CartItem, type CartLine, type CouponOption, type PaymentLine } from '@/features/order/cart';
import { memberLevelLabel } from '@/lib/labels';
import { num, text } from '@/lib/values';
import type { CustomerRecord } from '@/features/customer/records';
import type { ProductRecord } from '@/features/inventory/stock';
import type { CreateOrderData } from '@/shell/records.gen';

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

export interface ServiceOption extends CartItem {
  type: 'service';
  duration: number;
}

export interface GoodsOption extends CartItem {
  type: 'product';
  stock: number;
}

export type BillingItem = ServiceOption | GoodsOption;
export type BillingLine = CartLine<BillingItem>;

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

export function customerOption(c: CustomerRecord): CustomerOption {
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

export function serviceOption(p: ProductRecord): ServiceOption {
  const duration = num(p.duration);
  return {
    id: text(p.id),
    name: text(p.name),
    price: num(p.price),
    type: 'service',
    category: text(p.category) || '面部护理',
    duration: duration === 0 ? 60 : duration,
  };
}

export function goodsOption(p: ProductRecord): GoodsOption {
  return { id: text(p.id), name: text(p.name), price: num(p.price), type: 'product', category: text(p.category) || '其他', stock: num(p.stock_quantity) };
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

/** The desktop's sale: every `create_order` field but the points, which no cashier page spends. */
export type CheckoutRequest = Omit<CreateOrderData, 'points_used'>;

/**
 * The `create_order` data of the sale. The coupon goes out only while the page counts its
 * discount, so the checkout never applies a coupon the cashier was not shown. Unlike the phone's
 * sale, which has one payment and no coupon, this one leaves a guest's customer out, always
 * writes the discount and names the clerk who rang it up.
 */
export function checkoutRequest(s: {
  customer: CustomerOption | null;
  cart: readonly BillingLine[];
  payments: readonly PaymentLine[];
  amounts: Amounts;
  couponId: string | null;
  createdBy: string | null | undefined;
}): CheckoutRequest {
  // Keys in the checkout request's own order.
  const r = {} as CheckoutRequest;
  if (s.customer && s.customer.id !== '') r.customer_id = s.customer.id;
  r.items = orderItems(s.cart);
  r.payments = keptPayments(s.payments, s.amounts.change);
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
