// The stock in or out dialog of one product: the amount and, going out, the reason.
import { Button, InputNumber, Modal } from 'antd';
import { STOCK_OUT_REASONS } from '@/features/inventory/stock';
import { useBeautyColors } from '@/shell/themeStore';
import type { Item } from './model';

interface Props {
  way: 'in' | 'out' | null;
  item: Item | null;
  amount: number;
  onAmount(amount: number): void;
  reason: string;
  onReason(reason: string): void;
  onClose(): void;
  onConfirm(): void;
}

export function StockMoveDialog({ way, item: selected, amount, onAmount, reason, onReason, onClose, onConfirm }: Props) {
  const P = useBeautyColors();
  return (
    <Modal open={way !== null} footer={null} closable={false} width="85%" style={{ maxWidth: 400, top: 20 }} onCancel={onClose} destroyOnHidden>
      {selected && way && (
        <div className={way === 'in' ? 'phone-stock-in' : 'phone-stock-out'}>
          <div style={{ background: way === 'in' ? '#52C41A' : '#1890FF', color: '#fff', borderRadius: 12, padding: 12, marginBottom: 12 }}>
            <div style={{ fontSize: 16, fontWeight: 700 }}>{way === 'in' ? '入库' : '出库'}</div>
            <div>{selected.name}</div>
          </div>
          <div style={{ background: P.warmWhite, borderRadius: 8, padding: 8, marginBottom: 12 }}>
            当前库存 {selected.stock} {selected.unit}
          </div>
          <div style={{ marginBottom: 4 }}>{way === 'in' ? '入库数量' : '出库数量'}</div>
          <InputNumber
            className="amount-input"
            min={1}
            max={way === 'out' ? (selected.stock === 0 ? 9999 : selected.stock) : undefined}
            value={amount}
            onChange={(v) => onAmount(typeof v === 'number' ? v : 1)}
            style={{ width: '100%', marginBottom: 12 }}
          />
          {way === 'out' && (
            <>
              <div style={{ marginBottom: 4 }}>出库原因</div>
              <div style={{ display: 'flex', gap: 8, flexWrap: 'wrap', marginBottom: 12 }}>
                {STOCK_OUT_REASONS.map((r) => (
                  <span
                    key={r}
                    className={`reason-chip${reason === r ? ' active' : ''}`}
                    role="button"
                    onClick={() => onReason(r)}
                    style={{ padding: '4px 12px', borderRadius: 12, cursor: 'pointer', background: reason === r ? '#1890FF' : P.isDark ? 'rgba(255,255,255,0.08)' : '#f5f5f5', color: reason === r ? '#fff' : P.darkText }}
                  >
                    {r}
                  </span>
                ))}
              </div>
            </>
          )}
          <div style={{ display: 'flex', gap: 8 }}>
            <Button block onClick={onClose}>
              取消
            </Button>
            <Button block type="primary" onClick={onConfirm}>
              {way === 'in' ? '确认入库' : '确认出库'}
            </Button>
          </div>
        </div>
      )}
    </Modal>
  );
}
