// The order detail of a list row: the order, its lines, payments and the customer's signature.
import { Descriptions, Modal, Spin, Table, Tag } from 'antd';
import { useLoadedOrder } from '@/features/order/orderDetail';
import { numberOr0 } from '@/lib/format';
import { paymentMethodLabel } from '@/lib/labels';
import { orderStatusTag } from '@/lib/orderStatus';
import type { OrderItem } from '@/shell/records.gen';
import { useBeautyColors } from '@/shell/themeStore';
import type { OrderRow } from '@/features/analytics/figures';

export function OrderDetailDialog({ row, onClose }: { row: OrderRow | null; onClose: () => void }) {
  const c = useBeautyColors();
  const loaded = useLoadedOrder(row?.id ?? null);

  const detail = loaded?.detail;
  const order = detail?.order;
  const tag = orderStatusTag(order?.status);

  return (
    <Modal open={row !== null} onCancel={onClose} footer={null} title={null} width={640} destroyOnHidden>
      <div className="order-detail">
        {!loaded ? (
          <div style={{ textAlign: 'center', padding: 40 }}>
            <Spin />
          </div>
        ) : !detail || !order ? (
          <div style={{ textAlign: 'center', padding: 40, color: c.secondaryText }}>无法加载订单详情</div>
        ) : (
          <>
            <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 16 }}>
              <span style={{ fontSize: 16, fontWeight: 600, color: c.darkText }}>订单详情</span>
              <span className="order-detail-no" style={{ color: c.secondaryText }}>{order.order_no}</span>
              <Tag color={tag.color || undefined}>{tag.label}</Tag>
              <Tag color={loaded.signature ? 'green' : undefined}>{loaded.signature ? '已签字' : '未签字'}</Tag>
            </div>
            <Descriptions bordered size="small" column={2}>
              <Descriptions.Item label="客户">{detail.customer_name || '散客'}</Descriptions.Item>
              <Descriptions.Item label="金额">¥{numberOr0(order.final_amount).toFixed(2)}</Descriptions.Item>
              <Descriptions.Item label="收银员">{detail.created_by_name || '-'}</Descriptions.Item>
              <Descriptions.Item label="创建时间">{(order.created_at ?? '').replace('T', ' ').slice(0, 16)}</Descriptions.Item>
            </Descriptions>
            {(detail.items ?? []).length > 0 && (
              <>
                <div style={{ fontWeight: 600, margin: '16px 0 8px', color: c.darkText }}>服务项目</div>
                <Table<OrderItem>
                  className="order-detail-items"
                  size="small"
                  pagination={false}
                  rowKey={(_, i) => String(i)}
                  dataSource={detail.items}
                  columns={[
                    { title: '项目', dataIndex: 'item_name', render: (v: string) => v || '-' },
                    { title: '技师', dataIndex: 'technician_name', render: (v?: string | null) => v || '-' },
                    { title: '数量', dataIndex: 'quantity' },
                    { title: '单价', dataIndex: 'price', render: (v: number) => `¥${numberOr0(v).toFixed(0)}` },
                    { title: '小计', dataIndex: 'subtotal', render: (v: number) => `¥${numberOr0(v).toFixed(0)}` },
                  ]}
                />
              </>
            )}
            {(detail.payments ?? []).length > 0 && (
              <>
                <div style={{ fontWeight: 600, margin: '16px 0 8px', color: c.darkText }}>支付记录</div>
                {detail.payments.map((p, i) => (
                  <div
                    className="order-detail-payment"
                    key={i}
                    style={{ display: 'flex', justifyContent: 'space-between', padding: '6px 12px', background: i % 2 === 0 ? c.softPink : 'transparent', borderRadius: 6 }}
                  >
                    <span>{paymentMethodLabel(p.method, '未知方式')}</span>
                    <span>¥{numberOr0(p.amount).toFixed(2)}</span>
                  </div>
                ))}
              </>
            )}
            <div style={{ fontWeight: 600, margin: '16px 0 8px', color: c.darkText }}>客户签名</div>
            {loaded.signature ? (
              <img className="order-detail-signature" src={loaded.signature} alt="客户签名" style={{ maxHeight: 160, maxWidth: '100%' }} />
            ) : (
              <div style={{ color: c.secondaryText }}>暂无签名记录</div>
            )}
          </>
        )}
      </div>
    </Modal>
  );
}
