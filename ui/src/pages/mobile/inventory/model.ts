// The phone stock page's goods row: a product as the page shows it, and its low-stock rule.
import type { ProductRecord } from '@/features/inventory/stock';
import type { CSSProperties } from 'react';
import { num } from '@/lib/values';
import type { BeautyColors } from '@/shell/themes';

export interface Item {
  id: string;
  name: string;
  category: string;
  type: string;
  price: number;
  stock: number;
  threshold: number;
  unit: string;
}

export type Tab = 'all' | 'alert' | 'stocktake' | 'records';

export const toItem = (p: ProductRecord): Item => ({
  id: p.id,
  name: p.name ?? '',
  category: p.category ?? '',
  type: p.type ?? 'product',
  price: num(p.price, 0),
  stock: num(p.stock_quantity, 0),
  threshold: num(p.low_stock_threshold, 10),
  unit: p.unit ?? '件',
});
export const NO_ITEMS: Item[] = [];
export const isLow = (i: Item) => i.stock <= i.threshold;

/** The card every row of the page sits in. */
export const stockCardStyle = (P: BeautyColors): CSSProperties => ({ background: P.surface, border: `1px solid ${P.cardBorder}`, borderRadius: 16, boxShadow: P.shadowCard, padding: 12, marginBottom: 10 });
