import { useMemo, useState } from 'react';
import { App as KitApp, Button, Empty, Input, InputNumber, Modal, Spin, Tag } from 'antd';
import { AuditOutlined, HistoryOutlined, InboxOutlined, MinusOutlined, PlusOutlined, SearchOutlined, WarningOutlined } from '@ant-design/icons';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { useCommand, useSave } from '@/shell/useCommand';
import { STOCK_OUT_REASONS, loadAllProducts, phoneBarPercent, recordTypeView, shortTime, type ProductRecord, type StockRecord } from '@/features/inventory/stock';
import { num } from '@/lib/values';

interface Item {
  id: string;
  name: string;
  category: string;
  type: string;
  price: number;
  stock: number;
  threshold: number;
  unit: string;
}

type Tab = 'all' | 'alert' | 'stocktake' | 'records';

const toItem = (p: ProductRecord): Item => ({
  id: p.id,
  name: p.name ?? '',
  category: p.category ?? '',
  type: p.type ?? 'product',
  price: num(p.price, 0),
  stock: num(p.stock_quantity, 0),
  threshold: num(p.low_stock_threshold, 10),
  unit: p.unit ?? '件',
});
const NO_ITEMS: Item[] = [];
const isLow = (i: Item) => i.stock <= i.threshold;
const TAG_COLORS: Record<string, string> = { in: '#52C41A', out: '#FAAD14', adjustment: '#1890FF' };

/** The phone stock page: goods and low stock, stock in and out, a stock-take and the latest ledger rows. */
export default function MobileInventory() {
  const P = useBeautyColors();
  const { message } = KitApp.useApp();
  const [search, setSearch] = useState('');
  const [tab, setTab] = useState<Tab>('all');
  const [dialog, setDialog] = useState<'in' | 'out' | null>(null);
  const [selected, setSelected] = useState<Item | null>(null);
  const [amount, setAmount] = useState(1);
  const [reason, setReason] = useState<string>('领用');
  const [ledger, setLedger] = useState<StockRecord[]>([]);
  const [lines, setLines] = useState<{ item: Item; counted: number }[]>([]);
  const [counting, setCounting] = useState(false);

  const loaded = useCommand(async () => (await loadAllProducts((page) => callCommand('get_products', { page, perPage: 200 }))).map(toItem), [], {
    onError: () => message.error('加载库存失败'),
  });
  // A store whose goods cannot be read shows none.
  const items = (loaded.error === null ? loaded.data : undefined) ?? NO_ITEMS;
  const loading = loaded.loading;
  const load = loaded.reload;

  const selectTab = (t: Tab) => {
    setTab(t);
    if (t === 'records')
      callCommand('get_stock_records', { page: 1, perPage: 30 })
        .then((r) => setLedger(unwrapList<StockRecord>(r)))
        .catch(() => {});
  };

  const goods = useMemo(() => items.filter((i) => i.type !== 'service' && i.name.includes(search)), [items, search]);
  const low = useMemo(() => goods.filter(isLow), [goods]);

  const moving = useSave(
    async (way: 'in' | 'out', item: Item, quantity: number) => {
      if (way === 'in') await callCommand('stock_in', { product_id: item.id, quantity });
      else await callCommand('stock_out', { product_id: item.id, quantity, reason });
    },
    {
      success: (_answer, way, item, quantity) => (way === 'in' ? `入库成功: ${item.name} +${quantity}` : `出库成功: ${item.name} -${quantity}`),
      failureText: (e, way) => `${way === 'in' ? '入库失败' : '出库失败'}: ${String(e)}`,
    },
  );
  const confirm = async () => {
    if (!selected || !(amount > 0) || !dialog) return;
    if (!(await moving.run(dialog, selected, amount))) return;
    setDialog(null);
    setAmount(1);
    void load();
  };

  const taking = useSave((changed: { product_id: string; actual_quantity: number }[]) => callCommand('batch_stock_adjust', { items: changed }), {
    success: '盘点已提交',
    failureText: (e) => `提交失败: ${String(e)}`,
  });
  const submitTaking = async () => {
    const changed = lines.filter((l) => l.counted !== l.item.stock).map((l) => ({ product_id: l.item.id, actual_quantity: l.counted }));
    if (changed.length === 0) {
      message.info('没有差异');
      return;
    }
    if (!(await taking.run(changed))) return;
    setCounting(false);
    setLines([]);
    void load();
  };

  const card = { background: P.surface, border: `1px solid ${P.cardBorder}`, borderRadius: 16, boxShadow: P.shadowCard, padding: 12, marginBottom: 10 } as const;
  const pill = (t: Tab, label: React.ReactNode) => {
    const on = tab === t;
    return (
      <span
        key={t}
        className={`tab-pill tab-${t}${on ? ' active' : ''}`}
        role="tab"
        onClick={() => selectTab(t)}
        style={{
          flex: 'none',
          padding: '6px 14px',
          borderRadius: 16,
          fontSize: 13,
          cursor: 'pointer',
          display: 'inline-flex',
          alignItems: 'center',
          gap: 4,
          background: on ? (t === 'alert' ? '#ff4d4f' : `linear-gradient(135deg, ${P.roseGold}, ${P.roseGoldLight})`) : P.surface,
          color: on ? '#fff' : P.darkText,
          fontWeight: on ? 700 : 400,
          border: on ? 'none' : `1px solid ${P.borderColor}`,
        }}
      >
        {label}
      </span>
    );
  };

  const itemCard = (i: Item) => {
    const lowNow = isLow(i);
    return (
      <div key={i.id} className="stock-card" style={{ ...card, border: `1px solid ${lowNow ? '#ffccc7' : P.cardBorder}`, display: 'flex', gap: 10, alignItems: 'center' }}>
        <span style={{ width: 36, height: 36, borderRadius: 10, flex: 'none', display: 'flex', alignItems: 'center', justifyContent: 'center', color: lowNow ? '#fff' : P.roseGold, background: lowNow ? 'linear-gradient(135deg, #ff4d4f, #ff7875)' : `${P.roseGold}20` }}>
          <InboxOutlined />
        </span>
        <div style={{ flex: 1, minWidth: 0 }}>
          <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
            <b className="stock-name" style={{ color: P.darkText }}>
              {i.name}
            </b>
            {lowNow && <Tag color="red">低库存</Tag>}
          </div>
          <div style={{ fontSize: 12, color: P.secondaryText }}>
            库存{' '}
            <span className="stock-qty" style={lowNow ? { color: '#ff4d4f', fontWeight: 700 } : undefined}>
              {i.stock}
            </span>{' '}
            {i.unit} <span style={{ marginLeft: 8 }}>¥{i.price}</span>
          </div>
          <div style={{ height: 4, background: P.borderColor, borderRadius: 2, marginTop: 6, overflow: 'hidden' }}>
            <div style={{ width: `${phoneBarPercent(i.stock, i.threshold)}%`, height: '100%', background: lowNow ? '#ff4d4f' : `linear-gradient(90deg, ${P.roseGold}, ${P.roseGoldLight})` }} />
          </div>
        </div>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
          <Button
            className="btn-stock-in"
            size="small"
            icon={<PlusOutlined />}
            style={{ background: 'linear-gradient(135deg, #52C41A, #73D13D)', color: '#fff', border: 'none' }}
            onClick={() => {
              setSelected(i);
              setAmount(1);
              setDialog('in');
            }}
          >
            入库
          </Button>
          <Button
            className="btn-stock-out"
            size="small"
            icon={<MinusOutlined />}
            style={{ background: 'linear-gradient(135deg, #1890FF, #40A9FF)', color: '#fff', border: 'none' }}
            onClick={() => {
              setSelected(i);
              setAmount(1);
              setReason('领用');
              setDialog('out');
            }}
          >
            出库
          </Button>
        </div>
      </div>
    );
  };

  const list = tab === 'all' ? goods : low;
  const listBody = loading ? (
    <div style={{ textAlign: 'center', padding: 40 }}>
      <Spin />
    </div>
  ) : list.length === 0 ? (
    <Empty description={tab === 'all' ? '暂无产品' : '暂无低库存产品'} />
  ) : (
    list.map(itemCard)
  );

  const differing = lines.filter((l) => l.counted !== l.item.stock).length;
  const stocktake = !counting ? (
    <div style={{ textAlign: 'center', padding: 32 }}>
      <Button
        type="primary"
        size="large"
        onClick={() => {
          setLines(items.map((item) => ({ item, counted: item.stock })));
          setCounting(true);
        }}
      >
        开始盘点
      </Button>
      <div style={{ marginTop: 8, color: P.secondaryText, fontSize: 12 }}>填写实际库存，自动调整差异</div>
    </div>
  ) : (
    <div className="count-list">
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 10 }}>
        <b style={{ color: P.darkText }}>盘点清单</b>
        <span className="count-diff" style={{ color: differing > 0 ? '#ff4d4f' : '#52C41A' }}>
          差异 {differing} 项
        </span>
        <span style={{ flex: 1 }} />
        <Button
          size="small"
          onClick={() => {
            setCounting(false);
            setLines([]);
          }}
        >
          取消
        </Button>
        <Button size="small" type="primary" onClick={() => void submitTaking()}>
          提交
        </Button>
      </div>
      {lines.map((l, idx) => {
        const diff = l.counted - l.item.stock;
        return (
          <div key={l.item.id} className="count-line" style={{ ...card, border: `1px solid ${diff !== 0 ? '#ffccc7' : P.cardBorder}`, display: 'flex', alignItems: 'center', gap: 8 }}>
            <div style={{ flex: 1, minWidth: 0 }}>
              <div className="count-name" style={{ color: P.darkText, fontWeight: 600 }}>
                {l.item.name}
              </div>
              <div style={{ fontSize: 12, color: P.secondaryText }}>
                系统库存: {l.item.stock} {l.item.unit}{' '}
                {diff !== 0 && <span style={{ color: diff > 0 ? '#1890FF' : '#ff4d4f' }}>{diff > 0 ? `+${diff}` : diff}</span>}
              </div>
            </div>
            <InputNumber
              className="count-input"
              size="small"
              min={0}
              value={l.counted}
              style={{ width: 80 }}
              onChange={(v) => setLines((all) => all.map((x, j) => (j === idx ? { ...x, counted: typeof v === 'number' ? v : 0 } : x)))}
            />
          </div>
        );
      })}
    </div>
  );

  const records =
    ledger.length === 0 ? (
      <Empty description="暂无记录" />
    ) : (
      ledger.map((r) => {
        const t = recordTypeView(r.type);
        return (
          <div key={r.id} className="ledger-card" style={{ ...card, display: 'flex', alignItems: 'center', gap: 8 }}>
            <div style={{ flex: 1, minWidth: 0 }}>
              <div>
                <b style={{ color: P.darkText }}>{r.product_name}</b> <Tag color={TAG_COLORS[r.type]}>{t.label}</Tag>
              </div>
              <div style={{ fontSize: 12, color: P.secondaryText }}>
                {r.before_quantity} → {r.after_quantity}{' '}
                <span className="ledger-qty" style={{ color: r.type === 'in' ? '#52C41A' : '#FF4D4F' }}>
                  {r.type === 'in' ? `+${r.quantity}` : r.quantity}
                </span>{' '}
                {r.reason}
              </div>
            </div>
            <span style={{ fontSize: 12, color: P.secondaryText }}>{shortTime(r.created_at)}</span>
          </div>
        );
      })
    );

  return (
    <div className="mobile-inventory" style={{ paddingBottom: 80, flexShrink: 0 }}>
      <h3 style={{ margin: '0 0 12px', color: P.darkText }}>进销存</h3>
      <div className="tab-pills" style={{ display: 'flex', gap: 8, overflowX: 'auto', flexShrink: 0, minHeight: 36, alignItems: 'center', marginBottom: 12 }}>
        {pill('all', '全部')}
        {pill(
          'alert',
          <>
            <WarningOutlined /> 低库存
            {low.length > 0 && (
              <span className="low-badge" style={{ background: '#ff4d4f', color: '#fff', borderRadius: 8, fontSize: 10, padding: '0 5px', marginLeft: 2 }}>
                {low.length}
              </span>
            )}
          </>,
        )}
        {pill(
          'stocktake',
          <>
            <AuditOutlined /> 盘点
          </>,
        )}
        {pill(
          'records',
          <>
            <HistoryOutlined /> 记录
          </>,
        )}
      </div>
      {(tab === 'all' || tab === 'alert') && (
        <>
          <Input className="stock-search" prefix={<SearchOutlined />} placeholder="搜索产品" allowClear value={search} onChange={(e) => setSearch(e.target.value)} style={{ marginBottom: 12 }} />
          {listBody}
        </>
      )}
      {tab === 'stocktake' && stocktake}
      {tab === 'records' && records}

      <Modal open={dialog !== null} footer={null} closable={false} width="85%" style={{ maxWidth: 400, top: 20 }} onCancel={() => setDialog(null)} destroyOnHidden>
        {selected && dialog && (
          <div className={dialog === 'in' ? 'phone-stock-in' : 'phone-stock-out'}>
            <div style={{ background: dialog === 'in' ? '#52C41A' : '#1890FF', color: '#fff', borderRadius: 12, padding: 12, marginBottom: 12 }}>
              <div style={{ fontSize: 16, fontWeight: 700 }}>{dialog === 'in' ? '入库' : '出库'}</div>
              <div>{selected.name}</div>
            </div>
            <div style={{ background: P.warmWhite, borderRadius: 8, padding: 8, marginBottom: 12 }}>
              当前库存 {selected.stock} {selected.unit}
            </div>
            <div style={{ marginBottom: 4 }}>{dialog === 'in' ? '入库数量' : '出库数量'}</div>
            <InputNumber
              className="amount-input"
              min={1}
              max={dialog === 'out' ? (selected.stock === 0 ? 9999 : selected.stock) : undefined}
              value={amount}
              onChange={(v) => setAmount(typeof v === 'number' ? v : 1)}
              style={{ width: '100%', marginBottom: 12 }}
            />
            {dialog === 'out' && (
              <>
                <div style={{ marginBottom: 4 }}>出库原因</div>
                <div style={{ display: 'flex', gap: 8, flexWrap: 'wrap', marginBottom: 12 }}>
                  {STOCK_OUT_REASONS.map((r) => (
                    <span
                      key={r}
                      className={`reason-chip${reason === r ? ' active' : ''}`}
                      role="button"
                      onClick={() => setReason(r)}
                      style={{ padding: '4px 12px', borderRadius: 12, cursor: 'pointer', background: reason === r ? '#1890FF' : P.isDark ? 'rgba(255,255,255,0.08)' : '#f5f5f5', color: reason === r ? '#fff' : P.darkText }}
                    >
                      {r}
                    </span>
                  ))}
                </div>
              </>
            )}
            <div style={{ display: 'flex', gap: 8 }}>
              <Button block onClick={() => setDialog(null)}>
                取消
              </Button>
              <Button block type="primary" onClick={() => void confirm()}>
                {dialog === 'in' ? '确认入库' : '确认出库'}
              </Button>
            </div>
          </div>
        )}
      </Modal>
    </div>
  );
}
