import { Button, DatePicker, Select, Table, Tag } from 'antd';
import { useBeautyColors } from '@/shell/themeStore';
import { recordTypeView } from '@/features/inventory/stock';
import type { StockRecord } from '@/shell/records.gen';
import type { InventoryState, RecordRange } from './useInventory';

/** The stock ledger: every movement, filtered by date range and kind, a page at a time. */
export function RecordsView({ inv }: { inv: InventoryState }) {
  const colors = useBeautyColors();
  const { records, recordTotal, recordPage, recordType, setRecordType, range, setRange, loadRecords } = inv.ledger;
  return (
    <div className="records-view">
      <div style={{ display: 'flex', gap: 8, marginBottom: 12 }}>
        <DatePicker.RangePicker className="records-range" placeholder={['开始日期', '结束日期']} value={range} onChange={(v) => setRange(v as RecordRange)} />
        <Select
          className="records-type"
          style={{ width: 120 }}
          placeholder="类型"
          allowClear
          value={recordType}
          onChange={setRecordType}
          options={[
            { value: 'in', label: '入库' },
            { value: 'out', label: '出库' },
          ]}
        />
        <Button onClick={() => void loadRecords(1)}>查询</Button>
      </div>
      <Table<StockRecord>
        className="records-table"
        rowKey="id"
        dataSource={records}
        pagination={{ current: recordPage, pageSize: 20, total: recordTotal, showSizeChanger: false, showTotal: (t) => `共 ${t} 条`, onChange: (p) => void loadRecords(p) }}
        columns={[
          { title: '时间', dataIndex: 'created_at' },
          { title: '产品', dataIndex: 'product_name', render: (v: string) => <b>{v}</b> },
          {
            title: '类型',
            dataIndex: 'type',
            render: (t: string) => {
              const v = recordTypeView(t);
              return <Tag color={v.color}>{v.label}</Tag>;
            },
          },
          {
            title: '数量变化',
            key: 'change',
            render: (_, r) => (
              <span style={{ color: r.type === 'in' ? '#52C41A' : '#FF4D4F' }}>
                {r.before_quantity} → {r.after_quantity} ({r.type === 'in' ? '+' : ''}
                {r.quantity})
              </span>
            ),
          },
          { title: '原因/备注', dataIndex: 'reason' },
          {
            title: '操作人',
            dataIndex: 'operator_id',
            render: (v: string | null) => (v ? v : <span style={{ color: colors.secondaryText }}>系统</span>),
          },
        ]}
      />
    </div>
  );
}
