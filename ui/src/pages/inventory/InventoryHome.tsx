import type { ReactNode } from 'react';
import { AuditOutlined, ExportOutlined, ImportOutlined, InboxOutlined, MinusCircleOutlined, PlusCircleOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { shortTime } from '@/features/inventory/stock';
import { GoodBadge, StatusTag, StockBar } from './GoodParts';
import { useInventoryKeys, type InventoryState } from './useInventory';

/** The inventory page's first view: the tiles the account may use, the figures, the stock overview and the latest movements. */
export function InventoryHome({ inv }: { inv: InventoryState }) {
  const colors = useBeautyColors();
  const keys = useInventoryKeys();
  const { goods, latest, stats, setView, categoryLabel } = inv;

  const panel = (title: string, link: string, onLink: () => void, children: ReactNode, className: string) => (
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

  const tile = (label: string, icon: ReactNode, onClick: () => void) => (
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

  return (
    <>
      <div style={{ display: 'flex', gap: 12, marginBottom: 16 }}>
        {keys.stock && tile('入库', <ImportOutlined />, () => inv.dialogs.setPicker('in'))}
        {keys.stock && tile('出库', <ExportOutlined />, () => inv.dialogs.setPicker('out'))}
        {keys.stocktaking && tile('盘点', <AuditOutlined />, () => setView('stocktake'))}
        {keys.manage && tile('产品管理', <InboxOutlined />, () => setView('products'))}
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
                <span className="latest-quantity" style={{ color: r.type === 'in' ? colors.successGreen : colors.errorRed, fontWeight: 600 }}>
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
}
