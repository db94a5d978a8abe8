// The phone stock page: goods and low stock, stock in and out, a stock-take and the latest
// ledger rows. Its state is useStockPage's.
import type { ReactNode } from 'react';
import { Empty, Input, Spin } from 'antd';
import { AuditOutlined, HistoryOutlined, SearchOutlined, WarningOutlined } from '@ant-design/icons';
import { useAppStore } from '@/shell/appStore';
import { useBeautyColors } from '@/shell/themeStore';
import { LedgerList } from './LedgerList';
import type { Tab } from './model';
import { StockCard } from './StockCard';
import { StockMoveDialog } from './StockMoveDialog';
import { StockTake } from './StockTake';
import { useStockPage } from './useStockPage';

/** The phone stock page: goods and low stock, stock in and out, a stock-take and the latest ledger rows. */
export default function MobileInventory() {
  const P = useBeautyColors();
  const page = useStockPage();
  const tab = page.tab;
  // Each control shows only to an account holding the key the bridge checks for its call.
  const hasPerm = useAppStore((s) => s.hasPerm);
  const mayMove = hasPerm('inventory.stock');
  const mayCount = hasPerm('inventory.stocktaking');
  const pill = (t: Tab, label: ReactNode) => {
    const on = tab === t;
    return (
      <span
        key={t}
        className={`tab-pill tab-${t}${on ? ' active' : ''}`}
        role="tab"
        aria-selected={on}
        onClick={() => page.selectTab(t)}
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

  const list = tab === 'all' ? page.goods : page.low;
  const listBody = page.loading ? (
    <div style={{ textAlign: 'center', padding: 40 }}>
      <Spin />
    </div>
  ) : list.length === 0 ? (
    <Empty description={tab === 'all' ? '暂无产品' : '暂无低库存产品'} />
  ) : (
    list.map((i) => <StockCard key={i.id} item={i} onMove={mayMove ? (way) => page.move.open(i, way) : undefined} />)
  );

  return (
    <div className="mobile-inventory" style={{ paddingBottom: 80, flexShrink: 0 }}>
      <h2 style={{ margin: '0 0 12px', fontSize: '1.17em', color: P.darkText }}>进销存</h2>
      <div className="tab-pills" role="tablist" aria-label="库存视图" style={{ display: 'flex', gap: 8, overflowX: 'auto', flexShrink: 0, minHeight: 36, alignItems: 'center', marginBottom: 12 }}>
        {pill('all', '全部')}
        {pill(
          'alert',
          <>
            <WarningOutlined /> 低库存
            {page.low.length > 0 && (
              <span className="low-badge" style={{ background: '#ff4d4f', color: '#fff', borderRadius: 8, fontSize: 10, padding: '0 5px', marginLeft: 2 }}>
                {page.low.length}
              </span>
            )}
          </>,
        )}
        {mayCount &&
          pill(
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
          <Input className="stock-search" prefix={<SearchOutlined />} placeholder="搜索产品" allowClear value={page.search} onChange={(e) => page.setSearch(e.target.value)} style={{ marginBottom: 12 }} />
          {listBody}
        </>
      )}
      {tab === 'stocktake' && (
        <StockTake counting={page.take.counting} lines={page.take.lines} onStart={page.take.start} onCancel={page.take.cancel} onSubmit={page.take.submit} onCount={page.take.count} />
      )}
      {tab === 'records' && <LedgerList ledger={page.ledger} />}

      <StockMoveDialog
        way={page.move.way}
        item={page.move.item}
        amount={page.move.amount}
        onAmount={page.move.setAmount}
        reason={page.move.reason}
        onReason={page.move.setReason}
        onClose={page.move.close}
        onConfirm={page.move.confirm}
      />
    </div>
  );
}
