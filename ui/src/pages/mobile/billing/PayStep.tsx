// Step 3 of the phone cashier: the amount to pay and one payment method.
import type { ReactNode } from 'react';
import { Button } from 'antd';
import { CreditCardOutlined, MoneyCollectOutlined } from '@ant-design/icons';
import type { KeyedWriteState } from '@/lib/keyedWrite';
import { LostAnswerNotice } from '@/lib/LostAnswerNotice';
import { BackButton } from '@/shell/BackButton';
import { useBeautyColors } from '@/shell/themeStore';
import { cardStyle } from './cardStyle';
import { PAY_METHODS, wholeYuan } from './model';

const payIcon = (value: string): ReactNode => {
  if (value === 'cash') return <MoneyCollectOutlined />;
  if (value === 'wechat') return '微';
  if (value === 'alipay') return '支';
  return <CreditCardOutlined />;
};

interface Props {
  payable: number;
  method: string;
  onMethod(method: string): void;
  busy: boolean;
  onPay(): void;
  onBack(): void;
  /** The checkout sent and not yet answered: the amount and the payment stay as they were sent. */
  held: KeyedWriteState;
  onRetry(): void;
}

/** What the cashier sees while a checkout's lost answer is being confirmed. */
export const CHECKOUT_LOST_TEXT = '网络中断，正在确认订单…';

export function PayStep({ payable, method, onMethod, busy, onPay, onBack, held, onRetry }: Props) {
  const colors = useBeautyColors();
  const card = cardStyle(colors);
  const accent = colors.roseGold;
  return (
    <>
      <BackButton label="返回确认" onClick={onBack} disabled={held.locked} />
      <div style={{ ...card, marginTop: 10, textAlign: 'center', background: colors.gradientPrimary, color: '#fff' }}>
        <div>应付金额</div>
        <div className="pay-banner-amount" style={{ fontSize: 32, fontWeight: 700 }}>
          {wholeYuan(payable)}
        </div>
      </div>
      <div style={card}>
        <div style={{ fontWeight: 600, marginBottom: 8 }}>支付方式</div>
        <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 8 }}>
          {PAY_METHODS.map((m) => (
            <button
              type="button"
              key={m.value}
              className="pay-method"
              data-method={m.value}
              aria-pressed={method === m.value}
              disabled={held.locked}
              onClick={() => onMethod(m.value)}
              style={{ padding: 12, borderRadius: 10, textAlign: 'center', cursor: held.locked ? 'not-allowed' : 'pointer', opacity: held.locked && method !== m.value ? 0.5 : 1, color: 'inherit', font: 'inherit', border: `2px solid ${method === m.value ? accent : colors.borderColor}`, background: method === m.value ? colors.roseGoldLighter : colors.cardBg }}
            >
              <div style={{ fontSize: 20 }}>{payIcon(m.value)}</div>
              <div>{m.label}</div>
            </button>
          ))}
        </div>
      </div>
      <LostAnswerNotice state={held} text={CHECKOUT_LOST_TEXT} onRetry={onRetry} />
      <Button className="pay-button" type="primary" block size="large" loading={busy} onClick={onPay}>
        {busy ? '处理中...' : `确认支付 ${wholeYuan(payable)}`}
      </Button>
    </>
  );
}
