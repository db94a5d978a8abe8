// The range's four figure cards against the period before. The takings card and the average
// made of them are left out when the caller may not see the takings, never shown as ¥0.
import { Col, Row } from 'antd';
import { ArrowDownOutlined, ArrowUpOutlined } from '@ant-design/icons';
import { changePercent, figuresOf, type Figures } from '@/features/analytics/figures';
import { moneyText } from '@/lib/format';
import { useBeautyColors } from '@/shell/themeStore';
import { readableOn } from '@/shell/themes';

const UP = { text: '#52C41A', ground: '#f6ffed' };
const DOWN_GROUND = '#fff2f0';

function ChangeLine({ current, previous }: { current: number; previous: number }) {
  const c = useBeautyColors();
  const change = changePercent(current, previous);
  if (change === null) return <div className="figure-change" style={{ fontSize: 12, color: c.secondaryText }}>暂无对比数据</div>;
  const up = change >= 0;
  const ground = up ? UP.ground : DOWN_GROUND;
  return (
    <div className="figure-change" style={{ fontSize: 12, color: c.secondaryText }}>
      <span style={{ color: readableOn(up ? UP.text : c.errorRed, ground), background: ground, borderRadius: 4, padding: '1px 6px', marginRight: 6 }}>
        {up ? <ArrowUpOutlined /> : <ArrowDownOutlined />} {Math.abs(change)}%
      </span>
      较上期
    </div>
  );
}

export function ReportFigures({ current, previous, label }: { current: Figures | null; previous: Figures | null; label: string }) {
  const c = useBeautyColors();
  const cur = current ?? figuresOf(null);
  const prev = previous ?? figuresOf(null);
  const money = (now: number | null, before: number | null) => (now === null ? null : { value: moneyText(now), now, before: before ?? 0 });
  const cards = [
    { key: 'revenue', title: `${label}总收入`, ...money(cur.revenue, prev.revenue) },
    { key: 'orders', title: `${label}订单数`, value: `${cur.orders.toLocaleString()}单`, now: cur.orders, before: prev.orders },
    { key: 'average', title: '平均客单价', ...money(cur.average, prev.average) },
    { key: 'customers', title: '到店客户数', value: `${cur.customers.toLocaleString()}人`, now: cur.customers, before: prev.customers },
  ].filter((k): k is { key: string; title: string; value: string; now: number; before: number } => k.value !== undefined);
  return (
    <Row gutter={[16, 16]} style={{ marginBottom: 16 }}>
      {cards.map((card) => (
        <Col xs={24} sm={12} lg={24 / cards.length} key={card.key}>
          <div className="glass-card figure-card" data-card={card.key} style={{ padding: 20 }}>
            <div className="figure-title" style={{ color: c.secondaryText, fontSize: 13 }}>{card.title}</div>
            <div className="figure-value" style={{ fontSize: 26, fontWeight: 700, color: c.darkText, margin: '6px 0' }}>{card.value}</div>
            <ChangeLine current={card.now} previous={card.before} />
          </div>
        </Col>
      ))}
    </Row>
  );
}
