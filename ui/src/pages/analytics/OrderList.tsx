// The range's first orders, newest first; a row opens the order's detail.
import { Spin, Tag } from 'antd';
import type { OrderRow } from '@/features/analytics/figures';
import { moneyText } from '@/lib/format';
import { orderStatusTag } from '@/lib/orderStatus';
import { ScrollTable } from '@/lib/ScrollTable';

export function OrderList({ rows, loading, onOpen }: { rows: OrderRow[]; loading: boolean; onOpen: (row: OrderRow) => void }) {
  const dash = (v: string) => v || '-';
  return (
    <Spin spinning={loading}>
      <ScrollTable<OrderRow>
        className="order-list"
        label="订单列表"
        size="small"
        rowKey="id"
        dataSource={rows}
        pagination={false}
        scroll={{ x: 680, y: 220 }}
        onRow={(row) => ({ onClick: () => onOpen(row), style: { cursor: 'pointer' } })}
        columns={[
          { title: '客户', dataIndex: 'customer', width: 80 },
          { title: '项目', dataIndex: 'items', width: 140, ellipsis: true, render: dash },
          { title: '技师', dataIndex: 'technicians', width: 80, render: dash },
          { title: '收银', dataIndex: 'cashier', width: 70, render: dash },
          { title: '金额', dataIndex: 'amount', width: 80, render: (v: number) => moneyText(v) },
          {
            title: '状态',
            dataIndex: 'status',
            width: 76,
            render: (s: string) => {
              const tag = orderStatusTag(s);
              return <Tag color={tag.color || undefined}>{tag.label}</Tag>;
            },
          },
          { title: '签字', dataIndex: 'signed', width: 56, render: (v: boolean) => (v ? '已签' : '未签') },
          { title: '时间', dataIndex: 'createdAt', width: 96, render: (v: string) => v.slice(5, 16) },
        ]}
      />
    </Spin>
  );
}
