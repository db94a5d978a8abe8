// The four figure cards of the phone home and reports pages: today's revenue, orders and
// customers and the month's revenue, two by two.
import type { ReactNode } from 'react';
import { DollarOutlined, ShoppingCartOutlined, TeamOutlined } from '@ant-design/icons';
import { moneyTextOrWithheld } from '@/lib/format';
import { useBeautyColors } from '@/shell/themeStore';
import type { PhoneSummary } from './phoneFigures';

export const gradient135 = (from: string, to: string) => `linear-gradient(135deg, ${from}, ${to})`;

/** A white icon on a gradient square. */
export function IconSquare({ size, radius, background, children }: { size: number; radius: number; background: string; children: ReactNode }) {
  return (
    <span
      style={{ width: size, height: size, borderRadius: radius, background, color: '#fff', display: 'inline-flex', alignItems: 'center', justifyContent: 'center', flex: 'none', fontSize: size / 2 }}
    >
      {children}
    </span>
  );
}

/** The cards of the figures the caller may see: a withheld takings card is left out, never 0. */
export function FigureCards({ figures }: { figures: PhoneSummary | null }) {
  const c = useBeautyColors();
  const f = figures ?? { todayRevenue: 0, todayOrders: 0, todayCustomers: 0, monthRevenue: 0 };
  const withheld = new Set([f.todayRevenue === null && 'today-revenue', f.monthRevenue === null && 'month-revenue']);
  const cards = [
    { key: 'today-revenue', caption: '今日营收', value: moneyTextOrWithheld(f.todayRevenue), icon: <DollarOutlined />, background: gradient135(c.roseGold, c.roseGoldLight) },
    { key: 'today-orders', caption: '今日订单', value: String(f.todayOrders), icon: <ShoppingCartOutlined />, background: gradient135('#1890ff', '#69b1ff') },
    { key: 'today-customers', caption: '今日客流', value: String(f.todayCustomers), icon: <TeamOutlined />, background: gradient135('#52c41a', '#95de64') },
    { key: 'month-revenue', caption: '本月营收', value: moneyTextOrWithheld(f.monthRevenue), icon: <DollarOutlined />, background: gradient135('#faad14', '#ffd666') },
  ].filter((k) => !withheld.has(k.key));
  return (
    <div className="phone-figures" style={{ display: 'grid', gridTemplateColumns: 'repeat(2, 1fr)', gap: 10 }}>
      {cards.map((k) => (
        <div
          key={k.key}
          className="phone-figure"
          data-card={k.key}
          style={{ padding: 16, background: c.surface, border: `1px solid ${c.cardBorder}`, borderRadius: 16, boxShadow: c.shadowCard }}
        >
          <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
            <span style={{ fontSize: 12, color: c.secondaryText }}>{k.caption}</span>
            <IconSquare size={32} radius={10} background={k.background}>
              {k.icon}
            </IconSquare>
          </div>
          <div className="phone-figure-value" style={{ fontSize: 22, fontWeight: 800, color: c.darkText, marginTop: 8 }}>
            {k.value}
          </div>
        </div>
      ))}
    </div>
  );
}
