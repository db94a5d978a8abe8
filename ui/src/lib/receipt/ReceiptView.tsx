// The receipt of one sale in the 58 mm or the 80 mm form. Every style is inline, so the
// element copied into the print frame prints exactly as it shows here.
import type { CSSProperties, ReactNode, Ref } from 'react';
import { money2, paymentLabel, plainNumber, type ReceiptData } from './receiptData';

interface Measures {
  width: number;
  padding: number;
  base: number;
  small: number;
  title: number;
  columns: [string, string, string, string];
}

const NARROW: Measures = { width: 220, padding: 8, base: 11, small: 10, title: 16, columns: ['45%', '15%', '20%', '20%'] };
const WIDE: Measures = { width: 300, padding: 12, base: 13, small: 11, title: 20, columns: ['42%', '14%', '20%', '24%'] };

export const RECEIPT_FONT = "'Microsoft YaHei', 'SimHei', 'PingFang SC', sans-serif";
export const DEFAULT_RECEIPT_STORE_NAME = '美业门店';

export function receiptMeasures(paperWidth: string): Measures {
  return paperWidth === '58mm' ? NARROW : WIDE;
}

export interface ReceiptViewProps {
  data: ReceiptData;
  /** Receives the receipt's outermost element, for printing. */
  receiptRef?: Ref<HTMLDivElement>;
}

export function ReceiptView({ data, receiptRef }: ReceiptViewProps) {
  const m = receiptMeasures(data.paper_width);
  const separator: CSSProperties = { borderTop: '1px dashed #999', margin: '6px 0' };
  const centred = (size: number, extra: CSSProperties = {}): CSSProperties => ({ textAlign: 'center', fontSize: size, ...extra });
  const row = (label: string, value: ReactNode, valueStyle: CSSProperties = {}) => (
    <div style={{ display: 'flex', justifyContent: 'space-between', padding: '1px 0' }}>
      <span style={{ fontSize: m.small, color: '#666' }}>{label}</span>
      <span style={{ fontSize: m.base, color: '#000', ...valueStyle }}>{value}</span>
    </div>
  );
  const cell = (i: number, align: CSSProperties['textAlign'], extra: CSSProperties = {}): CSSProperties => ({
    width: m.columns[i],
    textAlign: align,
    ...extra,
  });
  const hasPoints = data.points_used > 0 || data.points_earned > 0;

  return (
    <div
      ref={receiptRef}
      className="receipt-view"
      data-paper-width={data.paper_width}
      style={{
        width: m.width,
        padding: m.padding,
        boxSizing: 'border-box',
        background: '#fff',
        color: '#000',
        fontFamily: RECEIPT_FONT,
        lineHeight: 1.5,
        fontSize: m.base,
      }}
    >
      {data.receipt_header ? <div style={centred(m.small, { marginBottom: 4 })}>{data.receipt_header}</div> : null}
      <div className="receipt-store-name" style={centred(m.title, { fontWeight: 'bold', letterSpacing: 2 })}>
        {data.store_name ? data.store_name : DEFAULT_RECEIPT_STORE_NAME}
      </div>
      {data.store_address ? <div style={centred(m.small, { color: '#555' })}>{data.store_address}</div> : null}
      {data.store_phone ? <div style={centred(m.small, { color: '#555' })}>Tel: {data.store_phone}</div> : null}
      <div style={separator} />
      {row('单号', data.order_no, { fontSize: m.small })}
      {row('时间', data.created_at, { fontSize: m.small })}
      {data.customer_name ? row('客户', data.customer_name) : null}
      <div style={separator} />
      <div style={{ display: 'flex', fontWeight: 'bold', fontSize: m.small, borderBottom: '1px solid #ccc' }}>
        <span style={cell(0, 'left')}>商品</span>
        <span style={cell(1, 'center')}>数量</span>
        <span style={cell(2, 'right')}>单价</span>
        <span style={cell(3, 'right')}>小计</span>
      </div>
      {data.items.map((item, i) => (
        <div key={i} className="receipt-item" style={{ display: 'flex', alignItems: 'flex-start', fontSize: m.small, borderBottom: '1px dotted #eee' }}>
          <span style={cell(0, 'left', { wordBreak: 'break-all' })}>{item.item_name}</span>
          <span style={cell(1, 'center')}>{item.quantity}</span>
          <span style={cell(2, 'right')}>¥{plainNumber(item.price)}</span>
          <span style={cell(3, 'right', { fontWeight: 600 })}>¥{plainNumber(item.subtotal)}</span>
        </div>
      ))}
      <div style={separator} />
      {row('合计', `¥${money2(data.total_amount)}`)}
      {data.discount_amount > 0 ? row('优惠', `-¥${money2(data.discount_amount)}`, { color: '#B76E79' }) : null}
      <div
        style={{
          display: 'flex',
          justifyContent: 'space-between',
          alignItems: 'baseline',
          borderTop: '2px solid #000',
          marginTop: 4,
          padding: '6px 0 2px',
        }}
      >
        <span style={{ fontWeight: 'bold', fontSize: m.base + 2 }}>实收</span>
        <span className="receipt-final" style={{ fontWeight: 'bold', fontSize: m.title }}>
          ¥{money2(data.final_amount)}
        </span>
      </div>
      <div style={separator} />
      {data.payments.map((p, i) => (
        <div key={i} className="receipt-payment">
          {row(paymentLabel(p.method), `¥${money2(p.amount)}`)}
        </div>
      ))}
      {data.change !== undefined && data.change > 0 ? (
        <div className="receipt-change">
          {row('收取现金', `¥${money2(data.cash_tendered ?? 0)}`)}
          {row('找零', `¥${money2(data.change)}`)}
        </div>
      ) : null}
      {hasPoints ? (
        <>
          <div style={separator} />
          {data.points_used > 0 ? row('使用积分', data.points_used) : null}
          {data.points_earned > 0 ? row('获得积分', data.points_earned) : null}
        </>
      ) : null}
      {data.receipt_footer ? (
        <>
          <div style={separator} />
          <div style={centred(m.small, { color: '#555', marginTop: 4 })}>{data.receipt_footer}</div>
        </>
      ) : null}
      <div style={{ height: 20 }} />
    </div>
  );
}
