import { Button, Card, Col, Divider, InputNumber, Row, Select } from 'antd';
import { AlipayCircleOutlined, CheckCircleOutlined, DeleteOutlined, MoneyCollectOutlined, PlusOutlined, WechatOutlined } from '@ant-design/icons';
import { formatYuan } from '@/lib/format';
import { paymentMax, type Amounts, type PaymentLine } from '@/features/order/cart';
import { PAYMENT_METHODS } from './model';

const ICONS: Record<string, React.ReactNode> = {
  cash: <MoneyCollectOutlined />,
  wechat: <WechatOutlined style={{ color: '#07C160' }} />,
  alipay: <AlipayCircleOutlined style={{ color: '#1677FF' }} />,
};

interface Props {
  payments: PaymentLine[];
  onChange: (payments: PaymentLine[]) => void;
  amounts: Amounts;
}

/** Step 3: the payment lines and the totals. */
export function PaymentStep({ payments, onChange, amounts }: Props) {
  const set = (i: number, line: Partial<PaymentLine>) => onChange(payments.map((p, j) => (j === i ? { ...p, ...line } : p)));
  const settled = amounts.difference <= 0;
  return (
    <Row gutter={16} className="payment-step">
      <Col span={14}>
        <Card size="small" title="支付方式">
          {payments.map((p, i) => (
            <div key={i} className="payment-line" style={{ display: 'flex', gap: 8, marginBottom: 8 }}>
              <Select
                className="payment-method"
                style={{ width: 160 }}
                value={p.method}
                onChange={(method: string) => set(i, { method })}
                options={PAYMENT_METHODS.map((m) => ({
                  value: m.value,
                  label: (
                    <span>
                      {ICONS[m.value]} {m.label}
                    </span>
                  ),
                }))}
              />
              <InputNumber
                className="payment-amount"
                style={{ flex: 1 }}
                placeholder="输入金额"
                min={0}
                max={paymentMax(p, amounts)}
                value={p.amount === 0 ? null : p.amount}
                formatter={(v) => (v === undefined || v === null || String(v) === '' ? '' : `¥ ${v}`)}
                parser={(v) => Number((v ?? '').replace(/¥\s*/, '')) as unknown as number}
                onChange={(v) => set(i, { amount: typeof v === 'number' && Number.isFinite(v) ? v : 0 })}
              />
              {payments.length >= 2 ? (
                <Button className="payment-delete" danger type="text" icon={<DeleteOutlined />} onClick={() => onChange(payments.filter((_, j) => j !== i))} />
              ) : null}
            </div>
          ))}
          <Button type="dashed" block icon={<PlusOutlined />} onClick={() => onChange([...payments, { method: 'wechat', amount: 0 }])}>
            添加支付方式
          </Button>
        </Card>
      </Col>
      <Col span={10}>
        <Card size="small" className="payment-totals" style={settled ? { border: '2px solid #52c41a' } : undefined}>
          <div style={{ display: 'flex', justifyContent: 'space-between' }}>
            <span>应付金额</span>
            <span className="due">{formatYuan(amounts.due)}</span>
          </div>
          <div style={{ display: 'flex', justifyContent: 'space-between' }}>
            <span>已付金额</span>
            <span style={{ color: '#52c41a' }}>{formatYuan(amounts.paid)}</span>
          </div>
          <Divider style={{ margin: '8px 0' }} />
          {amounts.difference > 0 ? (
            <div style={{ display: 'flex', justifyContent: 'space-between', fontSize: 20 }}>
              <span>剩余应付</span>
              <span className="remaining" style={{ color: '#ff4d4f' }}>
                {formatYuan(amounts.difference)}
              </span>
            </div>
          ) : (
            <div style={{ display: 'flex', justifyContent: 'space-between', fontSize: 20 }}>
              <span>找零</span>
              <span className="change" style={{ color: '#52c41a' }}>
                {formatYuan(amounts.change)}
              </span>
            </div>
          )}
          {settled ? (
            <div className="payment-settled" style={{ color: '#52c41a', marginTop: 8 }}>
              <CheckCircleOutlined /> 支付金额已满足
            </div>
          ) : null}
        </Card>
      </Col>
    </Row>
  );
}
