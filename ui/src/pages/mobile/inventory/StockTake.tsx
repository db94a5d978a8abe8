// The stock-take panel: start one, count each product, submit the differences.
import { Button, InputNumber } from 'antd';
import { useBeautyColors } from '@/shell/themeStore';
import { stockCardStyle, type Item } from './model';

export interface CountLine {
  item: Item;
  counted: number;
}

interface Props {
  counting: boolean;
  lines: CountLine[];
  onStart(): void;
  onCancel(): void;
  onSubmit(): void;
  onCount(index: number, counted: number): void;
}

export function StockTake({ counting, lines, onStart, onCancel, onSubmit, onCount }: Props) {
  const P = useBeautyColors();
  if (!counting) {
    return (
      <div style={{ textAlign: 'center', padding: 32 }}>
        <Button type="primary" size="large" onClick={onStart}>
          开始盘点
        </Button>
        <div style={{ marginTop: 8, color: P.secondaryText, fontSize: 12 }}>填写实际库存，自动调整差异</div>
      </div>
    );
  }
  const differing = lines.filter((l) => l.counted !== l.item.stock).length;
  return (
    <div className="count-list">
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 10 }}>
        <b style={{ color: P.darkText }}>盘点清单</b>
        <span className="count-diff" style={{ color: differing > 0 ? '#ff4d4f' : '#52C41A' }}>
          差异 {differing} 项
        </span>
        <span style={{ flex: 1 }} />
        <Button size="small" onClick={onCancel}>
          取消
        </Button>
        <Button size="small" type="primary" onClick={onSubmit}>
          提交
        </Button>
      </div>
      {lines.map((l, idx) => {
        const diff = l.counted - l.item.stock;
        return (
          <div key={l.item.id} className="count-line" style={{ ...stockCardStyle(P), border: `1px solid ${diff !== 0 ? '#ffccc7' : P.cardBorder}`, display: 'flex', alignItems: 'center', gap: 8 }}>
            <div style={{ flex: 1, minWidth: 0 }}>
              <div className="count-name" style={{ color: P.darkText, fontWeight: 600 }}>
                {l.item.name}
              </div>
              <div style={{ fontSize: 12, color: P.secondaryText }}>
                系统库存: {l.item.stock} {l.item.unit}{' '}
                {diff !== 0 && <span style={{ color: diff > 0 ? '#1890FF' : '#ff4d4f' }}>{diff > 0 ? `+${diff}` : diff}</span>}
              </div>
            </div>
            <InputNumber className="count-input" size="small" min={0} value={l.counted} style={{ width: 80 }} onChange={(v) => onCount(idx, typeof v === 'number' ? v : 0)} />
          </div>
        );
      })}
    </div>
  );
}
