// One product on the phone stock page: its stock against the low-stock line, stock in and out.
import { Button, Tag } from 'antd';
import { InboxOutlined, MinusOutlined, PlusOutlined } from '@ant-design/icons';
import { phoneBarPercent } from '@/features/inventory/stock';
import { useBeautyColors } from '@/shell/themeStore';
import { isLow, stockCardStyle, type Item } from './model';

/** `onMove` only for an account that may book stock (the bridge asks inventory.stock): else no buttons. */
export function StockCard({ item: i, onMove }: { item: Item; onMove?(way: 'in' | 'out'): void }) {
  const P = useBeautyColors();
  const lowNow = isLow(i);
  return (
    <div className="stock-card" style={{ ...stockCardStyle(P), border: `1px solid ${lowNow ? '#ffccc7' : P.cardBorder}`, display: 'flex', gap: 10, alignItems: 'center' }}>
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
      {onMove && (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
          <Button className="btn-stock-in" size="small" icon={<PlusOutlined />} style={{ background: 'linear-gradient(135deg, #52C41A, #73D13D)', color: '#fff', border: 'none' }} onClick={() => onMove('in')}>
            入库
          </Button>
          <Button className="btn-stock-out" size="small" icon={<MinusOutlined />} style={{ background: 'linear-gradient(135deg, #1890FF, #40A9FF)', color: '#fff', border: 'none' }} onClick={() => onMove('out')}>
            出库
          </Button>
        </div>
      )}
    </div>
  );
}
