import { useEffect, useRef, useState } from 'react';
import { Select } from 'antd';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import type { ProductRecord } from '@/features/inventory/stock';

const labelOf = (p: ProductRecord) => `${p.name ?? ''} (库存: ${p.stock_quantity ?? 0})`;

/** A good offered as a consumable, found by the server's search over every active good. */
export function ConsumableSelect({ value, name, onChange }: { value?: string; name?: string; onChange: (id: string, name: string) => void }) {
  const [options, setOptions] = useState<ProductRecord[]>([]);
  const latest = useRef(0);

  const search = async (text: string) => {
    const ticket = ++latest.current;
    try {
      const reply = await callCommand('get_products', { productType: 'product', perPage: 100, ...(text ? { search: text } : {}) });
      if (ticket === latest.current) setOptions(unwrapList<ProductRecord>(reply).filter((p) => p.is_active !== false));
    } catch {
      if (ticket === latest.current) setOptions([]);
    }
  };

  useEffect(() => {
    void search('');
  }, []);

  const shown = options.map((p) => ({ value: p.id, label: labelOf(p) }));
  if (value && !options.some((p) => p.id === value)) shown.unshift({ value, label: name ?? value });

  return (
    <Select
      className="consumable-select"
      showSearch
      filterOption={false}
      onSearch={(t) => void search(t)}
      placeholder="选择耗材"
      value={value}
      options={shown}
      style={{ width: '100%' }}
      onChange={(id: string) => onChange(id, options.find((p) => p.id === id)?.name ?? '')}
    />
  );
}
