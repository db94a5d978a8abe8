// The receipt of one sale, built by the cashier pages from the stored order and the store's
// settings, and the number forms the receipt prints.
import { roundMoney } from '@/lib/format';
import { num, text } from '@/lib/values';

export interface ReceiptItem {
  item_name: string;
  price: number;
  quantity: number;
  discount_rate: number;
  subtotal: number;
  type: string;
}

export interface ReceiptPayment {
  method: string;
  amount: number;
}

export interface ReceiptData {
  order_no: string;
  created_at: string;
  total_amount: number;
  discount_amount: number;
  final_amount: number;
  points_used: number;
  points_earned: number;
  items: ReceiptItem[];
  payments: ReceiptPayment[];
  customer_name?: string;
  store_name?: string;
  store_address?: string;
  store_phone?: string;
  receipt_header?: string;
  receipt_footer?: string;
  paper_width: '58mm' | '80mm';
  /** At the till only: the cash tendered and the change given back, when there was change. */
  cash_tendered?: number;
  change?: number;
}

export const PAYMENT_LABELS: Readonly<Record<string, string>> = {
  cash: '现金',
  wechat: '微信支付',
  alipay: '支付宝',
  card: '银行卡',
  stored_value: '储值卡',
};

/** The receipt label of a payment method; an unknown method prints as itself. */
export function paymentLabel(method: string): string {
  return Object.prototype.hasOwnProperty.call(PAYMENT_LABELS, method) ? PAYMENT_LABELS[method] : method;
}

/** Money with exactly two decimals: 100 as "100.00". */
export function money2(amount: number): string {
  return roundMoney(Number.isFinite(amount) ? amount : 0).toFixed(2);
}

/** A unit price or line subtotal as a plain number: 99.9 as "99.9". */
export function plainNumber(amount: number): string {
  return String(Number.isFinite(amount) ? amount : 0);
}

const optText = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);
const obj = (v: unknown): Record<string, unknown> => (v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {});
const list = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.map(obj) : []);

/**
 * The receipt of an `OrderDetail` answer with the store's settings (none when they could not
 * be read): missing numbers read 0, missing texts stay absent, 58 mm only for exactly "58mm".
 */
export function buildReceiptData(detail: unknown, settings: Record<string, unknown> | null): ReceiptData {
  const d = obj(detail);
  const order = obj(d.order);
  const s = settings ?? {};
  return {
    order_no: text(order.order_no),
    created_at: text(order.created_at),
    total_amount: num(order.total_amount),
    discount_amount: num(order.discount_amount),
    final_amount: num(order.final_amount),
    points_used: num(order.points_used),
    points_earned: num(order.points_earned),
    items: list(d.items).map((i) => ({
      item_name: text(i.item_name),
      price: num(i.price),
      quantity: num(i.quantity),
      discount_rate: num(i.discount_rate),
      subtotal: num(i.subtotal),
      type: text(i.type),
    })),
    payments: list(d.payments).map((p) => ({ method: text(p.method), amount: num(p.amount) })),
    customer_name: optText(d.customer_name),
    store_name: optText(s.store_name),
    store_address: optText(s.store_address),
    store_phone: optText(s.store_phone),
    receipt_header: optText(s.receipt_header),
    receipt_footer: optText(s.receipt_footer),
    paper_width: s.paper_width === '58mm' ? '58mm' : '80mm',
  };
}
