import { Button, Input, Select, Table, Tag, Tooltip } from 'antd';
import { DeleteOutlined, EditOutlined, MinusCircleOutlined, PlusCircleOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { STATUS_VIEW, type Good, type StockStatus } from '@/features/inventory/stock';
import { GoodBadge, StatusTag, StockBar } from './GoodParts';
import { useInventoryKeys, type InventoryState } from './useInventory';

/** The goods list of an account that manages goods: categories, search, status filter and each good's actions. */
export function ProductsView({ inv }: { inv: InventoryState }) {
  const colors = useBeautyColors();
  const keys = useInventoryKeys();
  const { goods, categories, categoryLabel, confirmDelete } = inv;
  const { search, setSearch, chip, setChip, statusFilter, setStatusFilter, filtered } = inv.filters;
  const { setEditing, setMoving, setCategoryOpen } = inv.dialogs;

  const chipStyle = (on: boolean) => ({
    padding: '4px 12px',
    borderRadius: 16,
    cursor: 'pointer',
    border: `1px solid ${on ? colors.roseGold : colors.borderColor}`,
    color: on ? colors.roseGold : colors.darkText,
  });

  return (
    <div className="products-view">
      <div style={{ display: 'flex', gap: 8, flexWrap: 'wrap', marginBottom: 12 }}>
        <span className="category-chip" style={chipStyle(chip === null)} onClick={() => setChip(null)}>
          全部 {goods.length}
        </span>
        {categories.map((c) => (
          <span key={c.id} className="category-chip" style={chipStyle(chip === c.value)} onClick={() => setChip(chip === c.value ? null : c.value)}>
            {c.label} {goods.filter((g) => g.category === c.value).length}
          </span>
        ))}
      </div>
      <div style={{ display: 'flex', gap: 8, marginBottom: 12 }}>
        <Input className="product-search" style={{ width: 240 }} placeholder="搜索名称/品牌/条码" allowClear value={search} onChange={(e) => setSearch(e.target.value)} />
        <Select
          className="status-filter"
          style={{ width: 140 }}
          placeholder="库存状态"
          allowClear
          value={statusFilter}
          onChange={setStatusFilter}
          options={(['normal', 'warning', 'outOfStock'] as StockStatus[]).map((s) => ({ value: s, label: STATUS_VIEW[s].label }))}
        />
        <span style={{ flex: 1 }} />
        <Button onClick={() => setCategoryOpen(true)}>管理分类</Button>
        <Button type="primary" onClick={() => setEditing(null)}>
          添加产品
        </Button>
      </div>
      <Table<Good>
        className="products-table"
        rowKey="id"
        dataSource={filtered}
        pagination={{ pageSize: 10, showTotal: (t) => `共 ${t} 件` }}
        columns={[
          {
            title: '产品',
            key: 'name',
            render: (_, g) => (
              <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
                <GoodBadge good={g} />
                <div>
                  <div className="product-name">{g.name}</div>
                  <div style={{ fontSize: 12, color: colors.secondaryText }}>{g.brand}</div>
                </div>
              </div>
            ),
          },
          { title: '分类', key: 'category', render: (_, g) => <Tag>{categoryLabel(g.category)}</Tag> },
          { title: '成本', key: 'cost', render: (_, g) => `¥${g.costPrice.toFixed(2)}` },
          { title: '售价', key: 'price', render: (_, g) => `¥${g.price.toFixed(2)}` },
          { title: '库存', key: 'stock', render: (_, g) => <StockBar good={g} /> },
          { title: '状态', key: 'status', render: (_, g) => <StatusTag status={g.status} /> },
          {
            title: '操作',
            key: 'actions',
            render: (_, g) => (
              <span style={{ display: 'inline-flex', gap: 4 }}>
                <Tooltip title="编辑">
                  <Button className="action-edit" type="text" icon={<EditOutlined />} onClick={() => setEditing(g)} />
                </Tooltip>
                {keys.stock && (
                  <Tooltip title="入库">
                    <Button className="action-in" type="text" icon={<PlusCircleOutlined />} onClick={() => setMoving({ kind: 'in', good: g })} />
                  </Tooltip>
                )}
                {keys.stock && (
                  <Tooltip title="出库">
                    <Button className="action-out" type="text" icon={<MinusCircleOutlined />} onClick={() => setMoving({ kind: 'out', good: g })} />
                  </Tooltip>
                )}
                <Tooltip title="删除">
                  <Button className="action-delete" type="text" danger icon={<DeleteOutlined />} onClick={() => confirmDelete(g)} />
                </Tooltip>
              </span>
            ),
          },
        ]}
      />
    </div>
  );
}
