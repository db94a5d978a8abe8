// The details of one appointment with the steps the user's keys allow.
import { App as KitApp, Avatar, Button, Drawer, Space, Tag } from 'antd';
import { AppstoreOutlined, MessageOutlined, MobileOutlined, PhoneOutlined, ShopOutlined } from '@ant-design/icons';
import type { ReactNode } from 'react';
import { useBeautyColors } from '@/shell/themeStore';
import { canEditOrCancel, NEXT_STEP, serviceNames, shownDuration, SOURCE_LABELS, statusColors, statusLabel, type AppointmentStatus, type CalendarAppointment } from '@/features/appointment/calendar';
import { confirmCancel } from '@/features/appointment/confirmCancel';

const SOURCE_ICONS: Record<string, ReactNode> = { phone: <PhoneOutlined />, wechat: <MessageOutlined />, walk_in: <ShopOutlined />, app: <MobileOutlined /> };

export interface DrawerRights {
  edit: boolean;
  cancel: boolean;
}

interface Props {
  appointment: CalendarAppointment | null;
  rights: DrawerRights;
  busy: boolean;
  onClose: () => void;
  onStatus: (a: CalendarAppointment, status: AppointmentStatus) => void;
  onEdit: (a: CalendarAppointment) => void;
}

export function DetailDrawer({ appointment: a, rights, busy, onClose, onStatus, onEdit }: Props) {
  const colors = useBeautyColors();
  const { modal } = KitApp.useApp();
  if (!a) return <Drawer open={false} onClose={onClose} width={380} />;
  const tint = statusColors(a.status, colors.isDark);
  const step = NEXT_STEP[a.status];
  const more = canEditOrCancel(a.status);
  const section = (title: string, body: ReactNode) => (
    <div style={{ marginBottom: 16 }}>
      <div style={{ fontSize: 12, color: colors.secondaryText, marginBottom: 4 }}>{title}</div>
      {body}
    </div>
  );
  const askCancel = () => confirmCancel(modal, () => onStatus(a, 'cancelled'));

  return (
    <Drawer open onClose={onClose} width={380} title="预约详情" className="appointment-drawer">
      <div style={{ marginBottom: 16 }}>
        <div className="appointment-drawer-name" style={{ fontSize: 18, fontWeight: 600, color: colors.darkText }}>{a.customerName}</div>
        <div style={{ color: colors.secondaryText }}>{`${a.date} ${a.startTime}-${a.endTime}`}</div>
        <Tag className="appointment-drawer-status" style={{ color: tint.text, background: tint.bg, borderColor: tint.border, marginTop: 6 }}>
          {statusLabel(a.status)}
        </Tag>
      </div>
      {section(
        '服务信息',
        <div style={{ color: colors.darkText }}>
          <div>
            <AppstoreOutlined /> {a.serviceItems.length > 0 ? serviceNames(a) : '未指定服务'}
          </div>
          <div>{`${shownDuration(a)}分钟`}</div>
          {SOURCE_LABELS[a.source] && (
            <div>
              {SOURCE_ICONS[a.source]} {SOURCE_LABELS[a.source]}
            </div>
          )}
        </div>,
      )}
      {section(
        '技师',
        <Space>
          <Avatar size="small" style={{ background: colors.roseGold }}>{a.employeeName ? a.employeeName.charAt(0) : '?'}</Avatar>
          <span style={{ color: colors.darkText }}>{a.employeeName || '未指定'}</span>
        </Space>,
      )}
      {a.remark !== '' && section('备注', <div style={{ color: colors.darkText, whiteSpace: 'pre-wrap' }}>{a.remark}</div>)}
      {section(
        '时间',
        <div style={{ color: colors.darkText }}>
          <div>{`日期 ${a.date}`}</div>
          <div>{`时间 ${a.startTime} - ${a.endTime}`}</div>
        </div>,
      )}
      <div className="appointment-drawer-actions" style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
        {step && rights.edit && (
          <Button type="primary" loading={busy} onClick={() => onStatus(a, step.to)}>
            {step.label}
          </Button>
        )}
        {more && rights.edit && <Button onClick={() => onEdit(a)}>编辑</Button>}
        {more && rights.cancel && (
          <Button danger onClick={askCancel}>
            取消预约
          </Button>
        )}
      </div>
    </Drawer>
  );
}
