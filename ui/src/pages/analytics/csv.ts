// The order-detail export file: a byte order mark, the header row unquoted, then one quoted row
// per order, LF between rows and no final line break.
import type { OrderDetail, OrderItem } from '@/shell/records.gen';
import type { DayRange } from '@/lib/dayRange';
import { numberOr0 } from '@/lib/format';
import { exportStatusLabel } from '@/lib/orderStatus';

export const CSV_HEADER = ['订单号', '时间', '客户', '项目明细', '总金额', '优惠', '实付', '状态'] as const;

// A spreadsheet runs a cell that starts with one of these as a formula.
const FORMULA_START = /^[=+\-@\t\r]/;

/** A cell wrapped in quotes with inner quotes doubled; `text` cells that look like a formula get a leading apostrophe. */
export function csvCell(value: string, text: boolean): string {
  const v = text && FORMULA_START.test(value) ? `'${value}` : value;
  return `"${v.replace(/"/g, '""')}"`;
}

/** The items cell: each named line, "x" and the quantity above 1, joined with "; "; "-" when none. */
export function itemsText(items: readonly OrderItem[] | undefined): string | null {
  const parts = (items ?? [])
    .filter((i) => !!i.item_name)
    .map((i) => (numberOr0(i.quantity) > 1 ? `${i.item_name}x${i.quantity}` : i.item_name));
  return parts.length > 0 ? parts.join('; ') : null;
}

/** The shortest decimal text of an amount; 0 when missing. */
const amountText = (v: unknown): string => String(numberOr0(v));

export function csvRow(d: OrderDetail): string {
  const o = d.order ?? ({} as OrderDetail['order']);
  const items = itemsText(d.items);
  return [
    csvCell(o.order_no ?? '', true),
    csvCell((o.created_at ?? '').replace('T', ' ').slice(0, 19), false),
    csvCell(d.customer_name || '散客', true),
    // "-" for an order without lines is this file's own mark, not a formula.
    items === null ? csvCell('-', false) : csvCell(items, true),
    csvCell(amountText(o.total_amount), false),
    csvCell(amountText(o.discount_amount), false),
    csvCell(amountText(o.final_amount), false),
    csvCell(exportStatusLabel(o.status), true),
  ].join(',');
}

export function ordersCsv(orders: readonly OrderDetail[]): string {
  return '\uFEFF' + [CSV_HEADER.join(','), ...orders.map(csvRow)].join('\n');
}

export const exportFileName = (range: DayRange): string => `订单明细_${range.start}_${range.end}.csv`;
