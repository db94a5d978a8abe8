// What the customer list and the customer detail page make of the customer records: the
// display fields, the money texts, the sorts and the local paging.
import { parseDateText } from '@/lib/format';
import { daysUntilBirthday } from '@/lib/greeting';
import { levelLabelOf } from '@/lib/memberLevels';
import { num, text } from '@/lib/values';
import { genderLabel, type CustomerRecord } from './records';

export { genderLabel, type CustomerRecord };

/** The tag names of a record: a list as it is, a JSON array text parsed, anything else none. */
export function parseTags(tags: unknown): string[] {
  if (Array.isArray(tags)) return tags.map((t) => String(t));
  if (typeof tags !== 'string' || !tags.startsWith('[')) return [];
  try {
    const parsed: unknown = JSON.parse(tags);
    return Array.isArray(parsed) ? parsed.map((t) => String(t)) : [];
  } catch {
    return [];
  }
}

/**
 * A customer as both customer lists show it, the desktop's cards and the phone's. The two lists
 * label one case apart: the desktop shows a gender or level it does not know as its own text,
 * the phone as 女 and 普通会员 (`Road`).
 */
export interface ListCustomer {
  id: string;
  name: string;
  phone: string;
  birthday: string;
  notes: string;
  /** The stored gender and level (normal when none), where an edit starts from. */
  gender: string;
  level: string;
  genderLabel: string;
  levelLabel: string;
  tags: string[];
  lastVisit: string;
  totalSpending: number;
  visitCount: number;
  record: CustomerRecord;
}

/** The full label of a stored level; none or one outside the table is 普通会员. */
export const customerLevelLabel = (level: string): string => levelLabelOf(level) ?? '普通会员';

/** Which list a card is for: only the labels of an unknown gender or level differ. */
export type Road = 'desktop' | 'phone';

export function toListCustomer(r: CustomerRecord, road: Road = 'desktop'): ListCustomer {
  const gender = text(r.gender);
  const level = text(r.member_level) || 'normal';
  const phone = road === 'phone';
  return {
    id: text(r.id),
    name: text(r.name),
    phone: text(r.phone),
    birthday: text(r.birthday),
    notes: text(r.notes),
    gender,
    level,
    genderLabel: phone ? genderLabel(gender, '女') : genderLabel(gender),
    levelLabel: phone ? customerLevelLabel(level) : (levelLabelOf(level) ?? level),
    tags: parseTags(r.tags),
    lastVisit: text(r.last_visit),
    totalSpending: num(r.total_spending),
    visitCount: num(r.visit_count),
    record: r,
  };
}

const thousands = (n: number): string => n.toLocaleString('zh-CN');

/** "¥" and the amount with thousands separators. */
export function yuanText(amount: number): string {
  return `¥${thousands(amount)}`;
}

export const thousandsText = thousands;

export type SortOrder = 'birthday' | 'lastVisit' | 'spending' | 'visitCount';

export const SORT_OPTIONS: readonly { value: SortOrder; label: string }[] = [
  { value: 'birthday', label: '生日临近' },
  { value: 'lastVisit', label: '最近来访' },
  { value: 'spending', label: '消费金额' },
  { value: 'visitCount', label: '到店次数' },
];

/** A new list in the chosen order; the sort is stable. */
export function sortCustomers(list: readonly ListCustomer[], order: SortOrder): ListCustomer[] {
  const out = [...list];
  switch (order) {
    case 'birthday': {
      const days = new Map(out.map((c) => [c, daysUntilBirthday(c.birthday)]));
      return out.sort((a, b) => {
        const da = days.get(a)!;
        const db = days.get(b)!;
        return da === db ? 0 : da < db ? -1 : 1;
      });
    }
    case 'lastVisit':
      // A customer without a readable visit compares equal to every other one.
      return out.sort((a, b) => {
        const va = parseDateText(a.lastVisit);
        const vb = parseDateText(b.lastVisit);
        if (!va || !vb) return 0;
        return vb.valueOf() - va.valueOf();
      });
    case 'spending':
      return out.sort((a, b) => b.totalSpending - a.totalSpending);
    case 'visitCount':
      return out.sort((a, b) => b.visitCount - a.visitCount);
  }
}

/** The `total` of a paged answer (beside its `data`), else the fallback. */
export function totalOf(reply: unknown, fallback: number): number {
  const t = reply !== null && typeof reply === 'object' ? (reply as { total?: unknown }).total : undefined;
  return typeof t === 'number' ? t : fallback;
}

export const CARDS_PER_PAGE = 30;

/** The cards of a page: a page beyond the last shows the first page's cards. */
export function pageOf<T>(list: readonly T[], page: number, perPage = CARDS_PER_PAGE): { rows: T[]; page: number; pages: number } {
  const pages = Math.ceil(list.length / perPage);
  const shown = page >= 1 && page <= pages ? page : 1;
  return { rows: list.slice((shown - 1) * perPage, shown * perPage), page: shown, pages };
}

/** The avatar's gradients, picked by the first character's code. */
export const AVATAR_GRADIENTS: readonly [string, string][] = [
  ['#B76E79', '#D4A0A7'],
  ['#D4A574', '#E8C9A0'],
  ['#722ED1', '#B37FEB'],
  ['#1890FF', '#69C0FF'],
  ['#52C41A', '#95DE64'],
  ['#FA8C16', '#FFC069'],
  ['#EB2F96', '#FF85C0'],
  ['#13C2C2', '#5CDBD3'],
];

export function avatarGradient(name: string): string {
  const code = name.length > 0 ? name.charCodeAt(0) : 0;
  const [from, to] = AVATAR_GRADIENTS[code % AVATAR_GRADIENTS.length];
  return `linear-gradient(135deg, ${from}, ${to})`;
}

// ---------------------------------------------------------------- detail page

export interface DetailView {
  id: string;
  name: string;
  phone: string;
  birthday: string;
  gender: string;
  genderLabel: string;
  levelLabel: string;
  memberSince: string;
  tags: string[];
  totalSpending: number;
  visitCount: number;
  averageOrder: number;
  balance: number;
  points: number;
  notes: string;
}

export function toDetailView(r: CustomerRecord): DetailView {
  const g = text(r.gender);
  const level = text(r.member_level);
  const total = num(r.total_spending);
  const visits = num(r.visit_count);
  return {
    id: text(r.id),
    name: text(r.name),
    phone: text(r.phone),
    birthday: text(r.birthday),
    gender: g,
    genderLabel: genderLabel(g, '女'),
    levelLabel: customerLevelLabel(level),
    memberSince: text(r.join_date),
    tags: parseTags(r.tags),
    totalSpending: total,
    visitCount: visits,
    averageOrder: visits > 0 ? Math.round(total / visits) : 0,
    balance: num(r.balance),
    points: num(r.points),
    notes: text(r.notes),
  };
}

type Entry = Record<string, unknown>;
const obj = (v: unknown): Entry => (v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Entry) : {});
const first = (...vs: unknown[]): unknown => vs.find((v) => v !== undefined && v !== null && v !== '');

export interface OrderRow {
  key: string;
  date: string;
  items: string;
  amount: number;
  technician: string;
  status: string;
  statusText: string;
}

const ORDER_STATUS: Record<string, string> = { completed: '已完成', voided: '已作废' };

/**
 * One row per order of the purchase tab. The customer's order list carries each line's
 * technician by id only, so `staff` (employee id to name) names the recorded technician.
 */
export function orderRows(entries: readonly unknown[], staff: Readonly<Record<string, string>> = {}): OrderRow[] {
  return entries.map((raw, i) => {
    const e = obj(raw);
    const o = obj(e.order);
    const date = text(first(e.created_at, o.created_at));
    const items = e.items;
    let itemText = '-';
    let technicians: string[] = [];
    if (Array.isArray(items)) {
      itemText = items.map((it) => text(first(obj(it).item_name, obj(it).name))).join('、');
      technicians = [...new Set(items.map((it) => text(obj(it).technician_name) || staff[text(obj(it).technician_id)] || '').filter((t) => t !== ''))];
    } else if (typeof items === 'string') {
      itemText = items;
    }
    const status = text(first(e.status, o.status));
    return {
      key: text(first(e.id, o.id)) || String(i),
      date: date === '' ? '-' : date.slice(0, 10),
      items: itemText,
      amount: num(first(e.final_amount, o.final_amount)),
      technician: technicians.length > 0 ? technicians.join('、') : '-',
      status,
      statusText: ORDER_STATUS[status] ?? (status === '' ? '-' : status),
    };
  });
}

export interface AppointmentItem {
  key: string;
  status: string;
  service: string;
  time: string;
  technician: string;
  duration: string;
}

function serviceText(a: Entry, e: Entry): string {
  const items = first(e.service_items, a.service_items);
  if (items !== undefined) {
    if (Array.isArray(items)) return items.map((s) => text(first(obj(s).name, obj(s).service_name))).join('、');
    return String(items);
  }
  return text(first(e.service, a.service, e.service_name, a.service_name)) || '-';
}

/** One timeline item per appointment of the appointment tab, in answer order. */
export function appointmentItems(entries: readonly unknown[]): AppointmentItem[] {
  return entries.map((raw, i) => {
    const e = obj(raw);
    const a = e.appointment !== undefined && e.appointment !== null ? obj(e.appointment) : e;
    const duration = first(a.duration);
    return {
      key: text(a.id) || String(i),
      status: text(a.status),
      service: serviceText(a, e),
      time: text(first(a.appointment_time, a.date)) || '-',
      technician: text(first(e.technician_name, a.technician_name, e.technician, a.technician)) || '-',
      duration: duration === undefined ? '-' : `${String(duration)}分钟`,
    };
  });
}

export interface FollowUpItem {
  key: string;
  type: string;
  date: string;
  operator: string;
  content: string;
}

/** One timeline item per follow-up; the date falls back to when it was written. */
export function followUpItems(entries: readonly unknown[]): FollowUpItem[] {
  return entries.map((raw, i) => {
    const e = obj(raw);
    return {
      key: text(e.id) || String(i),
      type: text(e.type),
      date: text(first(e.date, e.created_at)),
      operator: text(e.operator),
      content: text(e.content),
    };
  });
}
