// The dashboard: today's figures, attendance, the week's best technicians, the to-do panel, the
// last seven days' revenue and the shortcuts. Read once when the page opens; nothing is written.
import { useEffect, useState, type ReactNode } from 'react';
import { Badge, Button, Col, Row, Tag } from 'antd';
import {
  AlertOutlined,
  ArrowUpOutlined,
  BellOutlined,
  CheckCircleOutlined,
  ClockCircleOutlined,
  CustomerServiceOutlined,
  DollarCircleOutlined,
  DollarOutlined,
  ExclamationCircleOutlined,
  FileTextOutlined,
  FireOutlined,
  HeartOutlined,
  InboxOutlined,
  PlusOutlined,
  RightOutlined,
  RobotOutlined,
  ScheduleOutlined,
  ShoppingCartOutlined,
  StarOutlined,
  TeamOutlined,
  TrophyOutlined,
  UserAddOutlined,
} from '@ant-design/icons';
import dayjs from 'dayjs';
import { Chart, chartColor, pixelColumnAxes, type ChartOption } from '@/lib/charts';
import { dayText, lastDays } from '@/lib/dayRange';
import { formatYuan, numberOr0 } from '@/lib/format';
import { dayPartGreeting } from '@/lib/greeting';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { useCommand } from '@/shell/useCommand';
import type { DashboardStats, RevenuePoint, TechnicianPerformance } from '@/shell/commands/analytics';
import type { AttendanceSummary } from '@/shell/commands/employee';
import { unwrapData } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import type { BeautyColors } from '@/shell/themes';
import { useNav } from '@/shell/useNav';
import { averageOrder, rankEntries, TREND_CHART_HEIGHT, trendBars, trendStrip, type TrendBar } from './figures';

const NO_TECHNICIANS: TechnicianPerformance[] = [];
const NO_POINTS: RevenuePoint[] = [];
const RANK_ICONS = [<TrophyOutlined key="t" />, <FireOutlined key="f" />, <StarOutlined key="s" />];

const SHORTCUTS: { label: string; icon: ReactNode; color: string; path: string }[] = [
  { label: '快速开单', icon: <FileTextOutlined />, color: '#B76E79', path: '/billing' },
  { label: '添加客户', icon: <TeamOutlined />, color: '#D4A574', path: '/customer' },
  { label: '新建预约', icon: <ScheduleOutlined />, color: '#7C9EB2', path: '/appointment' },
  { label: '会员充值', icon: <DollarCircleOutlined />, color: '#8B7EB2', path: '/billing' },
  { label: '库存盘点', icon: <InboxOutlined />, color: '#B8926A', path: '/inventory' },
  { label: 'AI分析', icon: <RobotOutlined />, color: '#B76E79', path: '/ai' },
];

function PanelTitle({ title, link, onLink }: { title: string; link?: string; onLink?: () => void }) {
  const c = useBeautyColors();
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 16 }}>
      <span style={{ width: 4, height: 20, borderRadius: 2, background: c.gradientPrimary }} />
      <span style={{ fontSize: 16, fontWeight: 600, color: c.darkText }}>{title}</span>
      {link && (
        <a className="panel-link" onClick={onLink} style={{ marginLeft: 'auto', color: c.roseGold, cursor: 'pointer' }}>
          {link} <RightOutlined />
        </a>
      )}
    </div>
  );
}

function trendOption(bars: TrendBar[], c: BeautyColors): ChartOption {
  const plain = chartColor(`linear-gradient(180deg, ${c.roseGoldLighter}, ${c.softPink})`);
  const primary = chartColor(c.gradientPrimary);
  return {
    animation: false,
    grid: { top: 30, bottom: 24, left: 4, right: 4, height: TREND_CHART_HEIGHT },
    tooltip: { trigger: 'item', formatter: (p: unknown) => formatYuan(bars[(p as { dataIndex: number }).dataIndex]?.value) },
    ...pixelColumnAxes(bars.map((b) => b.label), TREND_CHART_HEIGHT, c.secondaryText),
    series: [
      {
        type: 'bar',
        barMaxWidth: 48,
        data: bars.map((b) => ({
          value: b.height,
          itemStyle: { color: b.highlighted ? primary : plain, borderRadius: [8, 8, 0, 0] },
          label: {
            show: b.caption,
            position: 'top',
            distance: b.highlighted ? 12 : 5,
            color: b.highlighted ? c.roseGold : c.secondaryText,
            fontWeight: b.highlighted ? 600 : 400,
            fontSize: 12,
            formatter: () => formatYuan(b.value),
          },
        })),
      },
      {
        // The marker on top of the highlighted bar.
        type: 'line',
        silent: true,
        symbol: 'circle',
        symbolSize: 8,
        lineStyle: { opacity: 0 },
        itemStyle: { color: c.roseGold, borderColor: '#fff', borderWidth: 2 },
        tooltip: { show: false },
        data: bars.map((b) => (b.highlighted ? b.height : null)),
      },
    ],
  };
}

const ATTENDANCE_TILES: { key: keyof AttendanceSummary; label: string; icon: ReactNode; color?: string; bg?: string; border?: string }[] = [
  { key: 'checked_in', label: '已签到', icon: <CheckCircleOutlined />, color: '#52C41A', bg: '#F6FFED', border: '#B7EB8F' },
  { key: 'total_active', label: '应到人数', icon: <TeamOutlined /> },
  { key: 'late', label: '迟到', icon: <ExclamationCircleOutlined />, color: '#FAAD14', bg: '#FFFBE6', border: '#FFE58F' },
  { key: 'absent', label: '缺勤', icon: <AlertOutlined />, color: '#FF4D4F', bg: '#FFF2F0', border: '#FFCCC7' },
  { key: 'not_checked_in', label: '未签到', icon: <ClockCircleOutlined />, color: '#8C8C8C', bg: '#F5F5F5', border: '#D9D9D9' },
];

function AttendancePanel({ a }: { a: AttendanceSummary }) {
  const c = useBeautyColors();
  const tiles = ATTENDANCE_TILES.filter((t) => t.key !== 'not_checked_in' || numberOr0(a.not_checked_in) > 0);
  return (
    <div className="glass-card attendance-panel" style={{ padding: 20, marginBottom: 20 }}>
      <PanelTitle title="今日考勤" />
      <div style={{ display: 'flex', gap: 12, flexWrap: 'wrap' }}>
        {tiles.map((t) => {
          const color = t.color ?? c.roseGold;
          const bg = !t.color ? c.softPink : c.isDark ? `${t.color}24` : t.bg;
          const border = !t.color ? 'none' : `1px solid ${c.isDark ? `${t.color}45` : t.border}`;
          return (
            <div className="attendance-tile" data-key={t.key} key={t.key} style={{ flex: '1 1 120px', padding: 14, borderRadius: 12, background: bg, border, color }}>
              <div style={{ fontSize: 18 }}>{t.icon}</div>
              <div className="attendance-number" style={{ fontSize: 26, fontWeight: 700 }}>{numberOr0(a[t.key])}</div>
              <div style={{ fontSize: 12 }}>{t.label}</div>
            </div>
          );
        })}
      </div>
    </div>
  );
}

export default function DashboardPage() {
  const c = useBeautyColors();
  const nav = useNav();
  const storeName = useAppStore((s) => s.storeName);
  const unreadCount = useAppStore((s) => s.unreadCount);
  const [greeting, setGreeting] = useState('你好');
  useEffect(() => setGreeting(dayPartGreeting(new Date().getHours())), []);

  const loaded = useCommand(
    async () => {
      const week = lastDays(7);
      const range = { start_date: week.start, end_date: week.end };
      const [s, t, r] = await Promise.all([
        callCommand('get_dashboard_stats', {}),
        callCommand('get_technician_performance', range),
        callCommand('get_revenue_trend', range),
      ]);
      const list = unwrapData(t);
      const points = unwrapData(r);
      let attendance: AttendanceSummary | null = null;
      try {
        const a = unwrapData<AttendanceSummary>(await callCommand('get_attendance_summary', { date: dayText(dayjs()) }));
        if (a && typeof a === 'object' && 'total_active' in a) attendance = a;
      } catch {
        // no attendance panel
      }
      return {
        stats: (unwrapData(s) ?? {}) as Partial<DashboardStats>,
        technicians: (Array.isArray(list) ? list : []) as TechnicianPerformance[],
        trend: (Array.isArray(points) ? points : []) as RevenuePoint[],
        attendance,
      };
    },
    [],
    { onError: (e) => console.error('加载仪表盘数据失败:', e) },
  );
  const loading = loaded.loading;
  const stats = loaded.data?.stats ?? null;
  const technicians = loaded.data?.technicians ?? NO_TECHNICIANS;
  const trend = loaded.data?.trend ?? NO_POINTS;
  const attendance = loaded.data?.attendance ?? null;

  const now = dayjs();
  const revenue = numberOr0(stats?.today_revenue);
  const orders = numberOr0(stats?.today_orders);
  const cards = [
    { key: 'revenue', title: '今日营收', icon: <DollarOutlined />, value: formatYuan(revenue), line: `订单 ${orders} 单`, tag: '-' },
    { key: 'orders', title: '今日订单', icon: <ShoppingCartOutlined />, value: `${orders} 单`, line: `客单价 ¥${averageOrder(revenue, orders)}`, tag: '-' },
    // No command answers the change tags: they show "-".
    { key: 'customers', title: '新增客户', icon: <UserAddOutlined />, value: `${numberOr0(stats?.today_new_customers)} 人`, line: `本月累计 ${numberOr0(stats?.new_customers_month)} 人`, tag: '-' },
    { key: 'pending', title: '待服务', icon: <ClockCircleOutlined />, value: `${numberOr0(stats?.pending_appointments)} 单`, line: '排队 0 人', tag: '进行中' },
  ];
  const ranking = rankEntries(technicians);
  const strip = trendStrip(trend);
  const bars = trendBars(trend);

  return (
    <div className="dashboard-page" style={{ padding: 24 }}>
      <div style={{ display: 'flex', alignItems: 'center', marginBottom: 24 }}>
        <div>
          <h3 className="dashboard-greeting" style={{ margin: 0, fontSize: 24, fontWeight: 700, background: c.gradientPrimary, WebkitBackgroundClip: 'text', backgroundClip: 'text', color: 'transparent', display: 'inline-block' }}>
            {greeting}，欢迎回来
          </h3>
          <div className="dashboard-date" style={{ color: c.secondaryText, marginTop: 4 }}>
            {now.year()}年{now.month() + 1}月{now.date()}日 · {storeName}
          </div>
        </div>
        <div style={{ marginLeft: 'auto', display: 'flex', alignItems: 'center', gap: 12 }}>
          <Badge count={unreadCount} size="small">
            <Button shape="circle" icon={<BellOutlined />} aria-label="通知" onClick={() => nav('/appointment')} />
          </Badge>
          <Tag icon={<CustomerServiceOutlined />} color={c.roseGold}>门店营业中</Tag>
        </div>
      </div>

      <Row gutter={[20, 20]} style={{ marginBottom: 20 }} className="figure-row">
        {loading ? (
          <Col span={24} style={{ textAlign: 'center', color: c.secondaryText }}>加载中...</Col>
        ) : (
          stats &&
          cards.map((card, i) => (
            <Col xs={24} sm={12} lg={6} key={card.key}>
              <div
                className="figure-card"
                data-card={card.key}
                style={{ minHeight: 160, borderRadius: 16, padding: 20, color: '#fff', background: c.statCards[i] ?? c.gradientPrimary, display: 'flex', flexDirection: 'column' }}
              >
                <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
                  <span style={{ width: 44, height: 44, borderRadius: 12, background: 'rgba(255,255,255,0.2)', display: 'flex', alignItems: 'center', justifyContent: 'center', fontSize: 20 }}>{card.icon}</span>
                  <span>{card.title}</span>
                </div>
                <div className="figure-value" style={{ fontSize: 28, fontWeight: 700, margin: '12px 0' }}>{card.value}</div>
                <div style={{ marginTop: 'auto', display: 'flex', alignItems: 'center', justifyContent: 'space-between', fontSize: 12 }}>
                  <span className="figure-line">{card.line}</span>
                  <span style={{ background: 'rgba(255,255,255,0.2)', borderRadius: 10, padding: '1px 8px' }}>
                    <ArrowUpOutlined /> {card.tag}
                  </span>
                </div>
              </div>
            </Col>
          ))
        )}
      </Row>

      {attendance && <AttendancePanel a={attendance} />}

      <Row gutter={[20, 20]} style={{ marginBottom: 20 }}>
        <Col xs={24} lg={12}>
          <div className="glass-card ranking-panel" style={{ padding: 20, height: '100%' }}>
            <PanelTitle title="业绩排行" link="查看全部" onLink={() => nav('/analytics')} />
            {ranking.map((r, i) => (
              <div className="ranking-row" key={i} style={{ display: 'flex', alignItems: 'center', gap: 12, marginBottom: 16 }}>
                <span style={{ color: r.color, fontSize: 18 }}>{RANK_ICONS[i]}</span>
                <span style={{ width: 42, height: 42, borderRadius: '50%', background: `linear-gradient(135deg, ${r.color}, ${r.color}99)`, color: '#fff', display: 'flex', alignItems: 'center', justifyContent: 'center', fontWeight: 600, flex: 'none' }}>
                  {r.name.charAt(0)}
                </span>
                <div style={{ flex: 1 }}>
                  <div style={{ display: 'flex', justifyContent: 'space-between' }}>
                    <span className="ranking-name" style={{ color: c.darkText, fontWeight: 500 }}>{r.name}</span>
                    <span className="ranking-revenue" style={{ color: r.color, fontWeight: 600 }}>{formatYuan(r.revenue)}</span>
                  </div>
                  <div style={{ fontSize: 12, color: c.secondaryText }}>美容师</div>
                  <div style={{ height: 6, borderRadius: 3, background: c.softPink, marginTop: 4 }}>
                    <div className="ranking-bar" style={{ width: `${r.share}%`, height: 6, borderRadius: 3, background: r.color }} />
                  </div>
                </div>
              </div>
            ))}
            <div className="team-total" style={{ padding: '10px 14px', borderRadius: 10, background: `linear-gradient(90deg, ${c.softPink}40, ${c.ivory})`, color: c.secondaryText }}>
              <HeartOutlined style={{ color: c.roseGold, marginRight: 6 }} />
              {/* One weekly total on the screen: the trend's, goods included, not the services' sum. */}
              本周团队总营收 <b style={{ color: c.roseGold }}>{formatYuan(strip.total)}</b>，继续保持!
            </div>
          </div>
        </Col>
        <Col xs={24} lg={12}>
          <div className="glass-card todo-panel" style={{ padding: 20, height: '100%', display: 'flex', flexDirection: 'column' }}>
            <PanelTitle title="待办事项" link="全部待办" onLink={() => nav('/appointment')} />
            {/* No command supplies to-do entries: the list stays empty. */}
            <div style={{ flex: 1 }} />
            <Button block icon={<PlusOutlined />} onClick={() => nav('/appointment')}>
              添加新待办
            </Button>
          </div>
        </Col>
      </Row>

      <Row gutter={[20, 20]}>
        <Col xs={24} lg={14}>
          <div className="glass-card trend-panel" style={{ padding: 20, height: '100%' }}>
            <PanelTitle title="7日营收趋势" link="详细报表" onLink={() => nav('/analytics')} />
            <div className="trend-strip" style={{ display: 'flex', gap: 24, marginBottom: 12 }}>
              <div>
                <div style={{ fontSize: 12, color: c.secondaryText }}>本周总营收</div>
                <div className="strip-total" style={{ fontSize: 18, fontWeight: 700, color: c.roseGold }}>{formatYuan(strip.total)}</div>
              </div>
              <div>
                <div style={{ fontSize: 12, color: c.secondaryText }}>日均营收</div>
                <div className="strip-daily" style={{ fontSize: 18, fontWeight: 700, color: c.darkText }}>{formatYuan(strip.daily)}</div>
              </div>
              <div>
                <div style={{ fontSize: 12, color: c.secondaryText }}>最高单日</div>
                <div className="strip-best" style={{ fontSize: 18, fontWeight: 700, color: c.champagne }}>{formatYuan(strip.best)}</div>
              </div>
            </div>
            <Chart option={trendOption(bars, c)} style={{ height: TREND_CHART_HEIGHT + 54 }} className="trend-chart" />
          </div>
        </Col>
        <Col xs={24} lg={10}>
          <div className="glass-card shortcut-panel" style={{ padding: 20, height: '100%' }}>
            <PanelTitle title="快捷入口" />
            <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 12 }}>
              {SHORTCUTS.map((s) => (
                <Shortcut key={s.label} {...s} onClick={() => nav(s.path)} />
              ))}
            </div>
          </div>
        </Col>
      </Row>
    </div>
  );
}

function Shortcut({ label, icon, color, onClick }: { label: string; icon: ReactNode; color: string; onClick: () => void }) {
  const c = useBeautyColors();
  const [hover, setHover] = useState(false);
  return (
    <button
      type="button"
      className="shortcut"
      onClick={onClick}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        gap: 8,
        padding: 14,
        borderRadius: 12,
        cursor: 'pointer',
        background: hover ? `${color}08` : c.surface,
        border: `1px solid ${hover ? `${color}30` : c.borderColor}`,
        boxShadow: hover ? `0 4px 16px ${color}18` : 'none',
        color: c.darkText,
      }}
    >
      <span style={{ width: 50, height: 50, borderRadius: 14, background: `${color}18`, color, display: 'flex', alignItems: 'center', justifyContent: 'center', fontSize: 22 }}>{icon}</span>
      <span>{label}</span>
    </button>
  );
}
