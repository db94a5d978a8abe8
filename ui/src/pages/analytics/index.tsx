// The reports page: figures of a chosen range against the period before, the last seven days'
// revenue, the range's orders with their detail, service shares, technicians, the appointment
// heat map, customer figures, and the export of the range's orders as a CSV file.
import { useCallback, useState, type ReactNode } from 'react';
import { App as KitApp, Button, Col, DatePicker, Row, Spin, Table, Tag, Tooltip } from 'antd';
import {
  ArrowDownOutlined,
  ArrowUpOutlined,
  BulbOutlined,
  DownloadOutlined,
  SearchOutlined,
  TrophyOutlined,
} from '@ant-design/icons';
import type { Dayjs } from 'dayjs';
import { Chart, chartColor, pixelColumnAxes, type ChartOption } from '@/lib/charts';
import { dayCount, dayText, lastDayList, lastDays, orderDateRange, presetRange, previousPeriod, RANGE_PRESETS, type DayRange, type RangePreset } from '@/lib/dayRange';
import { formatYuan } from '@/lib/format';
import { orderStatusTag } from '@/lib/orderStatus';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import type { DashboardStats, RevenuePoint } from '@/shell/commands/analytics';
import { commandErrorText, unwrapData, unwrapList } from '@/shell/reply';
import { defaultBeautyColors, useBeautyColors } from '@/shell/themeStore';
import { useCommand, useSave } from '@/shell/useCommand';
import type { BeautyColors } from '@/shell/themes';
import { OrderDetailDialog } from './OrderDetailDialog';
import { exportFileName, ordersCsv } from './csv';
import {
  changePercent,
  customerFigures,
  dayColumns,
  DAY_CHART_HEIGHT,
  figuresOf,
  HEAT_LEGEND,
  heatMap,
  heatStep,
  orderListOf,
  orderRow,
  serviceSlices,
  SLOTS,
  technicianRows,
  tenThousands,
  WEEKDAYS,
  type CustomerFigures,
  type DayColumn,
  type Figures,
  type OrderRow,
  type Slice,
  type TechnicianRow,
} from '@/features/analytics/figures';

const SLICE_COLORS = [defaultBeautyColors.roseGold, '#1890FF', '#722ED1', '#FAAD14', '#52C41A'];
const LIST_ROWS = 50;
// The order list's own clamp: a shorter page is the last one.
const EXPORT_PAGE = 100;
const SAVE_CANCELLED = '用户取消了保存';

interface Blocks {
  current: Figures;
  previous: Figures;
  days: DayColumn[];
  slices: Slice[];
  serviceTotal: number;
  technicians: TechnicianRow[];
  heat: number[][];
  customers: CustomerFigures;
}

/** Each failing call counts as no answer, so that one failure never blanks the page. */
const orNull = <T,>(p: Promise<T>): Promise<T | null> => p.catch(() => null);

async function loadBlocks(range: DayRange): Promise<Blocks> {
  const prev = previousPeriod(range);
  const week = lastDays(7);
  const args = { start_date: range.start, end_date: range.end };
  const [current, previous, trend, ranking, technicians, slots, levels] = await Promise.all([
    orNull(callCommand('get_dashboard_stats', args)),
    orNull(callCommand('get_dashboard_stats', { start_date: prev.start, end_date: prev.end })),
    orNull(callCommand('get_revenue_trend', { start_date: week.start, end_date: week.end })),
    orNull(callCommand('get_service_ranking', args)),
    orNull(callCommand('get_technician_performance', args)),
    orNull(callCommand('get_time_slot_analysis', args)),
    orNull(callCommand('get_customer_analysis', args)),
  ]);
  const stats = unwrapData<Partial<DashboardStats> | null>(current);
  const { slices, total } = serviceSlices(unwrapList(ranking), SLICE_COLORS);
  return {
    current: figuresOf(stats),
    previous: figuresOf(unwrapData(previous)),
    days: dayColumns(lastDayList(7), unwrapList<RevenuePoint>(trend)),
    slices,
    serviceTotal: total,
    technicians: technicianRows(unwrapList(technicians)),
    heat: heatMap(unwrapList(slots)),
    customers: customerFigures(unwrapList(levels), typeof stats?.new_customers_month === 'number' ? stats.new_customers_month : 0),
  };
}

/** Every order of the range, newest first, read a page at a time. */
async function allOrders(range: DayRange) {
  const orders = [];
  for (let page = 1; ; page++) {
    const reply = await callCommand('get_orders', { page, per_page: EXPORT_PAGE, date_range: orderDateRange(range) });
    const rows = orderListOf(reply);
    orders.push(...rows);
    if (rows.length < EXPORT_PAGE) return orders;
  }
}

function Panel({ title, note, extra, children, className }: { title: ReactNode; note?: ReactNode; extra?: ReactNode; children: ReactNode; className?: string }) {
  const c = useBeautyColors();
  return (
    <div className={`glass-card report-card ${className ?? ''}`} style={{ padding: 20, height: '100%' }}>
      <div style={{ display: 'flex', alignItems: 'center', marginBottom: 16, gap: 8 }}>
        <span style={{ width: 4, height: 20, borderRadius: 2, background: c.gradientPrimary }} />
        <span className="report-card-title" style={{ fontSize: 16, fontWeight: 600, color: c.darkText }}>{title}</span>
        {note !== undefined && <span className="report-card-note" style={{ fontSize: 12, color: c.secondaryText }}>{note}</span>}
        <span style={{ marginLeft: 'auto' }}>{extra}</span>
      </div>
      {children}
    </div>
  );
}

function ChangeLine({ current, previous }: { current: number; previous: number }) {
  const c = useBeautyColors();
  const change = changePercent(current, previous);
  if (change === null) return <div className="figure-change" style={{ fontSize: 12, color: c.secondaryText }}>暂无对比数据</div>;
  const up = change >= 0;
  return (
    <div className="figure-change" style={{ fontSize: 12, color: c.secondaryText }}>
      <span style={{ color: up ? '#52C41A' : c.errorRed, background: up ? '#f6ffed' : '#fff2f0', borderRadius: 4, padding: '1px 6px', marginRight: 6 }}>
        {up ? <ArrowUpOutlined /> : <ArrowDownOutlined />} {Math.abs(change)}%
      </span>
      较上期
    </div>
  );
}

function FigureCards({ blocks, label }: { blocks: Blocks | null; label: string }) {
  const c = useBeautyColors();
  const cur = blocks?.current ?? figuresOf(null);
  const prev = blocks?.previous ?? figuresOf(null);
  const cards = [
    { key: 'revenue', title: `${label}总收入`, value: formatYuan(cur.revenue), now: cur.revenue, before: prev.revenue },
    { key: 'orders', title: `${label}订单数`, value: `${cur.orders.toLocaleString()}单`, now: cur.orders, before: prev.orders },
    { key: 'average', title: '平均客单价', value: formatYuan(cur.average), now: cur.average, before: prev.average },
    { key: 'customers', title: '到店客户数', value: `${cur.customers.toLocaleString()}人`, now: cur.customers, before: prev.customers },
  ];
  return (
    <Row gutter={[16, 16]} style={{ marginBottom: 16 }}>
      {cards.map((card) => (
        <Col xs={24} sm={12} lg={6} key={card.key}>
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

function dayChartOption(days: DayColumn[], c: BeautyColors): ChartOption {
  const filled = chartColor('linear-gradient(180deg, #B76E79, #D4A574)');
  return {
    animation: false,
    grid: { top: 28, bottom: 24, left: 4, right: 4, height: DAY_CHART_HEIGHT },
    ...pixelColumnAxes(days.map((d) => d.label), DAY_CHART_HEIGHT, c.secondaryText),
    series: [
      {
        type: 'bar',
        barMaxWidth: 36,
        data: days.map((d) => ({
          value: d.height,
          itemStyle: { color: d.amount > 0 ? filled : c.borderColor, borderRadius: [6, 6, 0, 0] },
          label: {
            show: true,
            position: 'top',
            color: c.darkText,
            fontSize: 11,
            formatter: () => (d.amount > 0 ? formatYuan(d.amount) : '-'),
          },
        })),
      },
    ],
  };
}

function ringOption(slices: Slice[], c: BeautyColors): ChartOption {
  const used = slices.reduce((s, x) => s + x.percentage, 0);
  const ring = { type: 'pie' as const, radius: [59, 81], center: ['50%', '50%'], silent: true, label: { show: false }, labelLine: { show: false }, animation: false };
  return {
    series: [
      { ...ring, data: [{ value: 1, name: 'bg', itemStyle: { color: c.softPink } }] },
      {
        ...ring,
        startAngle: 90,
        clockwise: true,
        data: [
          ...slices.map((s) => ({ value: s.percentage, name: s.name, itemStyle: { color: s.color } })),
          // The ranked services beyond the first five, and the rounding, stay an empty arc.
          ...(used < 100 ? [{ value: 100 - used, name: '', itemStyle: { color: 'transparent' } }] : []),
        ],
      },
    ],
  };
}

function ServiceShare({ slices, total }: { slices: Slice[]; total: number }) {
  const c = useBeautyColors();
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 24 }}>
      <div style={{ position: 'relative', width: 180, height: 180, flex: 'none' }}>
        <Chart option={ringOption(slices, c)} style={{ width: 180, height: 180 }} className="service-ring" />
        <div className="ring-centre" style={{ position: 'absolute', inset: 0, display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', pointerEvents: 'none' }}>
          <span style={{ fontSize: 12, color: c.secondaryText }}>总收入</span>
          <span style={{ fontSize: 18, fontWeight: 700, color: c.darkText }}>¥{tenThousands(total)}万</span>
        </div>
      </div>
      <div style={{ flex: 1 }}>
        {slices.map((s) => (
          <div className="slice-row" key={s.name} style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 10 }}>
            <span style={{ width: 10, height: 10, borderRadius: 2, background: s.color }} />
            <span style={{ flex: 1, color: c.darkText }}>{s.name}</span>
            <span style={{ color: c.secondaryText }}>{s.percentage}%</span>
          </div>
        ))}
      </div>
    </div>
  );
}

function Technicians({ rows }: { rows: TechnicianRow[] }) {
  const c = useBeautyColors();
  const badge = (i: number) => (i === 0 ? c.gradientPrimary : i === 1 ? c.gradientGold : c.gradientPink);
  return (
    <div style={{ maxHeight: 260, overflowY: 'auto' }}>
      {rows.map((t, i) => (
        <div className="technician-row" key={`${t.name}-${i}`} style={{ display: 'flex', alignItems: 'center', gap: 12, marginBottom: 14 }}>
          <span style={{ width: 36, height: 36, borderRadius: '50%', background: badge(i), color: '#fff', display: 'flex', alignItems: 'center', justifyContent: 'center', flex: 'none' }}>
            {i < 3 ? <TrophyOutlined /> : t.letter}
          </span>
          <div style={{ width: 90 }}>
            <div className="technician-name" style={{ color: c.darkText, fontWeight: 500 }}>{t.name}</div>
            <div style={{ fontSize: 12, color: c.secondaryText }}>{t.orders} 单</div>
          </div>
          <div style={{ flex: 1, height: 6, borderRadius: 3, background: c.softPink }}>
            <div style={{ width: `${t.share}%`, height: 6, borderRadius: 3, background: c.gradientPrimary }} />
          </div>
          <span className="technician-revenue" style={{ width: 90, textAlign: 'right', color: c.roseGold, fontWeight: 600 }}>{formatYuan(t.revenue)}</span>
        </div>
      ))}
    </div>
  );
}

function HeatMap({ grid }: { grid: number[][] }) {
  const c = useBeautyColors();
  const cell = { padding: 4, textAlign: 'center' as const, fontSize: 12 };
  return (
    <div>
      <table className="heat-map" style={{ width: '100%', borderCollapse: 'separate', borderSpacing: 4 }}>
        <thead>
          <tr>
            <th style={cell} />
            {SLOTS.map((s) => (
              <th key={s} style={{ ...cell, color: c.secondaryText, fontWeight: 400 }}>{s}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {WEEKDAYS.map((day, d) => (
            <tr key={day}>
              <td style={{ ...cell, color: c.secondaryText }}>{day}</td>
              {SLOTS.map((slot, s) => {
                const n = grid[d]?.[s] ?? 0;
                const step = heatStep(n);
                return (
                  <Tooltip key={slot} title={`${day} ${slot}: ${n} 单`}>
                    <td className="heat-cell" data-day={day} data-slot={slot} style={{ ...cell, position: 'relative', borderRadius: 6, color: step.whiteText ? '#fff' : c.darkText }}>
                      <span style={{ position: 'absolute', inset: 0, borderRadius: 6, background: c[step.color], opacity: step.opacity }} />
                      <span style={{ position: 'relative' }}>{n}</span>
                    </td>
                  </Tooltip>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'flex-end', gap: 4, marginTop: 8, fontSize: 12, color: c.secondaryText }}>
        少
        {HEAT_LEGEND.map((k) => (
          <span key={k} style={{ width: 14, height: 14, borderRadius: 3, background: c[k] }} />
        ))}
        多
      </div>
    </div>
  );
}

function CustomerTiles({ f }: { f: CustomerFigures }) {
  const c = useBeautyColors();
  const tiles = [
    { label: '新老客户比例', value: `${f.newShare}:${100 - f.newShare}`, line: `新客 ${f.newShare}% / 老客 ${100 - f.newShare}%` },
    { label: '会员占比', value: `${f.memberShare}%`, line: `${f.members} 位会员 / ${f.total} 位客户` },
    { label: '本月新客', value: `${f.newThisMonth}人`, line: `占总量 ${f.newShare}%` },
    { label: '平均到店频次', value: `${f.avgVisits}次`, line: `基于 ${f.total} 位客户统计` },
  ];
  return (
    <Row gutter={[12, 12]}>
      {tiles.map((t) => (
        <Col span={12} key={t.label}>
          <div className="customer-tile" style={{ padding: 14, borderRadius: 12, background: c.softPink }}>
            <div style={{ fontSize: 12, color: c.secondaryText }}>{t.label}</div>
            <div className="customer-tile-value" style={{ fontSize: 22, fontWeight: 700, color: c.roseGold }}>{t.value}</div>
            <div style={{ fontSize: 12, color: c.secondaryText }}>{t.line}</div>
          </div>
        </Col>
      ))}
    </Row>
  );
}

function OrderList({ rows, loading, onOpen }: { rows: OrderRow[]; loading: boolean; onOpen: (row: OrderRow) => void }) {
  const dash = (v: string) => v || '-';
  return (
    <Spin spinning={loading}>
      <Table<OrderRow>
        className="order-list"
        size="small"
        rowKey="id"
        dataSource={rows}
        pagination={false}
        scroll={{ x: 680, y: 220 }}
        onRow={(row) => ({ onClick: () => onOpen(row), style: { cursor: 'pointer' } })}
        columns={[
          { title: '客户', dataIndex: 'customer', width: 80 },
          { title: '项目', dataIndex: 'items', width: 140, ellipsis: true, render: dash },
          { title: '技师', dataIndex: 'technicians', width: 80, render: dash },
          { title: '收银', dataIndex: 'cashier', width: 70, render: dash },
          { title: '金额', dataIndex: 'amount', width: 80, render: (v: number) => `¥${v.toFixed(0)}` },
          {
            title: '状态',
            dataIndex: 'status',
            width: 76,
            render: (s: string) => {
              const tag = orderStatusTag(s);
              return <Tag color={tag.color || undefined}>{tag.label}</Tag>;
            },
          },
          { title: '签字', dataIndex: 'signed', width: 56, render: (v: boolean) => (v ? '已签' : '未签') },
          { title: '时间', dataIndex: 'createdAt', width: 96, render: (v: string) => v.slice(5, 16) },
        ]}
      />
    </Spin>
  );
}

const NO_ORDERS: OrderRow[] = [];

export default function AnalyticsPage() {
  const c = useBeautyColors();
  const { message } = KitApp.useApp();
  const canExport = useAppStore((s) => s.hasPerm)('settings.backup');
  const [preset, setPreset] = useState<RangePreset | null>('week');
  const [custom, setCustom] = useState<[Dayjs, Dayjs] | null>(null);
  const [insights, setInsights] = useState<{ icon: ReactNode; text: string }[]>([]);
  const [selected, setSelected] = useState<OrderRow | null>(null);

  const rangeOf = useCallback(
    (p: RangePreset | null, cr: [Dayjs, Dayjs] | null): DayRange =>
      cr ? { start: dayText(cr[0]), end: dayText(cr[1]) } : p ? presetRange(p) : lastDays(7),
    [],
  );
  const range = rangeOf(preset, custom);

  // Every ask loads again, the same range too; when loads overlap the newest wins. The list
  // spins from the click on, and the figures of the range before stay until the new ones come.
  const [asked, setAsked] = useState(() => ({ range: rangeOf('week', null), n: 0 }));
  const load = (r: DayRange) => setAsked((a) => ({ range: r, n: a.n + 1 }));
  const blockLoad = useCommand(async () => {
    const next = await loadBlocks(asked.range);
    setInsights([]);
    return next;
  }, [asked]);
  const blocks = blockLoad.data ?? null;
  // A failing list is an empty one.
  const orderLoad = useCommand(
    () =>
      callCommand('get_orders', { page: 1, per_page: LIST_ROWS, date_range: orderDateRange(asked.range) }).then(
        (answer) => orderListOf(answer).map(orderRow),
        () => NO_ORDERS,
      ),
    [asked],
  );
  const orders = orderLoad.data ?? NO_ORDERS;
  const ordersLoading = orderLoad.loading;

  const choosePreset = (p: RangePreset) => {
    setPreset(p);
    setCustom(null);
    void load(rangeOf(p, null));
  };

  const chooseCustom = (values: [Dayjs | null, Dayjs | null] | null) => {
    if (values && values[0] && values[1]) {
      const cr: [Dayjs, Dayjs] = [values[0], values[1]];
      setCustom(cr);
      setPreset(null);
      void load(rangeOf(null, cr));
    } else {
      setCustom(null);
      setPreset(null);
      void load(rangeOf(null, null));
    }
  };

  // No orders is a warning; a cancelled save dialog says nothing; another refusal its own text.
  const exportRun = useSave(
    async (r: DayRange) => {
      const list = await allOrders(r);
      if (list.length === 0) {
        message.warning('该时间段没有订单数据');
        return null;
      }
      const answer = await callCommand('save_report_csv', { filename: exportFileName(r), content: ordersCsv(list) });
      return { count: list.length, answer };
    },
    {
      success: (done) => (done?.answer.success ? `已导出 ${done.count} 条订单至 ${done.answer.path}` : null),
      refused: (done) => (done && !done.answer.success && done.answer.error !== SAVE_CANCELLED ? done.answer.error : null),
      failureText: (e) => {
        console.error('导出失败:', commandErrorText(e));
        return '导出失败';
      },
    },
  );
  const exporting = exportRun.busy;
  const exportCsv = async () => {
    if (!exporting) await exportRun.run(range);
  };

  const label = custom ? `${dayCount(range)}天` : preset ? (RANGE_PRESETS.find((p) => p.value === preset)?.label ?? '今日') : '今日';

  return (
    <div className="analytics-page" style={{ padding: 24 }}>
      <div style={{ marginBottom: 20 }}>
        <h2 style={{ margin: 0, fontSize: 24, fontWeight: 700, color: c.darkText }}>数据统计</h2>
        <div style={{ color: c.secondaryText, marginTop: 4 }}>全面掌握门店经营数据，AI 智能分析助力决策</div>
      </div>

      <div className="glass-card report-toolbar" style={{ padding: 16, marginBottom: 16, display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 8 }}>
        {RANGE_PRESETS.map((p) => (
          <Button key={p.value} type={preset === p.value ? 'primary' : 'default'} onClick={() => choosePreset(p.value)}>
            {p.label}
          </Button>
        ))}
        <DatePicker.RangePicker className="report-range" value={custom} onChange={(v) => chooseCustom(v as [Dayjs | null, Dayjs | null] | null)} />
        <Button icon={<SearchOutlined />} disabled={!custom} onClick={() => custom && void load(rangeOf(null, custom))}>
          查询
        </Button>
        {canExport && (
          <Button style={{ marginLeft: 'auto' }} icon={<DownloadOutlined />} loading={exporting} onClick={() => void exportCsv()}>
            导出报表
          </Button>
        )}
      </div>

      <FigureCards blocks={blocks} label={label} />

      <Row gutter={[16, 16]} style={{ marginBottom: 16 }}>
        <Col xs={24} lg={12}>
          <Panel title="每日营收趋势" note="近7天" className="daily-card">
            {blocks ? (
              <Chart option={dayChartOption(blocks.days, c)} style={{ height: DAY_CHART_HEIGHT + 52 }} className="daily-chart" />
            ) : (
              <div style={{ color: c.secondaryText, textAlign: 'center', padding: 40 }}>暂无数据</div>
            )}
          </Panel>
        </Col>
        <Col xs={24} lg={12}>
          <Panel title="订单明细" note={`${orders.length} 条记录`} className="orders-card">
            <OrderList rows={orders} loading={ordersLoading} onOpen={setSelected} />
          </Panel>
        </Col>
      </Row>

      <Row gutter={[16, 16]} style={{ marginBottom: 16 }}>
        <Col xs={24} lg={12}>
          <Panel title="项目收入占比" className="service-card">
            <ServiceShare slices={blocks?.slices ?? []} total={blocks?.serviceTotal ?? 0} />
          </Panel>
        </Col>
        <Col xs={24} lg={12}>
          <Panel title="员工业绩排行" className="technician-card">
            <Technicians rows={blocks?.technicians ?? []} />
          </Panel>
        </Col>
      </Row>

      <Row gutter={[16, 16]} style={{ marginBottom: 16 }}>
        <Col xs={24} lg={12}>
          <Panel title="时段分析" note="预约密度热力图" className="heat-card">
            <HeatMap grid={blocks?.heat ?? heatMap([])} />
          </Panel>
        </Col>
        <Col xs={24} lg={12}>
          <Panel title="客户分析" className="customer-card">
            <CustomerTiles f={blocks?.customers ?? customerFigures([], 0)} />
          </Panel>
        </Col>
      </Row>

      <Panel
        title="AI 智能洞察"
        className="insight-card"
        extra={<Tag color={c.roseGold}>NEW</Tag>}
      >
        <Row gutter={[12, 12]}>
          {insights.map((line, i) => (
            <Col span={12} key={i}>
              <span style={{ marginRight: 8 }}>{line.icon ?? <BulbOutlined />}</span>
              {line.text}
            </Col>
          ))}
        </Row>
      </Panel>

      <OrderDetailDialog row={selected} onClose={() => setSelected(null)} />
    </div>
  );
}
