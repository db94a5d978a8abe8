// Step 2 of the phone cashier: the lines with their technicians and quantities, the flat
// discount for those who may give one, and the amount to pay.
import type { CSSProperties, ReactNode } from 'react';
import { Button, InputNumber, Select } from 'antd';
import { DeleteOutlined, MinusOutlined, PlusOutlined } from '@ant-design/icons';
import type { Technician } from '@/features/appointment/booking';
import { reductionInput } from '@/features/order/cart';
import { ShortageNote } from '@/features/order/ShortageNote';
import { BackButton } from '@/shell/BackButton';
import { useBeautyColors } from '@/shell/themeStore';
import { cardStyle } from './cardStyle';
import { wholeYuan, type PhoneLine } from './model';

interface Props {
  cart: PhoneLine[];
  technicians: Technician[];
  onTechnician(id: string, technician: Technician | null): void;
  onStep(id: string, delta: 1 | -1): void;
  onRemove(id: string): void;
  /** A line's consumable shortages. */
  shortages(id: string): string[];
  /** The account may give a discount (the checkout asks billing.apply_discount for one). */
  mayDiscount: boolean;
  discount: number;
  onDiscount(amount: number): void;
  subtotal: number;
  payable: number;
  onBack(): void;
  onNext(): void;
}

export function ConfirmStep(p: Props) {
  const colors = useBeautyColors();
  const card = cardStyle(colors);
  const summaryRow = (label: string, value: ReactNode, style: CSSProperties = {}) => (
    <div style={{ display: 'flex', justifyContent: 'space-between', padding: '4px 0', ...style }}>
      <span>{label}</span>
      <span>{value}</span>
    </div>
  );
  return (
    <>
      <BackButton label="返回选择" onClick={p.onBack} />
      <div style={{ ...card, marginTop: 10 }}>
        <div style={{ display: 'flex', justifyContent: 'space-between', fontWeight: 600, marginBottom: 8 }}>
          <span>订单项目</span>
          <span>{`${p.cart.length} 项`}</span>
        </div>
        {p.cart.map((l) => (
          <div key={l.item.id} className="confirm-line" style={{ display: 'flex', alignItems: 'center', gap: 6, padding: '6px 0' }}>
            <div style={{ flex: 1, minWidth: 0 }}>
              <div>{l.item.name}</div>
              <div style={{ fontSize: 12, color: colors.secondaryText }}>{`¥${l.item.price} x ${l.quantity}`}</div>
              <ShortageNote shortages={p.shortages(l.item.id)} />
              {l.item.type === 'service' && (
                <Select
                  className="line-technician"
                  size="small"
                  aria-label={`${l.item.name} 技师`}
                  placeholder="选择技师"
                  value={l.technicianId ?? undefined}
                  status={l.technicianId ? undefined : 'warning'}
                  options={p.technicians.map((t) => ({ value: t.id, label: t.name }))}
                  onChange={(v: string) => p.onTechnician(l.item.id, p.technicians.find((t) => t.id === v) ?? null)}
                  style={{ width: 120, marginTop: 4 }}
                />
              )}
            </div>
            <Button size="small" className="line-minus" icon={<MinusOutlined />} onClick={() => p.onStep(l.item.id, -1)} />
            <Button size="small" className="line-plus" icon={<PlusOutlined />} onClick={() => p.onStep(l.item.id, 1)} />
            <span style={{ width: 56, textAlign: 'right' }}>{wholeYuan(l.item.price * l.quantity)}</span>
            <Button size="small" type="text" danger className="line-delete" aria-label={`删除 ${l.item.name}`} icon={<DeleteOutlined />} onClick={() => p.onRemove(l.item.id)} />
          </div>
        ))}
      </div>
      {p.mayDiscount && (
        <div style={card}>
          <div style={{ fontWeight: 600, marginBottom: 8 }}>优惠</div>
          <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
            <span>立减金额</span>
            <InputNumber
              className="discount-input"
              aria-label="立减金额"
              min={0}
              max={p.subtotal}
              prefix="¥"
              value={p.discount}
              onChange={(v) => p.onDiscount(reductionInput(v, p.subtotal))}
              style={{ flex: 1 }}
            />
          </div>
        </div>
      )}
      <div style={card}>
        {summaryRow('小计', wholeYuan(p.subtotal))}
        {p.discount > 0 && summaryRow('立减', `-¥${p.discount}`, { color: colors.errorRed })}
        {summaryRow('应付金额', <span className="confirm-payable">{wholeYuan(p.payable)}</span>, { fontWeight: 600 })}
      </div>
      <Button type="primary" block size="large" onClick={p.onNext}>
        去结算
      </Button>
    </>
  );
}
