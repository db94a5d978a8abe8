// The shortcut tiles to the pages a shop opens most.
import { useState, type ReactNode } from 'react';
import { DollarCircleOutlined, FileTextOutlined, InboxOutlined, RobotOutlined, ScheduleOutlined, TeamOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { useNav } from '@/shell/useNav';
import { PanelTitle } from './PanelTitle';

const SHORTCUTS: { label: string; icon: ReactNode; color: string; path: string }[] = [
  { label: '快速开单', icon: <FileTextOutlined />, color: '#B76E79', path: '/billing' },
  { label: '添加客户', icon: <TeamOutlined />, color: '#D4A574', path: '/customer' },
  { label: '新建预约', icon: <ScheduleOutlined />, color: '#7C9EB2', path: '/appointment' },
  { label: '会员充值', icon: <DollarCircleOutlined />, color: '#8B7EB2', path: '/billing' },
  { label: '库存盘点', icon: <InboxOutlined />, color: '#B8926A', path: '/inventory' },
  { label: 'AI分析', icon: <RobotOutlined />, color: '#B76E79', path: '/ai' },
];

export function ShortcutPanel() {
  const nav = useNav();
  return (
    <div className="glass-card shortcut-panel" style={{ padding: 20, height: '100%' }}>
      <PanelTitle title="快捷入口" />
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 12 }}>
        {SHORTCUTS.map((s) => (
          <Shortcut key={s.label} {...s} onClick={() => nav(s.path)} />
        ))}
      </div>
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
