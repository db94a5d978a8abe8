import { useCallback, useEffect, useMemo, useState } from 'react';
import { App as KitApp, Button, DatePicker, Input, Select, Table, Tag, Tooltip } from 'antd';
import {
  AuditOutlined,
  DeleteOutlined,
  EditOutlined,
  ExportOutlined,
  ImportOutlined,
  InboxOutlined,
  MinusCircleOutlined,
  PlusCircleOutlined,
} from '@ant-design/icons';
import type { Dayjs } from 'dayjs';
import { categoryLabel as seededCategoryLabel } from '@/lib/labels';
import { useAppStore } from '@/shell/appStore';
import { BackButton } from '@/shell/BackButton';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { CategoryDialog, type Category } from './CategoryDialog';
import { ProductDialog } from './ProductDialog';
import { StockDialog, StockPicker } from './StockDialogs';
import { StocktakeView, type Taking } from './StocktakeView';
import { GoodBadge, StatusTag, StockBar, failText } from './GoodParts';
import {
  STATUS_VIEW,
  loadAllProducts,
  recordTypeView,
  shortTime,
  toGood,
  type Good,
  type StockRecord,
  type StockStatus,
} from '@/features/inventory/stock';

interface Stats {
  today_in: number;
  today_out: number;
  total_products: number;
  low_stock_count: number;
}

type View = 'home' | 'products' | 'records' | 'stocktake';

const ZERO_STATS: Stats = { today_in: 0, today_out: 0, total_products: 0, low_stock_count: 0 };

/** The desktop inventory page: figures, movements, stock in and out, stock-takes, ledger and goods. */
export default function InventoryPage() {
  const colors = useBeautyColors();
  const { message, modal } = KitApp.useApp();
  const user = useAppStore((s) => s.currentUser);
  const hasPerm = useAppStore((s) => s.hasPerm);
  const canManage = hasPerm('inventory.manage');
  const operator = user?.name ? { operator_id: user.name } : {};

  const [view, setView] = useState<View>('home');
  const [goods, setGoods] = useState<Good[]>([]);
  const [stats, setStats] = useState<Stats>(ZERO_STATS);
  const [latest, setLatest] = useState<StockRecord[]>([]);
  const [categories, setCategories] = useState<Category[]>([]);
  const [takings, setTakings] = useState<Taking[]>([]);
  const [stocktakeMode, setStocktakeMode] = useState<'counting' | 'history'>('counting');
  // products view filters
  const [search, setSearch] = useState('');
  const [chip, setChip] = useState<string | null>(null);
  const [statusFilter, setStatusFilter] = useState<StockStatus | undefined>(undefined);
  // records view
  const [records, setRecords] = useState<StockRecord[]>([]);
  const [recordTotal, setRecordTotal] = useState(0);
  const [recordPage, setRecordPage] = useState(1);
  const [recordType, setRecordType] = useState<string | undefined>(undefined);
  const [range, setRange] = useState<[Dayjs | null, Dayjs | null] | null>(null);
  // dialogs
  const [editing, setEditing] = useState<Good | null | undefined>(undefined); // undefined: closed, null: adding
  const [picker, setPicker] = useState<'in' | 'out' | null>(null);
  const [moving, setMoving] = useState<{ kind: 'in' | 'out'; good: Good } | null>(null);
  const [categoryOpen, setCategoryOpen] = useState(false);

  const loadGoods = useCallback(async () => {
    try {
      const rows = await loadAllProducts((page) => callCommand('get_products', { page, perPage: 100, productType: 'product' }));
      setGoods(rows.map(toGood));
    } catch (e) {
      console.error('加载产品失败:', e);
    }
  }, []);
  const loadStats = useCallback(async () => {
    try {
      const s = await callCommand<Stats>('get_inventory_stats');
      if (s && typeof s === 'object' && 'today_in' in s) setStats(s);
    } catch (e) {
      console.error('加载统计失败:', e);
    }
  }, []);
  const loadLatest = useCallback(async () => {
    try {
      setLatest(unwrapList<StockRecord>(await callCommand('get_stock_records', { page: 1, perPage: 5 })));
    } catch (e) {
      console.error('加载操作记录失败:', e);
    }
  }, []);
  const loadCategories = useCallback(async () => {
    try {
      const reply = await callCommand('get_product_categories');
      if (Array.isArray(reply)) setCategories(reply as Category[]);
    } catch (e) {
      console.error('加载分类失败:', e);
    }
  }, []);
  const loadTakings = useCallback(async () => {
    try {
      setTakings(unwrapList<Taking>(await callCommand('get_stock_takings', { page: 1, perPage: 20 })));
    } catch (e) {
      console.error('加载盘点记录失败:', e);
    }
  }, []);
  const loadRecords = useCallback(
    async (page: number) => {
      setRecordPage(page);
      try {
        const args: Record<string, unknown> = { page, perPage: 20 };
        if (recordType) args.type = recordType;
        if (range?.[0] && range?.[1]) {
          args.dateFrom = range[0].format('YYYY-MM-DD');
          args.dateTo = range[1].format('YYYY-MM-DD');
        }
        const reply = (await callCommand('get_stock_records', args)) as { data?: StockRecord[]; total?: number };
        setRecords(unwrapList<StockRecord>(reply));
        setRecordTotal(typeof reply?.total === 'number' ? reply.total : 0);
      } catch (e) {
        console.error('加载记录失败:', e);
      }
    },
    [recordType, range],
  );

  const afterStockChange = useCallback(() => {
    void loadGoods();
    void loadStats();
    void loadLatest();
  }, [loadGoods, loadStats, loadLatest]);

  useEffect(() => {
    afterStockChange();
    void loadCategories();
  }, [afterStockChange, loadCategories]);

  // The records view loads page 1 on entry and whenever a filter changes.
  useEffect(() => {
    if (view === 'records') void loadRecords(1);
  }, [view, loadRecords]);
  useEffect(() => {
    if (view === 'stocktake') void loadTakings();
  }, [view, loadTakings]);

  // The store's own list first; a seeded code keeps its label while that list is not loaded.
  const categoryLabel = (code: string) => categories.find((c) => c.value === code)?.label ?? seededCategoryLabel(code);

  const filtered = useMemo(
    () =>
      goods.filter(
        (g) =>
          (search === '' || g.name.includes(search) || g.brand.includes(search) || g.barcode.includes(search)) &&
          (chip === null || g.category === chip) &&
          (statusFilter === undefined || g.status === statusFilter),
      ),
    [goods, search, chip, statusFilter],
  );

  const confirmDelete = (g: Good) =>
    modal.confirm({
      title: '确认删除',
      content: `删除 "${g.name}"？`,
      okText: '删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        try {
          await callCommand('delete_product', { id: g.id });
          message.success('已删除');
          afterStockChange();
        } catch (e) {
          message.error(failText(e, '失败'));
        }
      },
    });

  const submitStock = async (kind: 'in' | 'out', good: Good, quantity: number, reason?: string) => {
    try {
      if (kind === 'in') await callCommand('stock_in', { product_id: good.id, quantity, ...operator });
      else await callCommand('stock_out', { product_id: good.id, quantity, reason, ...operator });
      message.success(kind === 'in' ? '入库成功' : '出库成功');
      setMoving(null);
      afterStockChange();
      return true;
    } catch (e) {
      message.error(failText(e, kind === 'in' ? '入库失败' : '出库失败'));
      return false;
    }
  };

  const submitTaking = async (items: { product_id: string; actual_quantity: number }[]) => {
    try {
      await callCommand('batch_stock_adjust', { items, ...operator });
      afterStockChange();
      await loadTakings();
      setStocktakeMode('history');
      return true;
    } catch (e) {
      message.error(failText(e, '失败'));
      return false;
    }
  };

  const panel = (title: string, link: string, onLink: () => void, children: React.ReactNode, className: string) => (
    <div className={className} style={{ flex: 1, background: colors.surface, borderRadius: 12, padding: 16, boxShadow: colors.shadowCard, minWidth: 0 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', marginBottom: 12 }}>
        <span style={{ fontWeight: 600, color: colors.darkText }}>{title}</span>
        <a className="panel-link" onClick={onLink} style={{ color: colors.roseGold }}>
          {link}
        </a>
      </div>
      {children}
    </div>
  );

  const tile = (label: string, icon: React.ReactNode, onClick: () => void) => (
    <div
      key={label}
      className="inventory-tile"
      role="button"
      onClick={onClick}
      style={{ flex: 1, background: colors.surface, borderRadius: 12, padding: 16, boxShadow: colors.shadowCard, cursor: 'pointer', display: 'flex', alignItems: 'center', gap: 10, color: colors.darkText, fontWeight: 600 }}
    >
      <span style={{ fontSize: 22, color: colors.roseGold }}>{icon}</span>
      {label}
    </div>
  );

  const figure = (label: string, value: string | number, warn = false) => (
    <div
      key={label}
      className="inventory-figure"
      style={{ flex: 1, background: colors.surface, borderRadius: 12, padding: 16, boxShadow: colors.shadowCard, border: `1px solid ${warn ? '#FAAD14' : colors.cardBorder}` }}
    >
      <div style={{ color: colors.secondaryText, fontSize: 13 }}>{label}</div>
      <div className="figure-value" style={{ fontSize: 24, fontWeight: 700, color: warn ? '#FAAD14' : colors.darkText }}>
        {value}
      </div>
    </div>
  );

  const home = (
    <>
      <div style={{ display: 'flex', gap: 12, marginBottom: 16 }}>
        {tile('入库', <ImportOutlined />, () => setPicker('in'))}
        {tile('出库', <ExportOutlined />, () => setPicker('out'))}
        {tile('盘点', <AuditOutlined />, () => setView('stocktake'))}
        {canManage && tile('产品管理', <InboxOutlined />, () => setView('products'))}
      </div>
      <div style={{ display: 'flex', gap: 12, marginBottom: 16 }}>
        {figure('产品总数', stats.total_products)}
        {figure('库存预警', stats.low_stock_count, stats.low_stock_count > 0)}
        {figure('今日入库', `${stats.today_in} 项`)}
        {figure('今日出库', `${stats.today_out} 项`)}
      </div>
      <div style={{ display: 'flex', gap: 12, alignItems: 'flex-start' }}>
        {panel(
          '库存概况',
          '全部产品 ›',
          () => setView('products'),
          goods.length === 0 ? (
            <div style={{ color: colors.secondaryText }}>暂无产品</div>
          ) : (
            goods.map((g) => (
              <div key={g.id} className="overview-row" style={{ display: 'flex', alignItems: 'center', gap: 10, padding: '6px 0' }}>
                <GoodBadge good={g} />
                <div style={{ flex: 1, minWidth: 0 }}>
                  <div style={{ color: colors.darkText }}>{g.name}</div>
                  <div style={{ fontSize: 12, color: colors.secondaryText }}>
                    {categoryLabel(g.category)}
                    {g.brand ? ` · ${g.brand}` : ''}
                  </div>
                </div>
                <StockBar good={g} />
                {g.status !== 'normal' && <StatusTag status={g.status} />}
              </div>
            ))
          ),
          'overview-panel',
        )}
        {panel(
          '最近操作',
          '查看全部 ›',
          () => setView('records'),
          latest.length === 0 ? (
            <div style={{ color: colors.secondaryText }}>暂无操作记录</div>
          ) : (
            latest.map((r) => (
              <div key={r.id} className="latest-row" style={{ display: 'flex', alignItems: 'center', gap: 10, padding: '6px 0' }}>
                <span style={{ fontSize: 18, color: colors.roseGold }}>
                  {r.type === 'in' ? <PlusCircleOutlined /> : r.type === 'out' ? <MinusCircleOutlined /> : <AuditOutlined />}
                </span>
                <div style={{ flex: 1, minWidth: 0 }}>
                  <div style={{ color: colors.darkText }}>{r.product_name}</div>
                  <div style={{ fontSize: 12, color: colors.secondaryText }}>{r.reason}</div>
                </div>
                <span className="latest-quantity" style={{ color: r.type === 'in' ? '#52C41A' : '#FF4D4F', fontWeight: 600 }}>
                  {r.type === 'in' ? '+' : '-'}
                  {r.quantity}
                </span>
                <span style={{ fontSize: 12, color: colors.secondaryText }}>{shortTime(r.created_at)}</span>
              </div>
            ))
          ),
          'latest-panel',
        )}
      </div>
    </>
  );

  const chipStyle = (on: boolean) => ({
    padding: '4px 12px',
    borderRadius: 16,
    cursor: 'pointer',
    border: `1px solid ${on ? colors.roseGold : colors.borderColor}`,
    color: on ? colors.roseGold : colors.darkText,
  });

  const products = canManage && (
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
                <Tooltip title="入库">
                  <Button className="action-in" type="text" icon={<PlusCircleOutlined />} onClick={() => setMoving({ kind: 'in', good: g })} />
                </Tooltip>
                <Tooltip title="出库">
                  <Button className="action-out" type="text" icon={<MinusCircleOutlined />} onClick={() => setMoving({ kind: 'out', good: g })} />
                </Tooltip>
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

  const recordsView = (
    <div className="records-view">
      <div style={{ display: 'flex', gap: 8, marginBottom: 12 }}>
        <DatePicker.RangePicker className="records-range" placeholder={['开始日期', '结束日期']} value={range} onChange={(v) => setRange(v as [Dayjs | null, Dayjs | null] | null)} />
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

  return (
    <div className="inventory-page">
      <div style={{ display: 'flex', alignItems: 'center', gap: 12, marginBottom: 16 }}>
        {view !== 'home' && <BackButton onClick={() => setView('home')} />}
        <div>
          <h3 style={{ margin: 0, color: colors.darkText }}>进销存管理</h3>
          <div style={{ color: colors.secondaryText, fontSize: 14 }}>入库、出库、盘点</div>
        </div>
      </div>
      {view === 'home' && home}
      {view === 'products' && products}
      {view === 'records' && recordsView}
      {view === 'stocktake' && (
        <StocktakeView goods={goods} takings={takings} mode={stocktakeMode} onMode={setStocktakeMode} onSubmit={submitTaking} />
      )}

      <StockPicker
        kind={picker}
        goods={goods}
        onClose={() => setPicker(null)}
        onPick={(g) => {
          const kind = picker;
          setPicker(null);
          if (kind) setMoving({ kind, good: g });
        }}
      />
      <StockDialog moving={moving} onClose={() => setMoving(null)} onSubmit={submitStock} />
      <ProductDialog
        open={editing !== undefined}
        good={editing ?? null}
        categories={categories}
        onClose={() => setEditing(undefined)}
        onSaved={() => {
          setEditing(undefined);
          afterStockChange();
        }}
      />
      <CategoryDialog open={categoryOpen} categories={categories} onClose={() => setCategoryOpen(false)} onChanged={() => void loadCategories()} />
    </div>
  );
}
