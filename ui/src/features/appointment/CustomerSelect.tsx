// The customer choice of the forms: the typed text searches the server after a short pause;
// with nothing typed it offers the first page. Phones are masked for users who may not see them.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Select } from 'antd';
import { displayPhone } from '@/lib/phone';
import { useAppStore } from '@/shell/appStore';
import { customerMatches, type CustomerOption } from './booking';
import { searchCustomers } from './options';

const SEARCH_PAUSE_MS = 300;

interface Props {
  /** Given by the form item, so that its label names this select. */
  id?: string;
  open: boolean;
  placeholder: string;
  /** A customer always offered (an edit's own customer). */
  extra?: CustomerOption;
  value?: string;
  onChange?: (value: string) => void;
  /** An option's text; the name and the phone by default. */
  labelOf?: (customer: CustomerOption, phone: string) => string;
}

const nameAndPhone = (c: CustomerOption, phone: string) => `${c.name}  ${phone}`;

export function CustomerSelect({ id, open, placeholder, extra, value, onChange, labelOf = nameAndPhone }: Props) {
  const sensitive = useAppStore((s) => s.hasPerm('customer.view_sensitive'));
  const [search, setSearch] = useState('');
  const [found, setFound] = useState<CustomerOption[]>([]);
  const ticket = useRef(0);

  useEffect(() => {
    if (!open) return;
    const mine = ++ticket.current;
    const timer = setTimeout(
      () => void searchCustomers(search).then((list) => mine === ticket.current && setFound(list)),
      search.trim() === '' ? 0 : SEARCH_PAUSE_MS,
    );
    return () => clearTimeout(timer);
  }, [open, search]);

  // The chosen customer stays offered after the search text is gone, so its label stays.
  const [picked, setPicked] = useState<CustomerOption | undefined>(undefined);
  const customers = useMemo(() => {
    const list = [...found];
    for (const c of [picked, extra]) if (c && c.id !== '' && !list.some((x) => x.id === c.id)) list.unshift(c);
    return list;
  }, [extra, picked, found]);

  return (
    <Select
      id={id}
      className="customer-select"
      showSearch
      value={value}
      onChange={(id: string) => {
        setPicked(customers.find((c) => c.id === id));
        onChange?.(id);
      }}
      placeholder={placeholder}
      onSearch={setSearch}
      filterOption={(input, option) => {
        const c = customers.find((x) => x.id === option?.value);
        return c ? customerMatches(c, input) : false;
      }}
      options={customers.map((c) => ({ value: c.id, label: labelOf(c, displayPhone(c.phone, sensitive)) }))}
    />
  );
}
