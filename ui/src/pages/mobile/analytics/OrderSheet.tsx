// The phone's order detail: the order, its lines and payments and the customer's signature,
// loaded when a list row is tapped.
import { Modal, Spin } from 'antd';
import { moneyText } from '@/lib/format';
import { useLoadedOrder } from '@/features/order/orderDetail';
import { paymentMethodLabel } from '@/lib/labels';
import { phoneDetailStatus } from '@/lib/orderStatus';
import { useBeautyColors, useTextColor } from '@/shell/themeStore';
import type { PhoneOrderRow } from '@/features/analytics/phoneFigures';

const StatusLabel = ({ label, color }: { label: string; color: string }) => {
  const text = useTextColor()(color);
  return (
    <span className="phone-status" style={{ color: text, border: `1px solid ${text}`, borderRadius: 4, padding: '0 6px', fontSize: 12 }}>
      {label}
    </span>
  );
};

export function OrderSheet({ row, onClose }: { row: PhoneOrderRow | null; onClose: () => void }) {
  const c = useBeautyColors();
  const loaded = useLoadedOrder(row?.id ?? null);

  const detail = loaded?.detail;
  const order = detail?.order;
  const stripe = (i: number) => ({
    display: 'flex',
    justifyContent: 'space-between',
    padding: '6px 10px',
    borderRadius: 6,
    background: i % 2 === 0 ? c.softPink : 'transparent',
    color: c.darkText,
  });
  const heading = { fontWeight: 600, margin: '14px 0 6px', color: c.darkText } as const;

  return (
    <Modal open={row !== null} onCancel={onClose} footer={null} title={null} width="90%" style={{ maxWidth: 480, top: 20 }} destroyOnHidden>
      <div className="phone-order-detail">
        {!loaded ? (
          <div style={{ textAlign: 'center', padding: 32 }}>
            <Spin />
          </div>
        ) : !detail || !order ? (
          <div style={{ textAlign: 'center', padding: 32, color: c.secondaryText }}>无法加载订单详情</div>
        ) : (
          <>
            <div style={{ display: 'flex', alignItems: 'center', gap: 8, flexWrap: 'wrap' }}>
              <span style={{ fontSize: 16, fontWeight: 600, color: c.darkText }}>订单详情</span>
              <span className="phone-order-no" style={{ color: c.secondaryText }}>
                {order.order_no || row?.orderNo}
              </span>
              <StatusLabel {...phoneDetailStatus(order.status)} />
            </div>
            <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 10, marginTop: 12 }}>
              <div style={{ background: c.softPink, borderRadius: 8, padding: 10 }}>
                <div style={{ fontSize: 12, color: c.secondaryText }}>客户</div>
                <div className="phone-order-customer" style={{ color: c.darkText, fontWeight: 600 }}>
                  {detail.customer_name || row?.customer || '散客'}
                </div>
              </div>
              <div style={{ background: c.softPink, borderRadius: 8, padding: 10 }}>
                <div style={{ fontSize: 12, color: c.secondaryText }}>金额</div>
                <div className="phone-order-amount" style={{ color: c.darkText, fontWeight: 600 }}>
                  {moneyText(order.final_amount)}
                </div>
              </div>
            </div>
            {(detail.items ?? []).length > 0 && (
              <>
                <div style={heading}>服务项目</div>
                {detail.items.map((l, i) => {
                  const line = l as unknown as Record<string, unknown>;
                  const name = (line.item_name as string) || (line.name as string) || '-';
                  return (
                    <div key={i} className="phone-order-line" style={stripe(i)}>
                      <span>{name}</span>
                      <span>
                        x{typeof l.quantity === 'number' ? l.quantity : 1} {moneyText(l.subtotal)}
                      </span>
                    </div>
                  );
                })}
              </>
            )}
            {(detail.payments ?? []).length > 0 && (
              <>
                <div style={heading}>支付记录</div>
                {detail.payments.map((p, i) => {
                  const pay = p as unknown as Record<string, unknown>;
                  return (
                    <div key={i} className="phone-order-payment" style={stripe(i)}>
                      <span>{paymentMethodLabel((pay.method as string) || (pay.payment_method as string), '未知方式')}</span>
                      <span>{moneyText(p.amount)}</span>
                    </div>
                  );
                })}
              </>
            )}
            <div style={{ ...heading, display: 'flex', alignItems: 'center', gap: 8 }}>
              客户签名
              <StatusLabel label={loaded.signature ? '已签' : '未签'} color={loaded.signature ? '#52c41a' : '#8c8c8c'} />
            </div>
            {loaded.signature ? (
              <img className="phone-order-signature" src={loaded.signature} alt="客户签名" style={{ maxHeight: 140, maxWidth: '100%' }} />
            ) : (
              <div style={{ color: c.secondaryText }}>暂无签名记录</div>
            )}
          </>
        )}
      </div>
    </Modal>
  );
}
