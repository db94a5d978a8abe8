import { useState } from 'react';
import { Select } from 'antd';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import { useCommand } from '@/shell/useCommand';
import type { ProductRecord } from '@/features/inventory/stock';

const NO_OPTIONS: ProductRecord[] = [];
const labelOf = (p: ProductRecord) => `${p.name ?? ''} (库存: ${p.stock_quantity ?? 0})`;

/** A good offered as a consumable, found by the server's search over every active good. */
export function ConsumableSelect({ value, name, onChange }: { value?: string; name?: string; onChange: (id: string, name: string) => void }) {
  const [text, setText] = useState('');
  // A failed search offers nothing.
  const found = useCommand(
    () =>
      callCommand('get_products', { productType: 'product', perPage: 100, ...(text ? { search: text } : {}) }).then(
        (reply) => unwrapList<ProductRecord>(reply).filter((p) => p.is_active !== false),
        () => [],
      ),
    [text],
  );
  const options = found.data ?? NO_OPTIONS;

  const shown = options.map((p) => ({ value: p.id, label: labelOf(p) }));
  if (value && !options.some((p) => p.id === value)) shown.unshift({ value, label: name ?? value });

  return (
    <Select
      className="consumable-select"
      showSearch
      filterOption={false}
      onSearch={setText}
      placeholder="选择耗材"
      value={value}
      options={shown}
      style={{ width: '100%' }}
      onChange={(id: string) => onChange(id, options.find((p) => p.id === id)?.name ?? '')}
    />
  );
}
