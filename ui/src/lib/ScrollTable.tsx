// The kit's table whose rows scroll inside it (scroll.y): its scrolling body is a labelled,
// focusable region, so the rows below the fold can be reached by keyboard too. The kit gives no
// way to set attributes on that element, so they are set on it once it is drawn.
import { useEffect, useRef } from 'react';
import { Table, type TableProps } from 'antd';

export function ScrollTable<T extends object>({ label, ...props }: TableProps<T> & { label: string }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const body = box.current?.querySelector<HTMLElement>('.ant-table-body');
    if (!body) return;
    body.tabIndex = 0;
    body.setAttribute('role', 'region');
    body.setAttribute('aria-label', label);
  });
  return (
    <div ref={box}>
      <Table<T> {...props} />
    </div>
  );
}
