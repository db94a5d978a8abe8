// The customer family's answers as the records the native side writes: get_customers and
// get_customer answer these snake_case fields and no others, so the pages read them by name.
import { memberLevelLabel } from '@/lib/labels';
import { text } from '@/lib/values';
import type { Customer } from '@/shell/records.gen';
import { unwrapData, unwrapList, type AnswerRecord } from '@/shell/reply';

/** A customer as a list or a lookup answers it. */
export type CustomerRecord = AnswerRecord<Customer>;

/** The customers of a list answer, bare or enveloped; [] for anything else. */
export const customersOf = (answer: unknown): CustomerRecord[] => unwrapList<CustomerRecord>(answer);

/** The customer of a lookup answer when it is the one asked for; undefined when gone. */
export function customerOf(answer: unknown, id: string): CustomerRecord | undefined {
  const record = unwrapData<unknown>(answer);
  return record !== null && typeof record === 'object' && (record as { id?: unknown }).id === id ? (record as CustomerRecord) : undefined;
}

/**
 * 女 / 男 for the stored genders, none as 女; another text as itself, or as `other` when given
 * (the detail views show every gender but "male" as 女).
 */
export function genderLabel(gender: unknown, other?: string): string {
  const g = text(gender);
  if (g === 'male') return '男';
  if (g === 'female' || g === '') return '女';
  return other ?? g;
}

/** The level of a record as its label; none as 普通会员. */
export const memberLevelOf = (c: Pick<CustomerRecord, 'member_level'>): string => memberLevelLabel(c.member_level);
