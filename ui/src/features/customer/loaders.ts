// The customer lists the AI workbench's pickers and queues read: the picker's options, every
// customer of the store, and one customer read afresh.
import { sortByUpcomingBirthday } from '@/lib/greeting';
import { callCommand } from '@/shell/bridge';
import { collectPages } from '@/shell/reply';
import { useCommand } from '@/shell/useCommand';
import { customerOf, customersOf, memberLevelOf, type CustomerRecord } from './records';

export interface CustomerOption {
  value: string;
  label: string;
  raw: CustomerRecord;
}

export function customerOptions(records: CustomerRecord[]): CustomerOption[] {
  return records.map((c) => ({ value: c.id, label: `${c.name ?? ''} - ${memberLevelOf(c)}`, raw: c }));
}

const NO_OPTIONS: CustomerOption[] = [];

/**
 * The customers a picker offers: the first page in nearest-birthday order, and for a typed search
 * the store's own matches, so every customer can be found, not only the newest page. A failed call
 * keeps the list shown; a reply that arrives after a newer search is dropped.
 */
export function useCustomerOptions(search = '') {
  const loaded = useCommand(async () => {
    const text = search.trim();
    const answer = await callCommand('get_customers', text === '' ? { page: 1, perPage: 500 } : { page: 1, perPage: 500, search: text });
    return customerOptions(sortByUpcomingBirthday(customersOf(answer)));
  }, [search]);
  const setOptions = (update: (list: CustomerOption[]) => CustomerOption[]) => loaded.set((list) => update(list ?? NO_OPTIONS));
  return { options: loaded.data ?? NO_OPTIONS, loading: loaded.loading, setOptions };
}

const NO_CUSTOMERS: CustomerRecord[] = [];

/**
 * Every customer of the store, read page by page (a page holds at most 100), for the lists that
 * must see them all. A failed read leaves the list empty, without a message.
 */
export function useAllCustomers() {
  const loaded = useCommand(() => collectPages<CustomerRecord>((page) => callCommand('get_customers', { page, perPage: 100 })).catch(() => []), []);
  return { customers: loaded.data ?? NO_CUSTOMERS, loading: loaded.loading };
}

/** The customer's record read afresh, wherever it stands in the list; undefined when gone. */
export async function reloadCustomer(id: string): Promise<CustomerRecord | undefined> {
  return customerOf(await callCommand('get_customer', { id }), id);
}
