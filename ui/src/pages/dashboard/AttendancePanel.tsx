// Today's attendance tiles in the attendance tones. While the answers load the panel stands with
// "-" in its tiles, so the panels below keep their place.
import type { ReactNode } from 'react';
import { AlertOutlined, CheckCircleOutlined, ClockCircleOutlined, ExclamationCircleOutlined, TeamOutlined } from '@ant-design/icons';
import { ATTENDANCE_TONES } from '@/features/employee/attendance';
import { numberOr0 } from '@/lib/format';
import type { AttendanceSummary } from '@/shell/records.gen';
import { useBeautyColors } from '@/shell/themeStore';
import { PanelTitle } from './PanelTitle';

const TILES: { key: keyof AttendanceSummary; label: string; icon: ReactNode; tone?: string }[] = [
  { key: 'checked_in', label: '已签到', icon: <CheckCircleOutlined />, tone: 'normal' },
  { key: 'total_active', label: '应到人数', icon: <TeamOutlined /> },
  { key: 'late', label: '迟到', icon: <ExclamationCircleOutlined />, tone: 'late' },
  { key: 'absent', label: '缺勤', icon: <AlertOutlined />, tone: 'absent' },
  { key: 'not_checked_in', label: '未签到', icon: <ClockCircleOutlined />, tone: 'none' },
];

/** `a` null: still loading. */
export function AttendancePanel({ a }: { a: AttendanceSummary | null }) {
  const c = useBeautyColors();
  const tiles = TILES.filter((t) => t.key !== 'not_checked_in' || numberOr0(a?.not_checked_in) > 0);
  return (
    <div className="glass-card attendance-panel" aria-busy={a === null || undefined} style={{ padding: 20, marginBottom: 20 }}>
      <PanelTitle title="今日考勤" />
      <div style={{ display: 'flex', gap: 12, flexWrap: 'wrap' }}>
        {tiles.map((t) => {
          const tone = t.tone ? ATTENDANCE_TONES[t.tone] : null;
          const color = !tone ? c.roseGold : c.isDark ? tone.bright : tone.text;
          const bg = !tone ? c.softPink : c.isDark ? `${tone.bright}24` : tone.ground;
          const border = !tone ? 'none' : `1px solid ${c.isDark ? `${tone.bright}45` : tone.border}`;
          return (
            <div className="attendance-tile" data-key={t.key} key={t.key} style={{ flex: '1 1 120px', padding: 14, borderRadius: 12, background: bg, border, color }}>
              <div style={{ fontSize: 18 }}>{t.icon}</div>
              <div className="attendance-number" style={{ fontSize: 26, fontWeight: 700 }}>{a ? numberOr0(a[t.key]) : '-'}</div>
              <div style={{ fontSize: 12 }}>{t.label}</div>
            </div>
          );
        })}
      </div>
    </div>
  );
}
