import { Card, Col, InputNumber, Row, Select } from 'antd';
import { formatYuan } from '@/lib/format';
import { useBeautyColors } from '@/shell/themeStore';
import type { Amounts, CouponOption } from '@/features/order/cart';
import { couponLabel, DISCOUNT_PERCENTS } from './model';

interface Props {
  percent: number;
  onPercent: (p: number) => void;
  couponId: string | null;
  onCoupon: (id: string | null) => void;
  coupons: CouponOption[];
  manualReduction: number;
  onManual: (v: number) => void;
  amounts: Amounts;
  /** The account may give discounts (the checkout asks billing.apply_discount for them): else none is offered. */
  allowed: boolean;
}

/** Step 2: a discount chip, a coupon and a manual reduction. */
export function DiscountStep(p: Props) {
  const colors = useBeautyColors();
  const chosen = p.coupons.find((c) => c.id === p.couponId);
  const belowMinimum = Boolean(p.couponId) && chosen !== undefined && p.amounts.subtotal < chosen.min_spend;
  if (!p.allowed) return <div className="discount-step" />;
  return (
    <div className="discount-step">
      <Card size="small" title="折扣比例" style={{ marginBottom: 16 }}>
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          {DISCOUNT_PERCENTS.map((d) => (
            <span
              key={d}
              className={`discount-chip${p.percent === d ? ' active' : ''}`}
              onClick={() => p.onPercent(d)}
              style={{
                cursor: 'pointer',
                padding: '6px 16px',
                borderRadius: 16,
                border: `1px solid ${colors.roseGold}`,
                background: p.percent === d ? colors.roseGold : 'transparent',
                color: p.percent === d ? '#fff' : colors.roseGold,
              }}
            >
              {d === 0 ? '无折扣' : `${d}%`}
            </span>
          ))}
        </div>
        {p.percent > 0 ? <div style={{ marginTop: 8 }}>折扣金额：{formatYuan(p.amounts.percentDiscount)}</div> : null}
      </Card>
      <Card size="small">
        <Row gutter={24}>
          <Col span={12}>
            <div style={{ marginBottom: 8, fontWeight: 600 }}>优惠券</div>
            <Select
              className="coupon-select"
              size="large"
              allowClear
              placeholder="选择优惠券"
              style={{ width: '100%' }}
              value={p.couponId ?? undefined}
              onChange={(v?: string) => p.onCoupon(v ?? null)}
              options={p.coupons.map((c) => ({ value: c.id, label: couponLabel(c) }))}
            />
            {belowMinimum ? <div style={{ color: '#ff4d4f', marginTop: 8 }}>未达到最低消费金额，该优惠券不可用</div> : null}
            {p.couponId && !belowMinimum && p.amounts.couponDiscount > 0 ? (
              <div className="coupon-amount" style={{ marginTop: 8 }}>
                优惠金额：{formatYuan(p.amounts.couponDiscount)}
              </div>
            ) : null}
          </Col>
          <Col span={12}>
            <div style={{ marginBottom: 8, fontWeight: 600 }}>立减</div>
            <InputNumber
              className="manual-reduction"
              size="large"
              prefix="¥"
              placeholder="输入立减金额"
              min={0}
              max={p.amounts.subtotal}
              style={{ width: '100%' }}
              value={p.manualReduction === 0 ? null : p.manualReduction}
              onChange={(v) => p.onManual(typeof v === 'number' ? v : 0)}
            />
            {p.manualReduction > 0 ? <div style={{ marginTop: 8 }}>立减金额：{formatYuan(p.manualReduction)}</div> : null}
          </Col>
        </Row>
      </Card>
    </div>
  );
}
