// The activation and care tabs' pure rules: churn tiers of customers who stopped coming, the
// queue of care occasions, and the readers of the two AI replies. "now" is a parameter so the
// rules can be checked at any date; stored times are read with an explicit format.
import dayjs, { type Dayjs } from 'dayjs';
import { daysUntilBirthday } from '@/lib/greeting';
import { parseDateText } from '@/lib/format';
import { extractContentText, parseAiJson, stripThinkTags } from '@/lib/platformSpecs';
import type { Customer } from '@/shell/records.gen';

/** The fields of a customer record these rules read. */
export type VisitedCustomer = { id: string } & { [K in 'name' | 'birthday' | 'last_visit' | 'total_spending' | 'created_at']?: Customer[K] | null };

export type ChurnTier = 'light' | 'medium' | 'heavy';

export const CHURN_TIERS: { key: ChurnTier; label: string; color: string; background: string }[] = [
  { key: 'light', label: '轻度流失', color: '#FAAD14', background: 'rgba(250,173,20,0.1)' },
  { key: 'medium', label: '中度流失', color: '#FA8C16', background: 'rgba(250,140,22,0.1)' },
  { key: 'heavy', label: '重度流失', color: '#FF4D4F', background: 'rgba(255,77,79,0.1)' },
];

export interface DormantCustomer {
  id: string;
  name: string;
  lastVisit: string;
  totalSpending: number;
  days: number;
  tier: ChurnTier;
}

const lastVisitOf = (c: VisitedCustomer) => c.last_visit ?? null;
const numberOf = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** Whole days (rounded down) from a stored time to now; null when the text cannot be read. */
export function daysSince(text: string | null | undefined, now: Dayjs = dayjs()): number | null {
  const then = parseDateText(text);
  return then ? now.diff(then, 'day') : null;
}

/** The tier of a customer away this many days: 15 to 30 light, to 60 medium, beyond heavy. */
export function churnTierOf(days: number): ChurnTier | null {
  if (days > 60) return 'heavy';
  if (days > 30) return 'medium';
  if (days >= 15) return 'light';
  return null;
}

/** Customers away 15 days or more, longest away first; those never seen are left out. */
export function dormantCustomers(records: VisitedCustomer[], now: Dayjs = dayjs()): DormantCustomer[] {
  const out: DormantCustomer[] = [];
  for (const c of records) {
    const last = lastVisitOf(c);
    const days = daysSince(last, now);
    const tier = days === null ? null : churnTierOf(days);
    if (days === null || tier === null) continue;
    out.push({ id: c.id, name: c.name || '未知', lastVisit: last ?? '', totalSpending: numberOf(c.total_spending), days, tier });
  }
  // Array.prototype.sort is stable: equal days keep the list's order.
  return out.sort((a, b) => b.days - a.days);
}

export type CareKind = 'birthday' | 'post_service' | 'season' | 'holiday' | 'anniversary';
export type Urgency = 'high' | 'medium' | 'low';

export const CARE_KINDS: { value: CareKind; label: string; color: string }[] = [
  { value: 'birthday', label: '生日关怀', color: '#FF6B8A' },
  { value: 'post_service', label: '术后关怀', color: '#52C41A' },
  { value: 'season', label: '换季提醒', color: '#FA8C16' },
  { value: 'holiday', label: '节日问候', color: '#1890FF' },
  { value: 'anniversary', label: '到店纪念', color: '#D4A574' },
];

export const CARE_TONES = [
  { value: '温暖', label: '温暖亲切' },
  { value: '专业', label: '专业正式' },
  { value: '活泼', label: '活泼有趣' },
];

export const URGENCY_COLORS: Record<Urgency, string> = { high: '#FF4D4F', medium: '#FA8C16', low: '#1890FF' };
const URGENCY_ORDER: Urgency[] = ['high', 'medium', 'low'];

export interface CareTask {
  customerId: string;
  customerName: string;
  type: CareKind;
  detail: string;
  urgency: Urgency;
}

/**
 * The care occasions of the coming two weeks: birthdays (0 to 14 days ahead), visits 5 to 10
 * days ago, and visit anniversaries (0 to 14 days ahead, at least one year). A date that has
 * passed this year counts toward next year, so early-January occasions queue in late December.
 * Sorted by urgency, list order kept within one urgency.
 */
export function careQueue(records: VisitedCustomer[], now: Dayjs = dayjs()): CareTask[] {
  // Calendar days: from today's midnight, tomorrow is 1 whatever the hour.
  const today = now.startOf('day');
  const tasks: CareTask[] = [];
  for (const c of records) {
    const task = (type: CareKind, detail: string, urgency: Urgency) => tasks.push({ customerId: c.id, customerName: c.name ?? '', type, detail, urgency });
    const birthday = daysUntilBirthday(c.birthday, today);
    if (birthday >= 0 && birthday <= 14) task('birthday', birthday === 0 ? '今天生日' : `${birthday}天后生日`, birthday <= 3 ? 'high' : 'medium');
    const since = daysSince(lastVisitOf(c), now);
    if (since !== null && since >= 5 && since <= 10) task('post_service', `${since}天前到店`, 'low');
    const created = parseDateText((c.created_at ?? '').slice(0, 10));
    if (created) {
      const days = daysUntilBirthday(created.format('YYYY-MM-DD'), today);
      const years = today.add(days, 'day').year() - created.year();
      if (days >= 0 && days <= 14 && years >= 1) task('anniversary', `${years}周年，${days === 0 ? '今天' : `${days}天后`}`, days <= 3 ? 'medium' : 'low');
    }
  }
  return URGENCY_ORDER.flatMap((u) => tasks.filter((t) => t.urgency === u));
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const asText = (v: unknown): string => (v === undefined || v === null ? '' : typeof v === 'string' ? v : JSON.stringify(v));

/** The text of a command's answer: itself when text, else the first present member, as JSON text when not text. */
export function replyText(reply: unknown, members: string[]): string {
  if (typeof reply === 'string') return reply;
  if (!isObj(reply)) return '';
  const key = members.find((m) => reply[m] !== undefined && reply[m] !== null);
  return key === undefined ? '' : asText(reply[key]);
}

const messageOf = (v: unknown): string => (isObj(v) ? asText(v.content ?? v.text ?? v.message) : '');

/** The wake-up message of an `ai_dormant_wakeup` answer: the first message's text, else the reply's readable text. */
export function wakeupMessage(reply: unknown): string {
  const clean = stripThinkTags(replyText(reply, ['data', 'messages']));
  const doc = parseAiJson(clean);
  const list = Array.isArray(doc) ? doc : isObj(doc) && Array.isArray(doc.messages) ? doc.messages : [];
  return list.length > 0 ? messageOf(list[0]) : extractContentText(clean);
}

/** The care message of an `ai_customer_care` answer: a JSON reply's content, else the text as it came. */
export function careMessage(reply: unknown): string {
  const text = replyText(reply, ['data', 'content']);
  try {
    return messageOf(JSON.parse(text));
  } catch {
    return text;
  }
}
