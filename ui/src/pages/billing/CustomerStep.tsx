import { Badge, Empty, Input, Pagination, Tag } from 'antd';
import { CheckCircleFilled, SearchOutlined } from '@ant-design/icons';
import { isBirthdaySoon } from '@/lib/greeting';
import { clickable } from '@/lib/clickable';
import { displayPhone } from '@/lib/phone';
import type { AppointmentWithDetails } from '@/shell/records.gen';
import { useBeautyColors } from '@/shell/themeStore';
import { WALK_IN, type CustomerOption } from './model';

export type CustomerTab = 'list' | 'walkin' | 'appointment';

export const GRID_PAGE_SIZE = 30;

interface Props {
  tab: CustomerTab;
  onTab: (t: CustomerTab) => void;
  search: string;
  onSearch: (s: string) => void;
  /** The customers the grid shows for the search, already ordered. */
  shown: CustomerOption[];
  page: number;
  onPage: (p: number) => void;
  selected: CustomerOption | null;
  onSelect: (c: CustomerOption) => void;
  appointments: AppointmentWithDetails[];
  selectedAppointment: AppointmentWithDetails | null;
  onAppointment: (a: AppointmentWithDetails) => void;
  showPhone: boolean;
}

/** Step 0: a customer from the grid, the walk-in guest, or one of today's appointments. */
export function CustomerStep(p: Props) {
  const colors = useBeautyColors();
  const chip = (key: CustomerTab, label: string, badge = 0) => (
    <span
      key={key}
      className={`customer-tab${p.tab === key ? ' active' : ''}`}
      data-tab={key}
      {...clickable(() => p.onTab(key))}
      style={{
        cursor: 'pointer',
        padding: '6px 16px',
        borderRadius: 16,
        background: p.tab === key ? colors.gradientPrimary : colors.softPink,
        color: p.tab === key ? '#fff' : colors.darkText,
      }}
    >
      <Badge count={badge} size="small" offset={[8, -4]}>
        <span style={{ color: 'inherit' }}>{label}</span>
      </Badge>
    </span>
  );
  const pages = Math.max(1, Math.ceil(p.shown.length / GRID_PAGE_SIZE));
  const page = p.page > pages ? 1 : p.page;
  const visible = p.shown.slice((page - 1) * GRID_PAGE_SIZE, page * GRID_PAGE_SIZE);
  const cardStyle = (selected: boolean) => ({
    position: 'relative' as const,
    cursor: 'pointer',
    padding: 12,
    borderRadius: 10,
    border: `1px solid ${selected ? colors.roseGold : colors.borderColor}`,
    background: selected ? colors.softPink : colors.surface,
  });
  const check = <CheckCircleFilled style={{ position: 'absolute', top: 8, right: 8, color: colors.roseGold }} />;

  return (
    <div className="customer-step">
      <div style={{ display: 'flex', gap: 12, marginBottom: 16 }}>
        {chip('list', '选择客户')}
        {chip('walkin', '未登记客户')}
        {chip('appointment', '已预约客户', p.appointments.length)}
      </div>
      {p.tab === 'list' ? (
        <>
          <Input
            className="customer-search"
            size="large"
            allowClear
            prefix={<SearchOutlined />}
            placeholder="搜索客户姓名或手机号..."
            value={p.search}
            onChange={(e) => p.onSearch(e.target.value)}
            style={{ marginBottom: 12 }}
          />
          {visible.length === 0 ? (
            <Empty description="未找到匹配的客户" />
          ) : (
            <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(140px, 1fr))', gap: 8 }}>
              {visible.map((c) => {
                const selected = p.selected?.id === c.id && c.id !== '';
                return (
                  <div key={c.id} className="customer-card" data-selected={selected} aria-pressed={selected} {...clickable(() => p.onSelect(c))} style={cardStyle(selected)}>
                    <div style={{ display: 'flex', gap: 4, alignItems: 'center', flexWrap: 'wrap' }}>
                      <strong>{c.name}</strong>
                      {c.gender ? (
                        <Tag style={c.gender === '女' ? { color: '#EB2F96', background: '#FFF0F6' } : { color: '#1890FF', background: '#E6F7FF' }}>{c.gender}</Tag>
                      ) : null}
                      {isBirthdaySoon(c.birthday) ? <Tag color="red">生日</Tag> : null}
                    </div>
                    {c.phone ? <div style={{ color: colors.secondaryText, fontSize: 12 }}>{displayPhone(c.phone, p.showPhone)}</div> : null}
                    {selected ? check : null}
                  </div>
                );
              })}
            </div>
          )}
          {pages > 1 ? (
            <Pagination size="small" current={page} pageSize={GRID_PAGE_SIZE} total={p.shown.length} onChange={p.onPage} showSizeChanger={false} style={{ marginTop: 12, textAlign: 'center' }} />
          ) : null}
        </>
      ) : null}
      {p.tab === 'walkin' ? (
        <div>
          <div className="walkin-card" aria-pressed={p.selected === WALK_IN} {...clickable(() => p.onSelect(WALK_IN))} style={{ ...cardStyle(p.selected === WALK_IN), borderStyle: 'dashed', textAlign: 'center', padding: 24 }}>
            <strong>未登记客户（散客）</strong>
            {p.selected === WALK_IN ? check : null}
          </div>
          <div style={{ color: colors.secondaryText, marginTop: 8, textAlign: 'center' }}>适用于未注册的临时客户</div>
        </div>
      ) : null}
      {p.tab === 'appointment' ? (
        p.appointments.length === 0 ? (
          <Empty description="今日没有已确认的预约" />
        ) : (
          <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(200px, 1fr))', gap: 8 }}>
            {p.appointments.map((a) => {
              const selected = p.selectedAppointment?.appointment.id === a.appointment.id;
              const time = a.appointment.appointment_time ? a.appointment.appointment_time.slice(11, 16) : '';
              return (
                <div key={a.appointment.id} className="appointment-card" aria-pressed={selected} {...clickable(() => p.onAppointment(a))} style={cardStyle(selected)}>
                  <strong>{a.customer_name ?? '-'}</strong>
                  <div style={{ fontSize: 12 }}>{a.service_name ?? '-'}</div>
                  <div style={{ fontSize: 12, color: colors.secondaryText }}>
                    {time || '-'} · {a.technician_name ?? '-'}
                  </div>
                  {selected ? check : null}
                </div>
              );
            })}
          </div>
        )
      ) : null}
    </div>
  );
}
