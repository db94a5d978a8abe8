// The small pieces the inventory page's views and dialogs share.
import { Tag } from 'antd';
import { useBeautyColors } from '@/shell/themeStore';
import { STATUS_VIEW, stockBarColor, stockBarPercent, type Good, type StockStatus } from '@/features/inventory/stock';

/** The failure's own message when it has one (a LAN error), else the action's fallback text. */
export function failText(e: unknown, fallback: string): string {
  if (e && typeof e === 'object' && typeof (e as { message?: unknown }).message === 'string') return (e as { message: string }).message;
  return fallback;
}

export function StockBar({ good }: { good: Good }) {
  return (
    <div className="stock-bar" style={{ display: 'flex', alignItems: 'center', gap: 8, minWidth: 120 }}>
      <div style={{ flex: 1, height: 6, background: '#f0f0f0', borderRadius: 3, overflow: 'hidden' }}>
        <div style={{ width: `${stockBarPercent(good.stock, good.minStock)}%`, height: '100%', background: stockBarColor(good.stock, good.minStock) }} />
      </div>
      <span className="stock-value">{good.stock}</span>
    </div>
  );
}

export function StatusTag({ status }: { status: StockStatus }) {
  return <Tag color={STATUS_VIEW[status].color}>{STATUS_VIEW[status].label}</Tag>;
}

export function GoodBadge({ good }: { good: Good }) {
  const colors = useBeautyColors();
  const tint = good.status === 'outOfStock' ? '#FF4D4F' : good.status === 'warning' ? '#FAAD14' : colors.roseGold;
  return (
    <span style={{ width: 32, height: 32, borderRadius: 8, background: `${tint}20`, color: tint, fontWeight: 700, display: 'inline-flex', alignItems: 'center', justifyContent: 'center', flex: 'none' }}>
      {good.name.charAt(0)}
    </span>
  );
}

