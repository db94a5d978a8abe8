// The phone cashier's records: items and customers as the bridge lists them, the checkout request
// and the receipt of the answer. The cart and its amounts are the order feature's.
import { amountsOf, orderItems, subtotalOf, type CartItem, type CartLine } from '@/features/order/cart';
import { buildReceiptData, type ReceiptData } from '@/lib/receipt';
import { num, text } from '@/lib/values';

export type PhoneItem = CartItem;

export interface PhoneCustomer {
  id: string;
  name: string;
  phone: string;
  gender: string;
  birthday: string;
}

export type PhoneLine = CartLine<PhoneItem>;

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

/**
 * The technician a new service line starts with: the logged-in account's own employee when it
 * is one of the bookable technicians offered, else none (the line asks for one).
 */
export function defaultTechnician<T extends { id: string }>(technicians: readonly T[], employeeId: string | null | undefined): T | null {
  return (employeeId && technicians.find((t) => t.id === employeeId)) || null;
}

/** The amount to pay: the subtotal less the flat discount, never below 0. */
export const payableOf = (cart: readonly PhoneLine[], discount: number): number => amountsOf({ cart, manualReduction: discount }).due;

/** "¥" and the amount in whole yuan (subtotal, payable, line totals). */
export const wholeYuan = (amount: number): string => `¥${Math.round(amount)}`;

export function customerIdOf(choice: CustomerChoice): string | null {
  return choice.kind === 'customer' ? choice.customer.id : null;
}

/**
 * The checkout's data: one payment of the payable amount, each service line's technician, no
 * coupon. Unlike the desktop's sale, a guest is written as a null customer, every line carries
 * its full rate, and the discount goes out only when there is one; no clerk is named.
 */
export function orderData(cart: readonly PhoneLine[], choice: CustomerChoice, discount: number, method: string): Record<string, unknown> {
  const data: Record<string, unknown> = {
    customer_id: customerIdOf(choice),
    items: orderItems(cart, true),
    payments: [{ method, amount: payableOf(cart, discount) }],
  };
  if (discount > 0) data.discount_amount = discount;
  data.notes = '';
  return data;
}

/** The sale kept with a checkout sent and not yet answered, shown again by the page that goes on confirming it. */
export interface HeldSale {
  lines: PhoneLine[];
  choice: CustomerChoice;
  discount: number;
  method: string;
  customerName: string | null;
}

/**
 * A held checkout read back from the window's session storage: the payment as the request sent
 * it (that is what is being confirmed), the lines and the customer for the receipt as the page
 * kept them; what cannot be read shows as nothing.
 */
export function heldSale(sent: unknown, note: unknown): HeldSale & { payable: number } {
  const n = (note && typeof note === 'object' ? note : {}) as Record<string, unknown>;
  const payments = (sent && typeof sent === 'object' ? (sent as Record<string, unknown>).payments : null) as unknown;
  const payment = (Array.isArray(payments) && payments[0] && typeof payments[0] === 'object' ? payments[0] : {}) as Record<string, unknown>;
  const choice = n.choice as CustomerChoice | undefined;
  const chosen = choice && typeof choice === 'object' && (choice.kind === 'walk_in' || (choice.kind === 'customer' && typeof choice.customer === 'object' && choice.customer !== null));
  return {
    lines: Array.isArray(n.lines) ? (n.lines as PhoneLine[]) : [],
    choice: chosen ? choice : { kind: 'none' },
    discount: num(n.discount),
    method: text(payment.method),
    customerName: typeof n.customerName === 'string' ? n.customerName : null,
    payable: num(payment.amount),
  };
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
  const payable = payableOf(sale.cart, sale.discount);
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
