// The phone cashier's records and arithmetic: items and customers as the bridge lists them, the
// cart with its stock rule, the amounts, the checkout request and the receipt of the answer.
import { buildReceiptData, type ReceiptData } from '@/lib/receipt';
import { roundToCents } from '@/shell/bridge';
import { num, text } from '@/lib/values';

export interface PhoneItem {
  id: string;
  name: string;
  price: number;
  type: 'service' | 'product';
  category: string;
  /** Goods only: the stock when the page opened. */
  stock?: number;
}

export interface PhoneCustomer {
  id: string;
  name: string;
  phone: string;
  gender: string;
  birthday: string;
}

export interface PhoneLine {
  item: PhoneItem;
  quantity: number;
  /** Service lines: the technician who serves it (commission follows it); null until chosen. */
  technicianId?: string | null;
}

/** None yet, the walk-in guest, or one customer. */
export type CustomerChoice = { kind: 'none' } | { kind: 'walk_in' } | { kind: 'customer'; customer: PhoneCustomer };

export const PAY_METHODS = [
  { value: 'cash', label: '现金' },
  { value: 'wechat', label: '微信' },
  { value: 'alipay', label: '支付宝' },
  { value: 'card', label: '银行卡' },
] as const;

export const PICKER_PAGE = 30;
export const ITEM_PAGE = 50;

const obj = (v: unknown): Record<string, unknown> => (v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {});

export function phoneItem(p: Record<string, unknown>, type: 'service' | 'product'): PhoneItem {
  const item: PhoneItem = { id: text(p.id), name: text(p.name), price: num(p.price), type, category: text(p.category) || '默认' };
  if (type === 'product') item.stock = num(p.stock_quantity);
  return item;
}

export function phoneCustomer(c: Record<string, unknown>): PhoneCustomer {
  return { id: text(c.id), name: text(c.name), phone: text(c.phone), gender: text(c.gender), birthday: text(c.birthday) };
}

export function genderText(g: string): string {
  if (g === 'female') return '女';
  if (g === 'male') return '男';
  return '';
}

/** Groups in the order their categories first occur. */
export function groupByCategory(items: readonly PhoneItem[]): { category: string; items: PhoneItem[] }[] {
  const groups = new Map<string, PhoneItem[]>();
  for (const i of items) {
    const g = groups.get(i.category);
    if (g) g.push(i);
    else groups.set(i.category, [i]);
  }
  return [...groups].map(([category, list]) => ({ category, items: list }));
}

export type AddOutcome = { cart: PhoneLine[]; warning?: string };

/**
 * The technician a new service line starts with: the logged-in account's own employee when it
 * is one of the bookable technicians offered, else none (the line asks for one).
 */
export function defaultTechnician(technicians: readonly { id: string }[], employeeId: string | null | undefined): string | null {
  return employeeId && technicians.some((t) => t.id === employeeId) ? employeeId : null;
}

/** The line of the item with its technician set. */
export function withTechnician(cart: readonly PhoneLine[], id: string, technicianId: string | null): PhoneLine[] {
  return cart.map((l) => (l.item.id === id ? { ...l, technicianId } : l));
}

/** The first service line still without a technician, if any. */
export const lineWithoutTechnician = (cart: readonly PhoneLine[]): PhoneLine | undefined => cart.find((l) => l.item.type === 'service' && !l.technicianId);

/** A tap on a tile: goods never beyond their stock; one line per item; a new service line takes `technicianId`. */
export function addItem(cart: readonly PhoneLine[], item: PhoneItem, technicianId: string | null = null): AddOutcome {
  const stock = item.stock ?? 0;
  if (item.type === 'product' && stock <= 0) return { cart: [...cart], warning: `${item.name} 库存不足` };
  const at = cart.findIndex((l) => l.item.id === item.id);
  if (at >= 0) {
    if (item.type === 'product' && cart[at].quantity >= stock) return { cart: [...cart], warning: `${item.name} 库存仅剩 ${stock}` };
    return { cart: cart.map((l, i) => (i === at ? { ...l, quantity: l.quantity + 1 } : l)) };
  }
  return { cart: [...cart, item.type === 'service' ? { item, quantity: 1, technicianId } : { item, quantity: 1 }] };
}

/** Plus and minus of step 2: plus ignores the stock; minus at 1 removes the line. */
export function stepQuantity(cart: readonly PhoneLine[], id: string, delta: 1 | -1): PhoneLine[] {
  const out: PhoneLine[] = [];
  for (const l of cart) {
    if (l.item.id !== id) out.push(l);
    else if (l.quantity + delta >= 1) out.push({ ...l, quantity: l.quantity + delta });
  }
  return out;
}

export const pieces = (cart: readonly PhoneLine[]): number => cart.reduce((n, l) => n + l.quantity, 0);

export function subtotalOf(cart: readonly PhoneLine[]): number {
  return roundToCents(cart.reduce((s, l) => s + l.item.price * l.quantity, 0));
}

export function payableOf(subtotal: number, discount: number): number {
  return Math.max(0, roundToCents(subtotal - discount));
}

/** "¥" and the amount in whole yuan (subtotal, payable, line totals). */
export const wholeYuan = (amount: number): string => `¥${Math.round(amount)}`;

/** The discount typed in: empty or unreadable is 0, never below 0 nor above the subtotal. */
export function discountInput(value: unknown, subtotal: number): number {
  const n = typeof value === 'number' ? value : Number.parseFloat(String(value ?? ''));
  if (!Number.isFinite(n) || n < 0) return 0;
  return Math.min(n, subtotal);
}

export function customerIdOf(choice: CustomerChoice): string | null {
  return choice.kind === 'customer' ? choice.customer.id : null;
}

/** The checkout's data: one payment of the payable amount, each service line's technician, no coupon. */
export function orderData(cart: readonly PhoneLine[], choice: CustomerChoice, discount: number, method: string): Record<string, unknown> {
  const payable = payableOf(subtotalOf(cart), discount);
  const data: Record<string, unknown> = {
    customer_id: customerIdOf(choice),
    items: cart.map((l) => ({
      type: l.item.type,
      item_id: l.item.id,
      item_name: l.item.name,
      price: l.item.price,
      quantity: l.quantity,
      discount_rate: 1,
      notes: '',
      ...(l.item.type === 'service' && l.technicianId ? { technician_id: l.technicianId } : {}),
    })),
    payments: [{ method, amount: payable }],
  };
  if (discount > 0) data.discount_amount = discount;
  data.notes = '';
  return data;
}

/**
 * The receipt of a checkout answer on 58 mm paper: the page's own amounts, lines and payment
 * stand in for what the answer lacks (missing or 0).
 */
export function phoneReceipt(
  detail: unknown,
  settings: Record<string, unknown> | null,
  sale: { cart: readonly PhoneLine[]; discount: number; method: string; customerName: string | null },
): ReceiptData {
  const r = buildReceiptData(detail, settings);
  const subtotal = subtotalOf(sale.cart);
  const payable = payableOf(subtotal, sale.discount);
  const rawItems = Array.isArray(obj(detail).items) ? (obj(detail).items as unknown[]).map(obj) : [];
  const items =
    rawItems.length > 0
      ? rawItems.map((i, at) => {
          const price = num(i.price);
          const quantity = num(i.quantity);
          return { ...r.items[at], discount_rate: r.items[at].discount_rate || 1, subtotal: typeof i.subtotal === 'number' ? i.subtotal : price * quantity };
        })
      : sale.cart.map((l) => ({ item_name: l.item.name, price: l.item.price, quantity: l.quantity, discount_rate: 1, subtotal: l.item.price * l.quantity, type: l.item.type }));
  return {
    ...r,
    total_amount: r.total_amount || subtotal,
    discount_amount: r.discount_amount || sale.discount,
    final_amount: r.final_amount || payable,
    items,
    payments: r.payments.length > 0 ? r.payments : [{ method: sale.method, amount: payable }],
    customer_name: sale.customerName ?? undefined,
    paper_width: '58mm',
  };
}

/** The picker's list: name or stored phone containing the search text. */
export function searchCustomers(customers: readonly PhoneCustomer[], search: string): PhoneCustomer[] {
  const s = search.trim();
  if (s === '') return [...customers];
  return customers.filter((c) => c.name.includes(s) || c.phone.includes(s));
}
