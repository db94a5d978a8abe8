// The latest stock ledger rows: what moved, from what to what, and why.
import { Empty, Tag } from 'antd';
import { recordTypeView, shortTime } from '@/features/inventory/stock';
import type { StockRecord } from '@/shell/records.gen';
import { useBeautyColors } from '@/shell/themeStore';
import { stockCardStyle } from './model';

const TAG_COLORS: Record<string, string> = { in: '#52C41A', out: '#FAAD14', adjustment: '#1890FF' };

export function LedgerList({ ledger }: { ledger: StockRecord[] }) {
  const P = useBeautyColors();
  if (ledger.length === 0) return <Empty description="暂无记录" />;
  return ledger.map((r) => {
    const t = recordTypeView(r.type);
    return (
      <div key={r.id} className="ledger-card" style={{ ...stockCardStyle(P), display: 'flex', alignItems: 'center', gap: 8 }}>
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
  });
}
