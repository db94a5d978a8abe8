// The reports page: figures of a chosen range against the period before, the last seven days'
// revenue, the range's orders with their detail, service shares, technicians, the appointment
// heat map, customer figures, and the export of the range's orders as a CSV file. Takings the
// caller may not see are left out, never shown as ¥0.
import { useState, type ReactNode } from 'react';
import { Button, Col, DatePicker, Row, Tag } from 'antd';
import { BulbOutlined, DownloadOutlined, SearchOutlined } from '@ant-design/icons';
import type { Dayjs } from 'dayjs';
import { RANGE_PRESETS } from '@/lib/dayRange';
import { customerFigures, heatMap, type OrderRow } from '@/features/analytics/figures';
import { useAppStore } from '@/shell/appStore';
import { useBeautyColors } from '@/shell/themeStore';
import { CustomerTiles } from './CustomerTiles';
import { DailyChart } from './DailyChart';
import { HeatMap } from './HeatMap';
import { OrderDetailDialog } from './OrderDetailDialog';
import { OrderList } from './OrderList';
import { Panel } from './Panel';
import { ReportFigures } from './ReportFigures';
import { ServiceShare } from './ServiceShare';
import { Technicians } from './Technicians';
import { useReports } from './useReports';

// No command supplies insights: the card shows its header only.
const NO_INSIGHTS: { icon: ReactNode; text: string }[] = [];

export default function AnalyticsPage() {
  const c = useBeautyColors();
  const canExport = useAppStore((s) => s.hasPerm('settings.backup'));
  const [selected, setSelected] = useState<OrderRow | null>(null);
  const r = useReports();
  const blocks = r.blocks;
  // Before the answers come, the account's key decides, so that the panels keep their places.
  const daysShown = blocks ? blocks.daysShown : r.mayView;
  const slicesShown = blocks ? blocks.slicesShown && blocks.current.revenue !== null : r.mayView;

  return (
    <div className="analytics-page" style={{ padding: 24 }}>
      <div style={{ marginBottom: 20 }}>
        <h2 style={{ margin: 0, fontSize: 24, fontWeight: 700, color: c.darkText }}>数据统计</h2>
        <div style={{ color: c.secondaryText, marginTop: 4 }}>全面掌握门店经营数据，AI 智能分析助力决策</div>
      </div>

      <div className="glass-card report-toolbar" style={{ padding: 16, marginBottom: 16, display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 8 }}>
        {RANGE_PRESETS.map((p) => (
          <Button key={p.value} type={r.preset === p.value ? 'primary' : 'default'} onClick={() => r.choosePreset(p.value)}>
            {p.label}
          </Button>
        ))}
        <DatePicker.RangePicker className="report-range" value={r.custom} onChange={(v) => r.chooseCustom(v as [Dayjs | null, Dayjs | null] | null)} />
        <Button icon={<SearchOutlined />} disabled={!r.custom} onClick={r.search}>
          查询
        </Button>
        {canExport && (
          <Button style={{ marginLeft: 'auto' }} icon={<DownloadOutlined />} loading={r.exporting} onClick={() => void r.exportCsv()}>
            导出报表
          </Button>
        )}
      </div>

      <ReportFigures current={blocks?.current ?? null} previous={blocks?.previous ?? null} label={r.label} />

      <Row gutter={[16, 16]} style={{ marginBottom: 16 }}>
        {daysShown && (
          <Col xs={24} lg={12}>
            <Panel title="每日营收趋势" note="近7天" className="daily-card">
              <DailyChart days={blocks?.days ?? null} />
            </Panel>
          </Col>
        )}
        <Col xs={24} lg={daysShown ? 12 : 24}>
          <Panel title="订单明细" note={`${r.orders.length} 条记录`} className="orders-card">
            <OrderList rows={r.orders} loading={r.ordersLoading} onOpen={setSelected} />
          </Panel>
        </Col>
      </Row>

      <Row gutter={[16, 16]} style={{ marginBottom: 16 }}>
        {slicesShown && (
          <Col xs={24} lg={12}>
            <Panel title="项目收入占比" className="service-card">
              {/* The centre is the headline's total: services and goods. */}
              <ServiceShare slices={blocks?.slices ?? []} total={blocks?.current.revenue ?? 0} />
            </Panel>
          </Col>
        )}
        <Col xs={24} lg={slicesShown ? 12 : 24}>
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

      <Panel title="AI 智能洞察" className="insight-card" extra={<Tag variant="solid" color={c.gradientPrimary}>NEW</Tag>}>
        <Row gutter={[12, 12]}>
          {NO_INSIGHTS.map((line, i) => (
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
