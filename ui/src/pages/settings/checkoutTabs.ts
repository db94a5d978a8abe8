// What the package-card, coupon and printer tabs show and send: labels, list texts, the
// records built from their forms and the printer settings' reading and writing.
import dayjs, { type Dayjs } from 'dayjs';
import { DATE_FORMAT } from '@/lib/format';
import { text } from '@/lib/values';
import type { Coupon, PackageCard } from '@/shell/records.gen';


/** A form number as sent: the number, or `fallback` when empty, 0 or not a number. */
export function numberOr(v: unknown, fallback: number | null): number | null {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

// ---------------------------------------------------------------- package cards

/** A card as the list shows and the form edits it (its creation time is the store's). */
export type PackageCardRow = Omit<PackageCard, 'created_at'>;

export interface ServiceChoice {
  id: string;
  name: string;
  price: number;
}

export const CARD_TYPES = [
  { value: 'count', label: '次卡' },
  { value: 'time', label: '期限卡' },
  { value: 'mixed', label: '混合卡' },
] as const;

export function cardTypeLabel(type: string): string {
  return type === 'count' ? '次卡' : type === 'time' ? '期限卡' : '混合卡';
}

function itemsArray(items: string): Record<string, unknown>[] | null {
  try {
    const v: unknown = JSON.parse(items);
    return Array.isArray(v) ? v.map((e) => (e !== null && typeof e === 'object' ? (e as Record<string, unknown>) : {})) : null;
  } catch {
    return null;
  }
}

/** The names the list shows for a card: its first three entries; none when unreadable. */
export function cardItemNames(items: string): string[] {
  return (itemsArray(items) ?? []).slice(0, 3).map((e) => text(e.name));
}

/** The service ids chosen for a card when it is edited: each entry's service_id, else its id. */
export function cardItemIds(items: string): string[] {
  return (itemsArray(items) ?? []).map((e) => text(e.service_id) || text(e.id)).filter((id) => id !== '');
}

export interface CardFormValues {
  name?: string;
  price?: number | null;
  original_price?: number | null;
  type?: string | null;
  total_count?: number | null;
  duration_days?: number | null;
  items?: string[] | null;
  description?: string | null;
  is_active?: boolean;
}

export const NEW_CARD_VALUES: CardFormValues = { original_price: 0, type: 'count', total_count: 10, duration_days: 365, items: [], is_active: true };

export function cardFormValues(c: PackageCardRow): CardFormValues {
  return {
    name: c.name,
    price: c.price,
    original_price: c.original_price,
    type: c.type || 'count',
    total_count: c.total_count,
    duration_days: c.duration_days,
    items: cardItemIds(c.items),
    description: c.description,
    is_active: c.is_active,
  };
}

/** The card object of the create and update commands, keys in their order. */
export function cardObject(v: CardFormValues, services: readonly ServiceChoice[]) {
  const items = (v.items ?? []).map((id) => {
    const s = services.find((x) => x.id === id);
    return { service_id: id, name: s ? s.name : '', price: s ? s.price : 0 };
  });
  return {
    name: v.name ?? '',
    price: Number(v.price),
    original_price: numberOr(v.original_price, 0),
    type: v.type ? v.type : 'count',
    total_count: numberOr(v.total_count, 0),
    duration_days: numberOr(v.duration_days, 0),
    items: JSON.stringify(items),
    description: v.description ?? '',
    is_active: v.is_active !== false,
  };
}

// ---------------------------------------------------------------- coupons


export const COUPON_TYPES = [
  { value: 'fixed', label: '满减券' },
  { value: 'percentage', label: '折扣券' },
  { value: 'service', label: '项目券' },
  { value: 'gift', label: '赠送券' },
] as const;

export function couponTypeLabel(type: string): string {
  return COUPON_TYPES.find((t) => t.value === type)?.label ?? type;
}

/**
 * The list's "优惠" text. The checkout takes a percentage coupon's value as the percent taken
 * off, so 15 reads "减15%" (not "15折", which would mean 85 % off).
 */
export function couponValueText(c: { type: string; value: number }): string {
  if (c.type === 'percentage') return `减${c.value}%`;
  if (c.type === 'fixed') return `¥${c.value}`;
  if (c.type === 'service') return '免费项目';
  return '赠品';
}

export function couponThreshold(minSpend: number): string {
  return minSpend > 0 ? `满¥${minSpend}` : '无门槛';
}

/** The status tag from the switch and the dates only (a used-up coupon still reads 进行中). */
export function couponStatus(c: { is_active: boolean; start_date: string; end_date: string }, today: string): { label: string; color: string } {
  if (!c.is_active) return { label: '停用', color: 'default' };
  if (c.end_date < today) return { label: '已过期', color: 'red' };
  if (c.start_date > today) return { label: '未开始', color: 'orange' };
  return { label: '进行中', color: 'green' };
}

export interface CouponFormValues {
  name?: string;
  type?: string;
  value?: number | null;
  min_spend?: number | null;
  max_discount?: number | null;
  total_count?: number | null;
  per_customer_limit?: number | null;
  dateRange?: [Dayjs, Dayjs] | null;
  is_active?: boolean;
}

export function newCouponValues(today: Dayjs = dayjs()): CouponFormValues {
  return { type: 'fixed', min_spend: 0, total_count: 100, per_customer_limit: 1, dateRange: [today.startOf('day'), today.startOf('day').add(30, 'day')], is_active: true };
}

export function couponFormValues(c: Coupon): CouponFormValues {
  return {
    name: c.name,
    type: c.type,
    value: c.value,
    min_spend: c.min_spend,
    max_discount: c.max_discount,
    total_count: c.total_count,
    per_customer_limit: c.per_customer_limit,
    dateRange: [dayjs(c.start_date, DATE_FORMAT), dayjs(c.end_date, DATE_FORMAT)],
    is_active: c.is_active,
  };
}

/** The coupon object of the create and update commands, keys in their order. */
export function couponObject(v: CouponFormValues) {
  const range = v.dateRange;
  const total = v.total_count;
  return {
    name: v.name ?? '',
    type: v.type ?? '',
    value: Number(v.value),
    min_spend: numberOr(v.min_spend, 0),
    max_discount: numberOr(v.max_discount, null),
    total_count: typeof total === 'number' && Number.isFinite(total) ? total : 0,
    per_customer_limit: numberOr(v.per_customer_limit, 1),
    start_date: range ? range[0].format(DATE_FORMAT) : '',
    end_date: range ? range[1].format(DATE_FORMAT) : '',
    is_active: v.is_active !== false,
  };
}

// ---------------------------------------------------------------- printer

export const PRINTER_MODELS = [
  { value: 'xp80c', label: '芯烨 XP-80C (80mm热敏小票打印机)' },
  { value: 'gp58', label: '佳博 GP-58MBIII (58mm热敏)' },
  { value: 'xp58', label: '芯烨 XP-58IIH (58mm热敏)' },
  { value: 'tm88', label: '爱普生 TM-T88VI (80mm热敏)' },
] as const;

/** The printer names of a list_printers answer; none for anything that is not a list. */
export function printerNames(reply: unknown): string[] {
  if (!Array.isArray(reply)) return [];
  return reply.map((p) => (p !== null && typeof p === 'object' ? text((p as { name?: unknown }).name) : '')).filter((n) => n !== '');
}

/** The system's printers when it has any, else the four model codes. */
export function printerChoices(names: readonly string[]): { value: string; label: string }[] {
  return names.length > 0 ? names.map((n) => ({ value: n, label: n })) : PRINTER_MODELS.map((m) => ({ ...m }));
}

export interface PrinterFormValues {
  printerModel?: string | null;
  paperWidth?: string | null;
  receiptHeader?: string | null;
  receiptFooter?: string | null;
  autoPrint?: boolean;
  printReceipt?: boolean;
}

/** The form from the settings; without settings everything stays empty and off. */
export function printerFormValues(s: Record<string, unknown> | null): PrinterFormValues {
  if (!s) return { autoPrint: false, printReceipt: false };
  return {
    printerModel: text(s.printer_model) || undefined,
    paperWidth: text(s.paper_width) || '80mm',
    receiptHeader: text(s.receipt_header),
    receiptFooter: text(s.receipt_footer),
    autoPrint: s.auto_print === 'true',
    printReceipt: s.print_receipt === 'true',
  };
}

/** The six setting writes of "保存设置". */
export function printerWrites(v: PrinterFormValues): { key: string; value: string }[] {
  return [
    { key: 'printer_model', value: v.printerModel ?? '' },
    { key: 'paper_width', value: v.paperWidth || '80mm' },
    { key: 'receipt_header', value: v.receiptHeader ?? '' },
    { key: 'receipt_footer', value: v.receiptFooter ?? '' },
    { key: 'auto_print', value: v.autoPrint ? 'true' : 'false' },
    { key: 'print_receipt', value: v.printReceipt ? 'true' : 'false' },
  ];
}
