// The cashier's customer: the search over the loaded and the stored customers, the tabs, the
// booking a customer was taken from, and the coupons of the customer chosen.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { CouponOption } from '@/features/order/cart';
import { sortByUpcomingBirthday } from '@/lib/greeting';
import { callCommand } from '@/shell/bridge';
import type { AppointmentWithDetails } from '@/shell/records.gen';
import { unwrapList, unwrapObject, unwrapPage } from '@/shell/reply';
import type { CustomerRecord } from '@/features/customer/records';
import type { CustomerTab } from './CustomerStep';
import { appointmentGuest, couponOption, customerMatches, customerOption, WALK_IN, type CustomerOption } from './model';

export function useCustomerChoice(customers: readonly CustomerOption[]) {
  const [customer, setCustomer] = useState<CustomerOption | null>(null);
  const [search, setSearch] = useState('');
  const [found, setFound] = useState<{ search: string; rows: CustomerOption[] } | null>(null);
  const [gridPage, setGridPage] = useState(1);
  const [tab, setTab] = useState<CustomerTab>('list');
  const [appointment, setAppointment] = useState<AppointmentWithDetails | null>(null);
  const [couponId, setCouponId] = useState<string | null>(null);
  const [coupons, setCoupons] = useState<CouponOption[]>([]);
  const couponTicket = useRef(0);
  const searchTicket = useRef(0);

  // Answers that arrive after the page has gone are dropped.
  useEffect(
    () => () => {
      couponTicket.current++;
      searchTicket.current++;
    },
    [],
  );

  // A customer changes: the coupon goes (it was counted for the one before) and the options
  // are those of this customer; an answer for an earlier customer is dropped.
  const choose = useCallback((c: CustomerOption | null) => {
    setCustomer(c);
    setCouponId(null);
    setCoupons([]);
    const ticket = ++couponTicket.current;
    if (!c || c.id === '') return;
    callCommand('get_available_coupons', { customer_id: c.id }).then(
      (r) => ticket === couponTicket.current && setCoupons(unwrapList<Record<string, unknown>>(r).map(couponOption)),
      () => undefined,
    );
  }, []);

  // A search text also asks the store, so customers beyond the loaded hundred are found.
  const onSearch = (text: string) => {
    setSearch(text);
    setGridPage(1);
    const wanted = text.trim();
    const ticket = ++searchTicket.current;
    if (wanted === '') return;
    callCommand('get_customers', { page: 1, perPage: 100, search: wanted }).then(
      (r) => ticket === searchTicket.current && setFound({ search: text, rows: unwrapPage<CustomerRecord>(r).rows.map(customerOption) }),
      () => undefined,
    );
  };

  const shown = useMemo(() => {
    if (search.trim() === '') return sortByUpcomingBirthday(customers);
    const rows = found && found.search === search ? found.rows : customers.filter((c) => customerMatches(c, search));
    return sortByUpcomingBirthday(rows);
  }, [customers, found, search]);

  const onTab = (t: CustomerTab) => {
    setTab(t);
    if (t === 'walkin') {
      choose(WALK_IN);
      setAppointment(null);
    }
    if (t === 'list' && customer === WALK_IN) choose(null);
  };

  const onSelect = (c: CustomerOption) => {
    choose(c);
    setAppointment(null);
  };

  // The booking's own customer, by id only (two customers may share a phone).
  const onAppointment = (a: AppointmentWithDetails) => {
    setAppointment(a);
    const id = a.appointment.customer_id ?? '';
    const match = id === '' ? undefined : customers.find((c) => c.id === id);
    choose(match ?? appointmentGuest(a));
    if (!match && id !== '') {
      callCommand('get_customer', { id }).then(
        (r) => setCustomer((current) => (current?.id === id ? customerOption(unwrapObject(r) as CustomerRecord) : current)),
        () => undefined,
      );
    }
  };

  const reset = () => {
    choose(null);
    setSearch('');
    setFound(null);
    setAppointment(null);
    setTab('list');
  };

  return { customer, search, onSearch, shown, gridPage, setGridPage, tab, onTab, onSelect, appointment, onAppointment, couponId, setCouponId, coupons, reset };
}
