import { Divider, Empty, Tag } from 'antd';
import { CrownOutlined } from '@ant-design/icons';
import { formatYuan } from '@/lib/format';
import { displayPhone } from '@/lib/phone';
import { useBeautyColors } from '@/shell/themeStore';
import { lineTotal, type Amounts } from '@/features/order/cart';
import type { BillingLine, CustomerOption } from './model';

interface Props {
  customer: CustomerOption | null;
  cart: BillingLine[];
  amounts: Amounts;
  showPhone: boolean;
}

/** The order summary beside every step. */
export function OrderSummary({ customer, cart, amounts, showPhone }: Props) {
  const colors = useBeautyColors();
  return (
    <div className="order-summary" style={{ background: colors.surface, borderRadius: 16, padding: 20, boxShadow: colors.shadowCard }}>
      <h4 style={{ margin: '0 0 16px', borderLeft: `4px solid ${colors.roseGold}`, paddingLeft: 8 }}>订单摘要</h4>
      {customer ? (
        <div className="summary-customer" style={{ display: 'flex', gap: 12, alignItems: 'center', padding: 12, borderRadius: 10, background: colors.softPink }}>
          <div
            style={{
              width: 40,
              height: 40,
              borderRadius: '50%',
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'center',
              color: '#fff',
              background: `linear-gradient(135deg, ${customer.levelColor}, ${customer.levelColor}99)`,
            }}
          >
            {customer.name.charAt(0)}
          </div>
          <div style={{ flex: 1, minWidth: 0 }}>
            <div style={{ fontWeight: 600 }}>{customer.name}</div>
            <div className="summary-phone" style={{ fontSize: 12, color: colors.secondaryText }}>
              {displayPhone(customer.phone, showPhone)}
            </div>
          </div>
          <Tag icon={<CrownOutlined />} color={customer.levelColor}>
            {customer.level}
          </Tag>
        </div>
      ) : (
        <div style={{ padding: 16, border: `1px dashed ${colors.borderColor}`, borderRadius: 10, textAlign: 'center', color: colors.secondaryText }}>请选择客户</div>
      )}
      <div style={{ margin: '16px 0' }}>
        {cart.length === 0 ? (
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无服务项目" />
        ) : (
          cart.map((l) => (
            <div key={l.item.id} className="summary-line" style={{ display: 'flex', justifyContent: 'space-between', marginBottom: 8 }}>
              <div style={{ minWidth: 0 }}>
                <div style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{l.item.name}</div>
                <div style={{ fontSize: 12, color: colors.secondaryText }}>x{l.quantity}</div>
              </div>
              <span>{formatYuan(lineTotal(l))}</span>
            </div>
          ))
        )}
      </div>
      <div style={{ display: 'flex', justifyContent: 'space-between' }}>
        <span>小计</span>
        <span className="summary-subtotal">{formatYuan(amounts.subtotal)}</span>
      </div>
      {amounts.wholeDiscount > 0 ? (
        <div style={{ display: 'flex', justifyContent: 'space-between' }}>
          <span>优惠</span>
          <span className="summary-discount">-{formatYuan(amounts.wholeDiscount)}</span>
        </div>
      ) : null}
      <Divider style={{ margin: '8px 0' }} />
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'baseline' }}>
        <span>合计</span>
        <span className="summary-total" style={{ fontSize: 22, color: colors.roseGold, fontWeight: 700 }}>
          {formatYuan(amounts.due)}
        </span>
      </div>
    </div>
  );
}
