// The member level tab's rules: what a level card says, the values its editor starts from, and
// the configuration a save sends.
import { firstRefusal, memberLevelChecks } from '@/lib/fieldRules';
import type { MemberLevelConfig } from '@/shell/records.gen';

export type MemberLevelRow = MemberLevelConfig;

export interface PendingLevel {
  label: string;
  color: string;
  min_spending: number | null;
  discountPercent: number | null;
  pointsRate: number | null;
  benefits: string[];
}

/** The benefit names of the stored text; an empty text or one that is no list of names gives none. */
export function parseBenefits(text: string | null | undefined): string[] {
  if (!text) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? parsed.filter((b): b is string => typeof b === 'string') : [];
  } catch {
    return [];
  }
}

/** The texts of a level card in view mode. */
export function levelCardTexts(row: MemberLevelRow): { threshold: string; discount: string; saving: string; points: string; benefits: string[] } {
  return {
    threshold: `¥${row.min_spending}`,
    discount: `${Math.round(row.discount_rate * 100)}%`,
    saving: row.discount_rate < 1 ? ` (省${Math.round((1 - row.discount_rate) * 100)}%)` : '',
    points: `${row.points_rate}x`,
    benefits: parseBenefits(row.benefits),
  };
}

/** The editor's values for a card. */
export function startEdit(row: MemberLevelRow): PendingLevel {
  return {
    label: row.label,
    color: row.color,
    min_spending: row.min_spending,
    discountPercent: Math.round(row.discount_rate * 100),
    pointsRate: Math.round(row.points_rate * 10) / 10,
    benefits: parseBenefits(row.benefits),
  };
}

/** The benefits typed as text: cut at both commas, empty pieces dropped, the rest as typed. */
export function splitBenefits(text: string): string[] {
  return text.split(/[,，]/).filter((b) => b !== '');
}

export const joinBenefits = (list: readonly string[]): string => list.join('，');

/** A number field's content as a number; an emptied field is 0. */
export function fieldNumber(value: number | string | null | undefined): number {
  if (value === null || value === undefined || value === '') return 0;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : 0;
}

/**
 * The `config` of update_member_level. The stored icon goes back as it is, since the command
 * writes every column and no field here edits the icon.
 */
export function buildLevelConfig(row: MemberLevelRow, p: PendingLevel) {
  return {
    level: row.level,
    label: p.label !== '' ? p.label : row.label,
    color: p.color ? p.color : row.color,
    min_spending: p.min_spending ?? row.min_spending,
    discount_rate: p.discountPercent ? p.discountPercent / 100 : 1.0,
    points_rate: p.pointsRate ? p.pointsRate : 1,
    benefits: JSON.stringify(p.benefits),
    icon: row.icon ?? '',
    sort_order: row.sort_order,
  };
}

/**
 * Why the editor's values cannot be saved, in the command's words, or null. The discount is
 * the share of the price the level pays, shown in percent; an empty field saves its default.
 */
export function levelRefusal(p: PendingLevel): string | null {
  const percent = p.discountPercent ?? 100;
  return firstRefusal(memberLevelChecks(p.label, p.min_spending ?? 0, percent, p.pointsRate ?? 1));
}
