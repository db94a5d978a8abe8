// The customer form's rules and the CustomerData it sends, shared by the desktop form and the
// phone dialog.
import dayjs, { type Dayjs } from 'dayjs';
import { DATE_FORMAT } from '@/lib/format';
import { displayPhone } from '@/lib/phone';
import { toLevelKey, toLevelLabel } from '@/lib/memberLevels';
import { FIELD_RULES } from '@/lib/fieldRules';
import type { CustomerData } from '@/shell/records.gen';
import type { CustomerRecord } from './records';

export const NAME_RULES = [{ required: true, message: '请输入客户姓名' }, ...FIELD_RULES.customer.name];
export const PHONE_RULES = [{ required: true, message: '请输入手机号' }, ...FIELD_RULES.customer.phone];

/**
 * The fields the forms show another way than they are stored, or send by a rule of their own;
 * every other field a form holds is a text, loaded as stored and sent as typed, so a text field
 * added to a form needs nothing here.
 */
const OWN_KEYS = ['id', 'name', 'phone', 'gender', 'birthday', 'member_level', 'memberLevel', 'balance', 'points'] as const;
const isOwn = (key: string): boolean => (OWN_KEYS as readonly string[]).includes(key);

type Texts = { [K in Exclude<keyof CustomerData, (typeof OWN_KEYS)[number]>]?: string | null };

export type CustomerFormValues = Texts & {
  name?: string;
  phone?: string;
  gender?: string;
  birthday?: Dayjs | null;
  memberLevel?: string;
  balance?: number | null;
  points?: number | null;
};

/** A customer's stored value and points as a form loaded them; a new customer holds 0 and 0. */
export interface Holdings {
  balance: number;
  points: number;
}

export function heldBy(c: CustomerRecord | null | undefined): Holdings {
  return { balance: c?.balance ?? 0, points: c?.points ?? 0 };
}

export const CREATE_DEFAULTS: CustomerFormValues = { gender: '女', memberLevel: '普通会员', birthday: null, notes: '', name: '', phone: '' };

/** A stored gender as the form's choice: 女 / 男; a label stays; another text is kept as it is. */
export function genderChoice(gender: string | null | undefined): string | undefined {
  if (gender === 'female') return '女';
  if (gender === 'male') return '男';
  return gender ? gender : undefined;
}

/** The form's values for an edited customer; the phone masked for users who may not see it. */
export function editValues(c: CustomerRecord, canSeePhone: boolean): CustomerFormValues {
  const birthday = c.birthday ? dayjs(c.birthday, DATE_FORMAT) : null;
  // The record's other texts as stored; those the form has no field for are never read back.
  const texts: Record<string, string> = {};
  for (const [key, value] of Object.entries(c)) if (!isOwn(key) && typeof value === 'string') texts[key] = value;
  return {
    ...texts,
    name: c.name ?? '',
    phone: canSeePhone ? (c.phone ?? '') : displayPhone(c.phone, false, '-'),
    gender: genderChoice(c.gender),
    birthday: birthday && birthday.isValid() ? birthday : null,
    memberLevel: c.member_level ? toLevelLabel(c.member_level) : '普通会员',
    notes: c.notes ?? '',
    ...heldBy(c),
  };
}

/**
 * The `data` of create_customer / update_customer from what the form's fields hold (validateFields
 * gives those and no others). An edit sends an emptied birthday or text as "" so that it clears
 * it (null would keep the old value), and leaves the phone out
 * when its user may not see it, so the masked text never overwrites the stored phone.
 * `holdings`, the balance and points as loaded, is given only for a user who may adjust them
 * (customer.adjust_balance); a figure is sent only when it differs from them, so a save of
 * other fields never writes an old balance over a checkout's debit, and without them neither
 * figure is sent.
 */
export function buildCustomerData(v: CustomerFormValues, opts: { editing: boolean; canSeePhone: boolean; holdings?: Holdings | null }): CustomerData {
  const phone = (v.phone ?? '').trim() === '' ? null : (v.phone ?? '');
  const gender = v.gender === '女' ? 'female' : v.gender === '男' ? 'male' : v.gender ? v.gender : null;
  const birthday = v.birthday ? v.birthday.format(DATE_FORMAT) : opts.editing ? '' : null;
  const texts: Record<string, string | null> = {};
  for (const [key, value] of Object.entries(v)) if (!isOwn(key) && (value == null || typeof value === 'string')) texts[key] = value ? value : opts.editing ? '' : null;
  const data: CustomerData = {
    name: v.name ?? '',
    phone,
    gender,
    birthday,
    member_level: v.memberLevel ? toLevelKey(v.memberLevel) : 'normal',
    points: null,
    balance: null,
    tags: null,
    personality_tags: null,
    allergy_history: null,
    preferred_technician: null,
    preferences: null,
    notes: null,
    ...texts,
  };
  if (opts.holdings) {
    if (v.balance != null && v.balance !== opts.holdings.balance) data.balance = v.balance;
    if (v.points != null && v.points !== opts.holdings.points) data.points = v.points;
  }
  if (opts.editing && !opts.canSeePhone) delete data.phone;
  return data;
}
