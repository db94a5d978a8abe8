// The header's bell: the store's notifications, newest as the server lists them, unread ones
// marked; a click on one marks it read. The list is read again each time the bell opens.
import { useEffect, type CSSProperties } from 'react';
import { Badge, Button, Dropdown, Empty } from 'antd';
import { BellOutlined, GiftOutlined, HeartOutlined } from '@ant-design/icons';
import { formatDateText } from '@/lib/format';
import { useAppStore } from '../appStore';
import { useThemeStore } from '../themeStore';

export function NotificationBell({ tileStyle }: { tileStyle: CSSProperties }) {
  const theme = useThemeStore((s) => s.currentTheme);
  const notifications = useAppStore((s) => s.notifications);
  const unreadCount = useAppStore((s) => s.unreadCount);
  const fetchNotifications = useAppStore((s) => s.fetchNotifications);
  const markRead = useAppStore((s) => s.markNotificationRead);
  const markAllRead = useAppStore((s) => s.markAllNotificationsRead);
  const primary = theme.token.colorPrimary;
  const secondary = theme.token.colorTextSecondary;

  // The badge counts from the first paint of the frame, not only after the first opening.
  useEffect(() => {
    void fetchNotifications();
  }, [fetchNotifications]);

  const iconOf = (type: string) => {
    if (type === 'birthday') return <GiftOutlined style={{ color: primary }} />;
    if (type === 'followup') return <HeartOutlined style={{ color: '#FF6B81' }} />;
    return <BellOutlined style={{ color: primary }} />;
  };

  const panel = (
    <div
      className="notification-panel"
      style={{ width: 320, maxHeight: 420, overflowY: 'auto', background: theme.token.colorBgContainer, borderRadius: 12, boxShadow: '0 6px 24px rgba(0,0,0,0.12)', padding: 8 }}
    >
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', padding: '4px 8px 8px' }}>
        <strong>通知</strong>
        {unreadCount > 0 && (
          <Button className="notification-read-all" type="link" size="small" onClick={() => void markAllRead()}>
            全部已读
          </Button>
        )}
      </div>
      {notifications.length === 0 ? (
        <Empty className="notification-empty" image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无通知" />
      ) : (
        notifications.map((n) => (
          <div
            key={n.id}
            className={`notification-item${n.read ? '' : ' notification-unread'}`}
            role="button"
            onClick={() => !n.read && void markRead(n.id)}
            style={{ display: 'flex', gap: 10, padding: '8px', borderRadius: 8, cursor: 'pointer', background: n.read ? 'transparent' : `${primary}10` }}
          >
            <span style={{ paddingTop: 2 }}>{iconOf(n.type)}</span>
            <div style={{ minWidth: 0, flex: 1 }}>
              <div style={{ fontSize: 13, fontWeight: n.read ? 400 : 600 }}>{n.title}</div>
              {n.content && <div style={{ fontSize: 12, color: secondary }}>{n.content}</div>}
              <div style={{ fontSize: 11, color: secondary }}>{formatDateText(n.createdAt, 'MM-DD HH:mm', '')}</div>
            </div>
          </div>
        ))
      )}
    </div>
  );

  return (
    <Dropdown
      placement="bottomRight"
      trigger={['click']}
      popupRender={() => panel}
      onOpenChange={(open) => open && void fetchNotifications()}
    >
      <div className="header-bell" style={tileStyle}>
        <Badge count={unreadCount} size="small" color={primary}>
          <BellOutlined style={{ fontSize: 18, color: secondary }} />
        </Badge>
      </div>
    </Dropdown>
  );
}
