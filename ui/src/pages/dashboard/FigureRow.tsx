// Today's four figure cards. While the answers load, the same cards with "-" hold their place,
// so nothing below moves when they arrive; a withheld takings card is left out, never ¥0.
import type { ReactNode } from 'react';
import { Col, Row } from 'antd';
import { ArrowUpOutlined, ClockCircleOutlined, DollarOutlined, ShoppingCartOutlined, UserAddOutlined } from '@ant-design/icons';
import { moneyText, numberOr0 } from '@/lib/format';
import type { DashboardStats } from '@/shell/commands/analytics';
import { useBeautyColors } from '@/shell/themeStore';
import { averageOrder } from './figures';

export const FIGURE_CARD_HEIGHT = 160;

interface Card {
  key: string;
  title: string;
  icon: ReactNode;
  value: string;
  line: string;
  tag: string;
  /** The card's colour of the theme's four. */
  tone: number;
}

function cardsOf(stats: Partial<DashboardStats>, revenue: number | null): Card[] {
  const orders = numberOr0(stats.today_orders);
  const cards: (Card | null)[] = [
    revenue === null ? null : { key: 'revenue', title: '今日营收', icon: <DollarOutlined />, value: moneyText(revenue), line: `订单 ${orders} 单`, tag: '-', tone: 0 },
    // The average is made of the takings: it goes with them.
    { key: 'orders', title: '今日订单', icon: <ShoppingCartOutlined />, value: `${orders} 单`, line: revenue === null ? '' : `客单价 ${moneyText(averageOrder(revenue, orders))}`, tag: '-', tone: 1 },
    // No command answers the change tags: they show "-".
    { key: 'customers', title: '新增客户', icon: <UserAddOutlined />, value: `${numberOr0(stats.today_new_customers)} 人`, line: `本月累计 ${numberOr0(stats.new_customers_month)} 人`, tag: '-', tone: 2 },
    { key: 'pending', title: '待服务', icon: <ClockCircleOutlined />, value: `${numberOr0(stats.pending_appointments)} 单`, line: '排队 0 人', tag: '进行中', tone: 3 },
  ];
  return cards.filter((k): k is Card => k !== null);
}

/**
 * `mayView`: the account holds the revenue key, so that the placeholders already leave the
 * takings card in or out as the answer will.
 */
export function FigureRow({ loading, stats, revenue, mayView }: { loading: boolean; stats: Partial<DashboardStats> | null; revenue: number | null; mayView: boolean }) {
  const c = useBeautyColors();
  // The placeholders are the cards themselves with "-", so the row keeps its height to the pixel.
  const cards = loading
    ? cardsOf({}, mayView ? 0 : null).map((k) => ({ ...k, value: '-', line: '加载中...' }))
    : stats
      ? cardsOf(stats, revenue)
      : [];
  return (
    <Row gutter={[20, 20]} style={{ marginBottom: 20 }} className="figure-row" aria-busy={loading || undefined}>
      {cards.map((card) => (
        <Col xs={24} sm={12} lg={24 / cards.length} key={card.key}>
          <div
            className={loading ? 'figure-card-placeholder' : 'figure-card'}
            data-card={card.key}
            style={{ minHeight: FIGURE_CARD_HEIGHT, borderRadius: 16, padding: 20, color: '#fff', background: c.statCards[card.tone] ?? c.gradientPrimary, display: 'flex', flexDirection: 'column' }}
          >
            <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
              <span style={{ width: 44, height: 44, borderRadius: 12, background: 'rgba(255,255,255,0.2)', display: 'flex', alignItems: 'center', justifyContent: 'center', fontSize: 20 }}>{card.icon}</span>
              <span>{card.title}</span>
            </div>
            <div className="figure-value" style={{ fontSize: 28, fontWeight: 700, margin: '12px 0' }}>{card.value}</div>
            <div style={{ marginTop: 'auto', display: 'flex', alignItems: 'center', justifyContent: 'space-between', fontSize: 12 }}>
              <span className="figure-line">{card.line}</span>
              {/* A darker pill: white text on it keeps the card's contrast. */}
              <span style={{ background: 'rgba(0,0,0,0.15)', borderRadius: 10, padding: '1px 8px' }}>
                <ArrowUpOutlined /> {card.tag}
              </span>
            </div>
          </div>
        </Col>
      ))}
    </Row>
  );
}
