// What the phone customer page makes of the customer records: its cards, the shown list, the
// short level labels, and the data its dialog sends (the desktop form's rules and builder).
import { sortByUpcomingBirthday } from '@/lib/greeting';
import { levelColorOf, levelLabelOf } from '@/lib/memberLevels';
import { buildCustomerData, type CustomerFormValues } from '@/features/customer/customerData';
import type { CustomerData } from '@/shell/records.gen';
import { parseTags, type CustomerRecord } from '@/features/customer/customerView';
import { num, text } from '@/lib/values';

export interface MobileCustomer {
  id: string;
  name: string;
  phone: string;
  notes: string;
  birthday: string;
  /** The stored gender, kept for the dialog. */
  gender: string;
  genderLabel: string;
  memberLevel: string;
  totalSpending: number;
  visitCount: number;
  lastVisit: string;
  tags: string[];
}

const pick = (r: CustomerRecord, snake: string, camel: string): unknown => (r[snake] !== undefined && r[snake] !== null ? r[snake] : r[camel]);

export function toMobileCustomer(r: CustomerRecord): MobileCustomer {
  const gender = text(r.gender);
  return {
    id: text(r.id),
    name: text(r.name),
    phone: text(r.phone),
    notes: text(r.notes),
    birthday: text(r.birthday),
    gender,
    genderLabel: gender === 'male' ? '男' : '女',
    memberLevel: text(pick(r, 'member_level', 'memberLevel')) || 'normal',
    totalSpending: num(pick(r, 'total_spending', 'totalSpending')),
    visitCount: num(pick(r, 'visit_count', 'visitCount')),
    lastVisit: text(pick(r, 'last_visit', 'lastVisit')),
    tags: parseTags(r.tags),
  };
}

/** The full label of a level; an unknown level shows as normal. */
export const fullLevelLabel = (level: string): string => levelLabelOf(level) ?? '普通会员';

/** The card's short label (普通, 银卡, 金卡, 钻石, 黑卡) and its colour. */
export function shortLevel(level: string): { label: string; color: string } {
  const full = fullLevelLabel(level);
  return { label: full.replace('会员', ''), color: levelColorOf(full) };
}

/** The customers whose name or phone holds the text (as typed), by the coming birthday. */
export function shownCustomers(list: readonly MobileCustomer[], search: string): MobileCustomer[] {
  const matching = search === '' ? list : list.filter((c) => c.name.includes(search) || c.phone.includes(search));
  return sortByUpcomingBirthday(matching);
}

const EDIT_KEYS = ['name', 'phone', 'gender', 'birthday', 'member_level', 'notes'] as const;

/** The dialog's `data`: the whole record to add, the six fields of an edit. */
export function mobileCustomerData(v: CustomerFormValues, opts: { editing: boolean; canSeePhone: boolean }): CustomerData {
  const data = buildCustomerData(v, opts);
  if (!opts.editing) return data;
  const edit: CustomerData = {};
  for (const key of EDIT_KEYS) if (key in data) edit[key] = data[key];
  return edit;
}
