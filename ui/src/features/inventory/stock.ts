// The pure logic of the stock pages: goods as the pages show them, their status and stock bar,
// the ledger's type labels, a stock-take's differences and the catalogue read page by page.
import { num } from '@/lib/values';
import type { AnswerRecord } from '@/shell/reply';
import type { Product, StockAdjustItem, StockTakingItem } from '@/shell/records.gen';

/** A product as the catalogue answers it. */
export type ProductRecord = AnswerRecord<Product>;

export type StockStatus = 'normal' | 'warning' | 'outOfStock';

export interface Good {
  id: string;
  name: string;
  brand: string;
  category: string;
  unit: string;
  costPrice: number;
  price: number;
  stock: number;
  minStock: number;
  barcode: string;
  status: StockStatus;
}

const txt = (v: unknown, fallback: string) => (typeof v === 'string' && v !== '' ? v : fallback);

/** Out of stock at exactly 0; a warning at or below the minimum (a negative stock too). */
export function stockStatus(stock: number, minStock: number): StockStatus {
  if (stock === 0) return 'outOfStock';
  if (stock <= minStock) return 'warning';
  return 'normal';
}

export const STATUS_VIEW: Record<StockStatus, { label: string; color: string }> = {
  normal: { label: '正常', color: 'success' },
  warning: { label: '预警', color: 'warning' },
  outOfStock: { label: '缺货', color: 'error' },
};

export function toGood(p: ProductRecord): Good {
  const stock = num(p.stock_quantity, 0);
  const minStock = num(p.low_stock_threshold, 10);
  return {
    id: p.id,
    name: txt(p.name, ''),
    brand: txt(p.brand, ''),
    category: txt(p.category, 'tool'),
    unit: txt(p.unit, '件'),
    costPrice: num(p.cost_price, 0),
    price: num(p.price, 0),
    stock,
    minStock,
    barcode: txt(p.barcode, ''),
    status: stockStatus(stock, minStock),
  };
}

/** The desktop bar: the stock against max(3 x minimum, stock, 10), at most 100 percent. */
export function stockBarPercent(stock: number, minStock: number): number {
  return Math.min((stock / Math.max(3 * minStock, stock, 10)) * 100, 100);
}

export function stockBarColor(stock: number, minStock: number): string {
  if (stock === 0) return '#FF4D4F';
  if (stock <= minStock) return '#FAAD14';
  return '#52C41A';
}

/** The phone bar: the stock against twice the threshold (at least 1), at most 100 percent. */
export function phoneBarPercent(stock: number, threshold: number): number {
  return Math.min(100, (stock / Math.max(1, 2 * threshold)) * 100);
}

export const RECORD_TYPES: Record<string, { label: string; color: string }> = {
  in: { label: '入库', color: 'green' },
  out: { label: '出库', color: 'orange' },
  adjustment: { label: '调整', color: 'blue' },
};

/** A ledger type's label and tag colour; an unknown type shows its own text uncoloured. */
export function recordTypeView(type: string): { label: string; color?: string } {
  return RECORD_TYPES[type] ?? { label: type };
}

/** The signed quantity of a ledger row: "+" for stock in, "-" for every other kind. */
export function signedQuantity(type: string, quantity: number): string {
  return `${type === 'in' ? '+' : '-'}${quantity}`;
}

/** Month, day, hour and minute of a stored time text ("03-10 09:30"). */
export const shortTime = (createdAt: string | null | undefined) => (createdAt ?? '').slice(5, 16);

export const STOCK_OUT_REASONS = ['领用', '损耗', '退货', '其他'] as const;

/**
 * Why a stock-in or stock-out quantity is refused, or null: a whole number above 0 (the
 * command's own text), and a stock-out no larger than the stock, saying how much is left.
 */
export function stockQuantityRefusal(kind: 'in' | 'out', good: Pick<Good, 'stock' | 'unit'>, value: unknown): string | null {
  if (value === null || value === undefined || value === '') return null;
  const n = typeof value === 'number' ? value : Number(value);
  if (!Number.isFinite(n) || n <= 0) return '数量必须大于0';
  if (!Number.isInteger(n)) return '数量必须为整数';
  if (kind === 'out' && n > good.stock) return `出库数量不能超过当前库存，仅剩 ${Math.max(good.stock, 0)} ${good.unit}`;
  return null;
}

export interface CountLine {
  id: string;
  name: string;
  unit: string;
  stock: number;
  counted: number;
}

export const lineDifference = (l: CountLine) => l.counted - l.stock;

/** The counted lines that differ, as batch_stock_adjust takes them, in sheet order. */
export function differingItems(lines: readonly CountLine[]): StockAdjustItem[] {
  return lines.filter((l) => lineDifference(l) !== 0).map((l) => ({ product_id: l.id, actual_quantity: l.counted }));
}

/** The number of counted goods of a stored stock-taking; "-" when its items do not parse. */
export function takingItemCount(items: string): number | '-' {
  try {
    const parsed = JSON.parse(items);
    return Array.isArray(parsed) ? parsed.length : '-';
  } catch {
    return '-';
  }
}

/** The counted goods of a stored stock-taking, as the store wrote them; none when they do not parse. */
export function takingItems(items: string): StockTakingItem[] {
  try {
    const parsed = JSON.parse(items);
    return Array.isArray(parsed) ? (parsed as StockTakingItem[]) : [];
  } catch {
    return [];
  }
}

/** A number field's value: the number when finite, else the default. */
export function numberOr(value: unknown, fallback: number): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : fallback;
}

/** A rate as a percentage text: at most two decimals, trailing zeros dropped ("12.5%"). */
export function percentText(rate: number): string {
  const fixed = (Math.round(rate * 100 * 100) / 100).toFixed(2);
  return `${fixed.replace(/\.?0+$/, '')}%`;
}
