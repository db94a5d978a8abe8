// What the phone customer page makes of the customer cards: the shown list, the short level
// labels, and the data its dialog sends (the desktop form's rules and builder).
import { sortByUpcomingBirthday } from '@/lib/greeting';
import { levelColorOf } from '@/lib/memberLevels';
import { buildCustomerData, type CustomerFormValues } from '@/features/customer/customerData';
import type { CustomerData } from '@/shell/records.gen';
import { customerLevelLabel, type ListCustomer } from '@/features/customer/customerView';

/** The card's short label (普通, 银卡, 金卡, 钻石, 黑卡) of a stored level and its colour. */
export function shortLevel(level: string): { label: string; color: string } {
  const full = customerLevelLabel(level);
  return { label: full.replace('会员', ''), color: levelColorOf(full) };
}

/** The customers whose name or phone holds the text (as typed), by the coming birthday. */
export function shownCustomers(list: readonly ListCustomer[], search: string): ListCustomer[] {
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
