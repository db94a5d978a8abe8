// The dashboard: today's figures, attendance, the week's best technicians, the to-do panel, the
// last seven days' revenue and the shortcuts. Read once when the page opens; nothing is written.
// Every panel holds its place from the first paint, so the page does not shift as answers come.
import { useState } from 'react';
import { Badge, Button, Col, Row, Tag } from 'antd';
import { BellOutlined, CustomerServiceOutlined, PlusOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { dayPartGreeting } from '@/lib/greeting';
import { useAppStore } from '@/shell/appStore';
import { useBeautyColors } from '@/shell/themeStore';
import { useNav } from '@/shell/useNav';
import { AttendancePanel } from './AttendancePanel';
import { teamTotal } from './figures';
import { FigureRow } from './FigureRow';
import { PanelTitle } from './PanelTitle';
import { RankingPanel } from './RankingPanel';
import { ShortcutPanel } from './Shortcuts';
import { TrendPanel } from './TrendPanel';
import { useDashboard } from './useDashboard';

export default function DashboardPage() {
  const c = useBeautyColors();
  const nav = useNav();
  const storeName = useAppStore((s) => s.storeName);
  const unreadCount = useAppStore((s) => s.unreadCount);
  const [greeting] = useState(() => dayPartGreeting(new Date().getHours()));
  const d = useDashboard();
  const now = dayjs();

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
          <Tag icon={<CustomerServiceOutlined />} variant="solid" color={c.gradientPrimary}>门店营业中</Tag>
        </div>
      </div>

      <FigureRow loading={d.loading} stats={d.stats} revenue={d.revenue} mayView={d.mayView} />

      {(d.loading || d.attendance) && <AttendancePanel a={d.attendance} />}

      <Row gutter={[20, 20]} style={{ marginBottom: 20 }}>
        <Col xs={24} lg={12}>
          <RankingPanel technicians={d.technicians} weekTotal={d.mayView ? teamTotal(d.technicians) : null} />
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
        {d.trendShown && (
          <Col xs={24} lg={14}>
            <TrendPanel trend={d.trend} />
          </Col>
        )}
        <Col xs={24} lg={d.trendShown ? 10 : 24}>
          <ShortcutPanel />
        </Col>
      </Row>
    </div>
  );
}
