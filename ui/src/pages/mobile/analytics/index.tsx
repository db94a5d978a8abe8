// The phone reports page: today's figures, the revenue trend and the orders of a week-long range
// moved a week at a time, the range's top five services, and an order's detail.
import { useRef, useState, type ReactNode } from 'react';
import { App as KitApp, Empty, Spin } from 'antd';
import { CalendarOutlined, LeftOutlined, RightOutlined } from '@ant-design/icons';
import { Chart, chartColor, type ChartOption } from '@/lib/charts';
import { orderDateRange, type DayRange } from '@/lib/dayRange';
import { phoneListStatus } from '@/lib/orderStatus';
import { moneyText, moneyTextOrWithheld, WITHHELD } from '@/lib/format';
import { orderListOf } from '@/features/analytics/figures';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import { useCommand } from '@/shell/useCommand';
import { useBeautyColors, useTextColor } from '@/shell/themeStore';
import type { BeautyColors } from '@/shell/themes';
import { FigureCards } from '@/features/analytics/FigureCards';
import { OrderSheet } from './OrderSheet';
import {
  barChartHeight,
  kLabel,
  openingRange,
  phoneOrderRow,
  phoneSummary,
  rowItems,
  stepRange,
  topServices,
  trendPoints,
  type PhoneOrderRow,
  type PhoneSummary,
  type PhoneTopService,
  type TrendPoint,
} from '@/features/analytics/phoneFigures';

const ORDER_ROWS = 50;
const orNull = <T,>(p: Promise<T>): Promise<T | null> => p.catch(() => null);
/** A palette colour at an alpha, when it is a plain "#rrggbb". */
const withAlpha = (hex: string, alpha: string) => (/^#[0-9a-f]{6}$/i.test(hex) ? `${hex}${alpha}` : hex);

function trendOption(points: TrendPoint[], c: BeautyColors): ChartOption {
  return {
    grid: { left: 40, right: 12, top: 16, bottom: 24 },
    tooltip: {
      trigger: 'axis',
      backgroundColor: c.isDark ? '#333' : '#fff',
      borderColor: c.isDark ? '#333' : '#fff',
      textStyle: { color: c.isDark ? '#fff' : '#333' },
      formatter: (params: unknown) => {
        const p = (Array.isArray(params) ? params[0] : params) as { dataIndex: number };
        const point = points[p.dataIndex];
        return point ? `${point.date}<br/>${moneyTextOrWithheld(point.revenue)}` : '';
      },
    },
    xAxis: {
      type: 'category',
      data: points.map((p) => p.date.slice(5)),
      axisLabel: { interval: 0, color: c.secondaryText, fontSize: 10 },
      axisLine: { lineStyle: { color: c.borderColor } },
      axisTick: { show: false },
    },
    yAxis: {
      type: 'value',
      axisLabel: { formatter: (v: number) => kLabel(v), color: c.secondaryText, fontSize: 10 },
      splitLine: { lineStyle: { color: withAlpha(c.borderColor, '40') } },
    },
    series: [
      {
        type: 'line',
        smooth: true,
        data: points.map((p) => p.revenue),
        symbol: 'circle',
        symbolSize: 5,
        lineStyle: { width: 2, color: c.roseGold },
        itemStyle: { color: c.roseGold },
        areaStyle: { color: chartColor(`linear-gradient(180deg, ${withAlpha(c.roseGold, '59')}, ${withAlpha(c.roseGold, '00')})`) },
      },
    ],
  };
}

function servicesOption(services: PhoneTopService[], c: BeautyColors): ChartOption {
  return {
    grid: { left: 78, right: 80, top: 20, bottom: 20 },
    xAxis: { type: 'value', show: false },
    yAxis: {
      type: 'category',
      inverse: true,
      data: services.map((s) => s.name),
      axisLabel: { width: 70, overflow: 'truncate', color: c.darkText, fontSize: 12 },
      axisLine: { show: false },
      axisTick: { show: false },
    },
    series: [
      {
        type: 'bar',
        barWidth: 16,
        // A withheld amount keeps the bars' order by count and labels them "—".
        data: services.map((s) => s.revenue ?? s.count),
        itemStyle: { borderRadius: [0, 8, 8, 0], color: chartColor(`linear-gradient(90deg, ${c.roseGoldLight}, ${c.roseGold})`) },
        label: {
          show: true,
          position: 'right',
          color: c.darkText,
          fontSize: 12,
          formatter: (p: { dataIndex: number }) => moneyTextOrWithheld(services[p.dataIndex]?.revenue),
        },
      },
    ],
  };
}

function Panel({ title, className, children }: { title: string; className: string; children: ReactNode }) {
  const c = useBeautyColors();
  return (
    <div className={`glass-card ${className}`} style={{ padding: 12, borderRadius: 16, minWidth: 0 }}>
      <div className="phone-panel-title" style={{ fontWeight: 600, color: c.darkText, marginBottom: 8 }}>
        {title}
      </div>
      {children}
    </div>
  );
}

const NO_ORDERS: PhoneOrderRow[] = [];
const NO_FIGURES: { summary: PhoneSummary | null; trend: TrendPoint[]; services: PhoneTopService[] } = { summary: null, trend: [], services: [] };

export default function MobileAnalytics() {
  const c = useBeautyColors();
  const textColor = useTextColor();
  const { message } = KitApp.useApp();
  const [range, setRange] = useState<DayRange>(() => openingRange());
  const [selected, setSelected] = useState<PhoneOrderRow | null>(null);
  // An unreadable summary leaves the last one shown.
  const lastSummary = useRef<PhoneSummary | null>(null);

  const figures = useCommand(
    async () => {
      const [s, t, r] = await Promise.all([
        orNull(callCommand('get_today_summary')),
        orNull(callCommand('get_revenue_trend', { startDate: range.start, endDate: range.end })),
        orNull(callCommand('get_service_ranking', { start_date: range.start, end_date: range.end })),
      ]);
      lastSummary.current = phoneSummary(s) ?? lastSummary.current;
      return { summary: lastSummary.current, trend: trendPoints(unwrapList(t)), services: topServices(unwrapList(r)) };
    },
    [range],
    {
      onError: (e) => {
        console.error('加载统计数据失败:', e);
        message.error('加载统计数据失败');
      },
    },
  );
  const orderLoad = useCommand(async () => orderListOf(await callCommand('get_orders', { page: 1, perPage: ORDER_ROWS, date_range: orderDateRange(range) })).map(phoneOrderRow), [range], {
    onError: (e) => {
      console.error('加载订单失败:', e);
      message.error('加载订单失败');
    },
  });
  const { summary, trend, services } = figures.data ?? NO_FIGURES;
  const loading = figures.loading;
  // A failed order load shows none.
  const orders = orderLoad.error !== null ? NO_ORDERS : (orderLoad.data ?? NO_ORDERS);
  const ordersLoading = orderLoad.loading;

  if (loading) {
    return (
      <div className="mobile-analytics" style={{ textAlign: 'center', padding: 60 }}>
        <Spin size="large" />
      </div>
    );
  }

  return (
    <div className="mobile-analytics" style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      <h2 style={{ margin: 0, fontSize: 20, fontWeight: 700, color: c.darkText }}>数据统计</h2>

      <FigureCards figures={summary} />

      <div className="glass-card phone-range" style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', padding: '8px 12px', borderRadius: 12 }}>
        <LeftOutlined className="phone-range-back" role="button" onClick={() => setRange((r) => stepRange(r, -1))} style={{ color: c.roseGold, padding: 6 }} />
        <span className="phone-range-text" style={{ color: c.darkText, display: 'inline-flex', alignItems: 'center', gap: 6 }}>
          <CalendarOutlined style={{ color: c.roseGold }} />
          <span className="phone-range-start">{range.start}</span>~<span className="phone-range-end">{range.end}</span>
        </span>
        <RightOutlined className="phone-range-forward" role="button" onClick={() => setRange((r) => stepRange(r, 1))} style={{ color: c.roseGold, padding: 6 }} />
      </div>

      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 10 }}>
        <Panel title="营收趋势" className="phone-trend">
          {trend.length === 0 ? (
            <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无数据" />
          ) : trend.every((p) => p.revenue === null) ? (
            <div className="phone-trend-withheld" style={{ textAlign: 'center', padding: 16, fontSize: 20, color: c.darkText }}>
              {WITHHELD}
            </div>
          ) : (
            <Chart option={trendOption(trend, c)} style={{ height: 180 }} className="phone-trend-chart" />
          )}
        </Panel>
        <Panel title="订单明细" className="phone-orders">
          <div style={{ maxHeight: 200, overflowY: 'auto' }}>
            {ordersLoading ? (
              <div style={{ textAlign: 'center', padding: 16 }}>
                <Spin size="small" />
              </div>
            ) : orders.length === 0 ? (
              <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无订单" />
            ) : (
              orders.map((o) => {
                const tag = phoneListStatus(o.status);
                return (
                  <div key={o.id} className="phone-order" role="button" onClick={() => setSelected(o)} style={{ padding: '6px 0', borderBottom: `1px solid ${withAlpha(c.borderColor, '30')}`, cursor: 'pointer' }}>
                    <div style={{ display: 'flex', alignItems: 'center', gap: 4 }}>
                      <span className="phone-order-name" style={{ color: c.darkText, fontSize: 13, flex: 1, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
                        {o.customer}
                      </span>
                      <span className="phone-status" style={{ color: textColor(tag.color), fontSize: 10 }}>
                        {tag.label}
                      </span>
                      <span className="phone-order-amount" style={{ color: c.darkText, fontSize: 13, fontWeight: 600 }}>
                        {moneyText(o.amount)}
                      </span>
                    </div>
                    <div className="phone-order-sub" style={{ fontSize: 11, color: c.secondaryText, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
                      {rowItems(o)} {o.createdAt.slice(5, 16)}
                    </div>
                  </div>
                );
              })
            )}
          </div>
        </Panel>
      </div>

      {services.length > 0 && (
        <Panel title="热门服务 TOP5" className="phone-services">
          <Chart option={servicesOption(services, c)} style={{ height: barChartHeight(services.length) }} className="phone-services-chart" />
        </Panel>
      )}

      <OrderSheet row={selected} onClose={() => setSelected(null)} />
    </div>
  );
}
