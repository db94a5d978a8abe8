// A second customer may share a phone (a mother and her daughter), but whoever types it is told
// whose it is already, so the cashier and the bookings pick the right one by name; saving it,
// at an add as at an edit, asks first.
import { useEffect, useState } from 'react';
import { isPhone } from '@/lib/fieldRules';
import { callCommand } from '@/shell/bridge';
import { unwrapPage } from '@/shell/reply';

/** The warning for the customers that already hold `phone` (others than `selfId`); null for none. */
export function duplicatePhoneText(phone: string, rows: readonly Record<string, unknown>[], selfId?: string | null): string | null {
  const names = rows.filter((r) => r.phone === phone && r.id !== selfId).map((r) => (typeof r.name === 'string' ? r.name : ''));
  return names.length === 0 ? null : `该手机号已有客户：${names.join('、')}`;
}

/** The warning for a phone the store would take, looked up now; a failed look-up warns of nothing. */
export async function findDuplicatePhone(phone: string, selfId?: string | null): Promise<string | null> {
  const wanted = phone.trim();
  if (!isPhone(wanted)) return null;
  try {
    const reply = await callCommand('get_customers', { page: 1, perPage: 100, search: wanted });
    return duplicatePhoneText(wanted, unwrapPage<Record<string, unknown>>(reply).rows, selfId);
  } catch {
    return null;
  }
}

/** The warning for a complete phone number as it is typed. */
export function useDuplicatePhone(phone: string | undefined, selfId?: string | null): string | null {
  const [found, setFound] = useState<{ phone: string; text: string | null } | null>(null);
  const wanted = (phone ?? '').trim();
  const complete = isPhone(wanted);
  useEffect(() => {
    if (!complete) return;
    let live = true;
    void findDuplicatePhone(wanted, selfId).then((text) => live && setFound({ phone: wanted, text }));
    return () => {
      live = false;
    };
  }, [wanted, complete, selfId]);
  return complete && found?.phone === wanted ? found.text : null;
}
