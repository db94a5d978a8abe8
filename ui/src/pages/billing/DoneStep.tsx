import { Button, Card, Divider, Result } from 'antd';
import { PrinterOutlined, SendOutlined } from '@ant-design/icons';
import { formatYuan } from '@/lib/format';
import { displayPhone } from '@/lib/phone';
import { lineTotal, type Amounts } from '@/features/order/cart';
import type { BillingLine, CustomerOption } from './model';

interface Props {
  customer: CustomerOption | null;
  cart: BillingLine[];
  amounts: Amounts;
  showPhone: boolean;
  onSignature: () => void;
  onPrint: () => void;
}

/** Step 4: the finished sale in the page's own figures, the signature request and the receipt. */
export function DoneStep({ customer, cart, amounts, showPhone, onSignature, onPrint }: Props) {
  const line = (label: string, value: string, cls?: string) => (
    <div className={cls} style={{ display: 'flex', justifyContent: 'space-between' }}>
      <span>{label}</span>
      <span>{value}</span>
    </div>
  );
  return (
    <div className="done-step">
      <Result status="success" title="结账成功" subTitle={`订单已创建成功，总金额 ${formatYuan(amounts.due)}`} />
      <Card size="small" title="订单详情" style={{ maxWidth: 480, margin: '0 auto' }}>
        {customer ? line('客户：', `${customer.name} ${displayPhone(customer.phone, showPhone)}`) : null}
        {cart.map((l) => (
          <div key={l.item.id}>{line(`${l.item.name} x${l.quantity}`, formatYuan(lineTotal(l)))}</div>
        ))}
        <Divider style={{ margin: '8px 0' }} />
        {line('小计', formatYuan(amounts.subtotal))}
        {amounts.wholeDiscount > 0 ? line('优惠', `-${formatYuan(amounts.wholeDiscount)}`) : null}
        {line('实付', formatYuan(amounts.due), 'done-paid')}
      </Card>
      <div style={{ display: 'flex', gap: 16, justifyContent: 'center', marginTop: 24 }}>
        <Button type="primary" size="large" icon={<SendOutlined />} onClick={onSignature}>
          发送签字到平板
        </Button>
        <Button size="large" icon={<PrinterOutlined />} onClick={onPrint}>
          打印小票
        </Button>
      </div>
    </div>
  );
}
