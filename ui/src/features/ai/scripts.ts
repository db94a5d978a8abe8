// The sales scripts' pure rules: the four-step script read from any reply, the AI-tag chips of a
// customer, the copied text, and the per-device favourites library ("ai_sales_scripts_favorites").
import { extractContentText, parseAiJson, stripThinkTags } from '@/lib/platformSpecs';
import { storedTagGroups, type TagGroups } from './memory';

export type StepKey = 'opening' | 'approach' | 'objection_handling' | 'closing';

export interface SalesScript {
  analysis: string;
  customer_reading: { preferences: string[]; communication_tip: string; spending_level: string };
  script: Record<StepKey, string>;
  follow_up: string;
}

export const STEPS: { key: StepKey; label: string; badge: number }[] = [
  { key: 'opening', label: '开场切入', badge: 1 },
  { key: 'approach', label: '切入正题', badge: 2 },
  { key: 'objection_handling', label: '化解异议', badge: 3 },
  { key: 'closing', label: '促单成交', badge: 4 },
];

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const str = (v: unknown): string => (v === undefined || v === null ? '' : typeof v === 'string' ? v : JSON.stringify(v));
const first = (...vs: unknown[]): string => str(vs.find((v) => v !== undefined && v !== null));

/** The shown script of an `ai_sales_scripts` reply; prose without JSON becomes the opening. */
export function normalizeSalesScript(reply: unknown): SalesScript {
  let text: string;
  if (typeof reply === 'string') text = reply;
  else if (isObj(reply) && reply.data !== undefined) text = str(reply.data);
  else text = JSON.stringify(reply ?? null);
  const clean = stripThinkTags(text);
  const doc = parseAiJson(clean);
  if (!isObj(doc)) {
    return {
      analysis: '',
      customer_reading: { preferences: [], communication_tip: '', spending_level: '' },
      script: { opening: extractContentText(clean), approach: '', objection_handling: '', closing: '' },
      follow_up: '',
    };
  }
  const reading = isObj(doc.customer_reading) ? doc.customer_reading : {};
  const script = isObj(doc.script) ? doc.script : {};
  return {
    analysis: str(doc.analysis),
    customer_reading: {
      preferences: Array.isArray(reading.preferences) ? reading.preferences.map(str) : [],
      communication_tip: str(reading.communication_tip),
      spending_level: str(reading.spending_level),
    },
    script: {
      opening: first(script.opening, doc.opening),
      approach: first(script.approach, doc.reason),
      objection_handling: first(script.objection_handling, doc.objection_handling),
      closing: first(script.closing, doc.closing),
    },
    follow_up: str(doc.follow_up),
  };
}

/** The copied script: each non-empty step as "【label】" and its text, an empty line between. */
export function scriptCopyText(script: Record<StepKey, string>): string {
  return STEPS.filter((s) => script[s.key] !== '')
    .map((s) => `【${s.label}】\n${script[s.key]}`)
    .join('\n\n');
}

export interface TagChip {
  text: string;
  color: string;
}

const CHIP_COLORS: [keyof TagGroups, string][] = [
  ['positive', '#52C41A'],
  ['risk', '#FA8C16'],
  ['opportunity', '#1890FF'],
];

/** At most 8 chips of a customer's ai_tags: its tags object's groups, none for text that doesn't parse. */
export function aiTagChips(aiTags: string | null | undefined): TagChip[] {
  const tags = storedTagGroups(aiTags);
  if (!tags) return [];
  return CHIP_COLORS.flatMap(([k, color]) => tags[k].map((text) => ({ text, color }))).slice(0, 8);
}

export type Outcome = 'converted' | 'partial' | 'not_converted';

export interface FavoriteScript {
  id: string;
  customerId: string;
  customerName: string;
  dilemma: string;
  targetProductName?: string;
  tone: string;
  timestamp: number;
  result: SalesScript;
  outcome?: Outcome;
}

export const FAVORITES_KEY = 'ai_sales_scripts_favorites';

/** The stored library; a value that does not parse (or is no list) reads as empty. */
export function readFavorites(stored: string | null): FavoriteScript[] {
  if (!stored) return [];
  try {
    const v = JSON.parse(stored);
    return Array.isArray(v) ? (v.filter(isObj) as unknown as FavoriteScript[]) : [];
  } catch {
    return [];
  }
}

export const isFavorite = (list: FavoriteScript[], customerId: string, dilemma: string) => list.some((f) => f.customerId === customerId && f.dilemma === dilemma.trim());

/** 收藏 on the shown script: removes its entry when it is one, else adds it first. */
export function toggleFavorite(list: FavoriteScript[], entry: Omit<FavoriteScript, 'id'>): { list: FavoriteScript[]; added: boolean } {
  const dilemma = entry.dilemma.trim();
  if (isFavorite(list, entry.customerId, dilemma)) return { list: list.filter((f) => !(f.customerId === entry.customerId && f.dilemma === dilemma)), added: false };
  return { list: [{ id: `fav_${entry.timestamp}`, ...entry, dilemma }, ...list], added: true };
}

/** 重置 toggles between the two outcomes: not_converted becomes converted, anything else not_converted. */
export const resetOutcome = (o: Outcome | undefined): Outcome => (o === 'not_converted' ? 'converted' : 'not_converted');
