// Money and date texts. Stored times are local "YYYY-MM-DD HH:MM:SS" texts: they are parsed
// with dayjs and an explicit format, never with new Date(text), which WebKitGTK refuses for
// this form.
import dayjs, { type Dayjs } from 'dayjs';
import customParseFormat from 'dayjs/plugin/customParseFormat';

dayjs.extend(customParseFormat);

export const STAMP_FORMAT = 'YYYY-MM-DD HH:mm:ss';
export const DATE_FORMAT = 'YYYY-MM-DD';

/** Cents, halves upward: Math.round rounds .5 toward positive infinity. */
export function roundMoney(amount: number): number {
  return Math.round(amount * 100) / 100;
}

/** "¥128.00"; `fallback` (default "¥-") for a missing or non-finite amount. */
export function formatMoney(amount: number | null | undefined, fallback = '¥-'): string {
  if (typeof amount !== 'number' || !Number.isFinite(amount)) return fallback;
  return `¥${roundMoney(amount).toFixed(2)}`;
}

/**
 * A stored time or date text as a dayjs value: "YYYY-MM-DD HH:MM:SS", or "YYYY-MM-DD" alone;
 * null for anything else.
 */
export function parseDateText(text: string | null | undefined): Dayjs | null {
  if (!text) return null;
  const t = text.trim();
  const d = dayjs(t, t.length > 10 ? STAMP_FORMAT : DATE_FORMAT, true);
  return d.isValid() ? d : null;
}

/** A stored time or date text shown in `format`; `fallback` when it cannot be read. */
export function formatDateText(text: string | null | undefined, format: string, fallback = '-'): string {
  const d = parseDateText(text);
  return d ? d.format(format) : fallback;
}

/** Now as a stored time text. */
export function nowText(): string {
  return dayjs().format(STAMP_FORMAT);
}

/** A finite number, else 0: figures a record lacks read as 0. */
export function numberOr0(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** "¥1,234.5": the locale's grouping, at most three decimals; a missing amount reads 0. */
export function formatYuan(amount: unknown): string {
  return `¥${numberOr0(amount).toLocaleString('zh-CN')}`;
}

/**
 * Money as every page shows a total: under ¥10,000 in yuan ("¥383.2", "¥9,999.5"), from
 * ¥10,000 on in 万 with one decimal ("¥1.2万").
 */
export function moneyText(amount: unknown): string {
  const n = numberOr0(amount);
  if (Math.abs(n) >= 10000) return `¥${(n / 10000).toFixed(1)}万`;
  return formatYuan(n);
}

/** What a page shows for a figure the service withheld (answered null without its key). */
export const WITHHELD = '—';

/** A figure as numberOr0, except null: a figure withheld stays null. */
export function figureOrNull(value: unknown): number | null {
  return value === null ? null : numberOr0(value);
}

/** moneyText, or "—" for a withheld (null) amount. */
export function moneyTextOrWithheld(amount: number | null | undefined): string {
  return amount === null ? WITHHELD : moneyText(amount);
}
