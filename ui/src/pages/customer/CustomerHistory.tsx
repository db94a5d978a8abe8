import { Empty, Table, Tag, Timeline } from 'antd';
import { CalendarOutlined, ClockCircleOutlined, UserOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { appointmentItems, followUpItems, orderRows, yuanText } from '@/features/customer/customerView';

/** The customer's orders, with the technicians they record. */
export function CustomerOrders({ orders, staff }: { orders: unknown[]; staff: Record<string, string> }) {
  return (
    <Table
      className="customer-orders"
      size="small"
      rowKey="key"
      pagination={{ pageSize: 6 }}
      dataSource={orderRows(orders, staff)}
      columns={[
        { title: '日期', dataIndex: 'date' },
        { title: '消费项目', dataIndex: 'items' },
        { title: '金额', dataIndex: 'amount', render: (v: number) => yuanText(v) },
        { title: '技师', dataIndex: 'technician' },
        {
          title: '状态',
          dataIndex: 'statusText',
          render: (t: string, r) => <Tag color={r.status === 'completed' ? 'success' : 'processing'}>{t}</Tag>,
        },
      ]}
    />
  );
}

/** The customer's appointments as a timeline, the unconfirmed ones marked. */
export function CustomerAppointments({ appointments }: { appointments: unknown[] }) {
  const colors = useBeautyColors();
  const appts = appointmentItems(appointments);
  if (appts.length === 0) return <Empty description="暂无预约记录" />;
  return (
    <Timeline
      className="customer-appointments"
      items={appts.map((a) => {
        const pending = a.status === 'pending';
        return {
          key: a.key,
          color: pending ? colors.warningOrange : colors.roseGold,
          children: (
            <div className="appointment-item" style={{ background: pending ? '#FFFBE6' : '#FAFAFA', border: `1px solid ${pending ? '#FFE58F' : '#FAFAFA'}`, borderRadius: 8, padding: '8px 12px' }}>
              <div style={{ display: 'flex', justifyContent: 'space-between' }}>
                <strong>{a.service}</strong>
                {a.status === 'completed' ? <Tag color="success">已完成</Tag> : pending ? <Tag color="warning">待确认</Tag> : <Tag>{a.status}</Tag>}
              </div>
              <div style={{ display: 'flex', gap: 16, fontSize: 12, color: colors.secondaryText, marginTop: 4 }}>
                <span>
                  <ClockCircleOutlined /> {a.time}
                </span>
                <span>
                  <UserOutlined /> {a.technician}
                </span>
                <span>
                  <CalendarOutlined /> {a.duration}
                </span>
              </div>
            </div>
          ),
        };
      })}
    />
  );
}

/** The customer's follow-ups as a timeline, coloured by kind. */
export function CustomerFollowUps({ followUps }: { followUps: unknown[] }) {
  const colors = useBeautyColors();
  const colours: Record<string, [string, string]> = {
    回访: [colors.roseGold, 'magenta'],
    提醒: [colors.champagne, 'orange'],
    生日: ['#EB2F96', 'pink'],
  };
  const follows = followUpItems(followUps);
  if (follows.length === 0) return <Empty description="暂无跟进记录" />;
  return (
    <Timeline
      className="customer-follow-ups"
      items={follows.map((f) => {
        const [dot, tag] = colours[f.type] ?? [colors.secondaryText, 'default'];
        return {
          key: f.key,
          color: dot,
          children: (
            <div>
              <div style={{ display: 'flex', justifyContent: 'space-between' }}>
                <span>
                  <Tag color={tag}>{f.type}</Tag> {f.date}
                </span>
                {f.operator !== '' && <span style={{ color: colors.secondaryText }}>操作人: {f.operator}</span>}
              </div>
              <div style={{ marginTop: 4 }}>{f.content}</div>
            </div>
          ),
        };
      })}
    />
  );
}
