import { useState } from 'react';
import { App as KitApp, Button, InputNumber, Modal, Table, Tag } from 'antd';
import { useBeautyColors } from '@/shell/themeStore';
import { differingItems, lineDifference, takingItemCount, takingItems, type CountLine, type Good } from '@/features/inventory/stock';
import type { StockAdjustItem, StockTaking, StockTakingItem } from '@/shell/records.gen';

function DifferenceTag({ diff }: { diff: number }) {
  if (diff === 0) return <Tag>一致</Tag>;
  if (diff > 0) return <Tag color="blue">+{diff} 盘盈</Tag>;
  return <Tag color="red">{diff} 盘亏</Tag>;
}

/** Counting every loaded good, and the history of confirmed stock-takes with their details. */
export function StocktakeView({
  goods,
  takings,
  mode,
  onMode,
  onSubmit,
}: {
  goods: Good[];
  takings: StockTaking[];
  mode: 'counting' | 'history';
  onMode: (m: 'counting' | 'history') => void;
  onSubmit: (items: StockAdjustItem[]) => Promise<boolean>;
}) {
  const colors = useBeautyColors();
  const { message, modal } = KitApp.useApp();
  const [lines, setLines] = useState<CountLine[]>([]);
  const [detail, setDetail] = useState<StockTaking | null>(null);
  const differing = lines.filter((l) => lineDifference(l) !== 0).length;

  // The counts replace the stock of every differing line: asked first, naming how many.
  const submit = () => {
    const items = differingItems(lines);
    if (items.length === 0) {
      message.info('没有差异');
      return;
    }
    modal.confirm({
      title: '确认提交盘点',
      content: `${items.length} 项产品的实际库存与系统库存不同，提交后按实际库存调整。`,
      okText: '提交盘点',
      cancelText: '取消',
      onOk: async () => {
        if (await onSubmit(items)) setLines([]);
      },
    });
  };

  const counting =
    lines.length === 0 ? (
      <div style={{ textAlign: 'center', padding: 40 }}>
        <Button type="primary" size="large" onClick={() => setLines(goods.map((g) => ({ id: g.id, name: g.name, unit: g.unit, stock: g.stock, counted: g.stock })))}>
          开始盘点
        </Button>
        <div style={{ marginTop: 8, color: colors.secondaryText }}>加载所有产品，填写实际库存数量</div>
      </div>
    ) : (
      <div className="count-sheet">
        <div style={{ display: 'flex', alignItems: 'center', gap: 12, marginBottom: 12 }}>
          <b>盘点清单</b>
          <span className="count-diff">差异: {differing} 项</span>
          <span style={{ flex: 1 }} />
          <Button onClick={() => setLines([])}>取消</Button>
          <Button type="primary" onClick={submit}>
            提交盘点
          </Button>
        </div>
        <Table<CountLine>
          rowKey="id"
          dataSource={lines}
          pagination={{ pageSize: 15, showTotal: (t) => `共 ${t} 项` }}
          columns={[
            { title: '产品', dataIndex: 'name', render: (v: string) => <b>{v}</b> },
            { title: '单位', dataIndex: 'unit' },
            { title: '系统库存', dataIndex: 'stock' },
            {
              title: '实际库存',
              key: 'counted',
              render: (_, l) => (
                <InputNumber
                  className="count-input"
                  min={0}
                  value={l.counted}
                  onChange={(v) => setLines((all) => all.map((x) => (x.id === l.id ? { ...x, counted: typeof v === 'number' ? v : 0 } : x)))}
                />
              ),
            },
            { title: '差异', key: 'diff', render: (_, l) => <DifferenceTag diff={lineDifference(l)} /> },
          ]}
        />
      </div>
    );

  const history = (
    <Table<StockTaking>
      className="takings-table"
      rowKey="id"
      dataSource={takings}
      pagination={{ pageSize: 10, showTotal: (t) => `共 ${t} 次` }}
      columns={[
        { title: '日期', dataIndex: 'date' },
        { title: '产品数', key: 'count', render: (_, t) => takingItemCount(t.items) },
        { title: '差异总量', dataIndex: 'total_discrepancy', render: (v: number) => (v === 0 ? <Tag color="green">无差异</Tag> : <Tag color="orange">{v}</Tag>) },
        { title: '备注', dataIndex: 'notes' },
        { title: '操作', key: 'op', render: (_, t) => <a className="taking-detail" onClick={() => setDetail(t)}>详情</a> },
      ]}
    />
  );

  return (
    <div className="stocktake-view">
      <div style={{ display: 'flex', gap: 8, marginBottom: 12 }}>
        <Button type={mode === 'counting' ? 'primary' : 'default'} onClick={() => onMode('counting')}>
          盘点
        </Button>
        <Button type={mode === 'history' ? 'primary' : 'default'} onClick={() => onMode('history')}>
          历史
        </Button>
      </div>
      {mode === 'counting' ? counting : history}
      <Modal className="taking-detail-dialog" open={detail !== null} title="盘点详情" onCancel={() => setDetail(null)} footer={<Button onClick={() => setDetail(null)}>关闭</Button>}>
        {detail && (
          <>
            <div style={{ marginBottom: 12 }}>
              日期: {detail.date} | 差异总量: {detail.total_discrepancy} | 备注: {detail.notes || '无'}
            </div>
            <Table<StockTakingItem>
              rowKey="product_id"
              pagination={false}
              dataSource={takingItems(detail.items)}
              columns={[
                { title: '产品ID', dataIndex: 'product_id' },
                { title: '系统库存', dataIndex: 'system_quantity' },
                { title: '实际库存', dataIndex: 'actual_quantity' },
                {
                  title: '差异',
                  dataIndex: 'difference',
                  render: (d: number) => (d === 0 ? '一致' : d > 0 ? <span style={{ color: '#1890FF' }}>+{d}</span> : <span style={{ color: '#FF4D4F' }}>{d}</span>),
                },
              ]}
            />
          </>
        )}
      </Modal>
    </div>
  );
}
