// Today's attendance on the profile: the check-in and check-out times, and the one button due.
import type { CSSProperties } from 'react';
import { Button } from 'antd';
import { ClockCircleOutlined, RightOutlined } from '@ant-design/icons';
import { timeOf } from '@/features/employee/attendance';
import { useBeautyColors } from '@/shell/themeStore';

interface Props {
  record: { check_in_time?: string | null; check_out_time?: string | null } | null;
  busy: boolean;
  card: CSSProperties;
  onAttend(command: 'check_in' | 'check_out'): void;
  onOpen(): void;
}

export function AttendanceCard({ record, busy, card, onAttend: attend, onOpen }: Props) {
  const colors = useBeautyColors();
  const gradient = `linear-gradient(135deg, ${colors.roseGold}, ${colors.roseGoldLight})`;
  return (
    <div className="profile-attendance" style={card}>
      <div onClick={onOpen} style={{ padding: 16, borderBottom: `1px solid ${colors.borderColor}`, display: 'flex', alignItems: 'center', gap: 10, cursor: 'pointer' }}>
        <span style={{ width: 32, height: 32, borderRadius: 10, background: 'linear-gradient(135deg, #52C41A, #73D13D)', color: '#fff', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
          <ClockCircleOutlined />
        </span>
        <span style={{ flex: 1, fontWeight: 700 }}>今日考勤</span>
        <RightOutlined />
      </div>
      <div style={{ padding: 16 }}>
        {record?.check_in_time ? (
          <>
            <div style={{ display: 'flex', justifyContent: 'space-between' }}>
              <div>
                <div style={{ color: colors.secondaryText }}>签到时间</div>
                <b className="profile-check-in-time" style={{ color: '#52C41A' }}>
                  {timeOf(record.check_in_time)}
                </b>
              </div>
              <div style={{ textAlign: 'right' }}>
                <div style={{ color: colors.secondaryText }}>签退时间</div>
                {record.check_out_time ? <b style={{ color: '#1890FF' }}>{timeOf(record.check_out_time)}</b> : <span style={{ color: colors.secondaryText }}>未签退</span>}
              </div>
            </div>
            {!record.check_out_time && (
              <Button
                className="profile-check-out"
                block
                disabled={busy}
                onClick={() => attend('check_out')}
                style={{ marginTop: 12, height: 44, borderRadius: 12, border: 'none', color: '#fff', fontSize: 16, fontWeight: 700, background: 'linear-gradient(135deg, #1890FF, #40A9FF)' }}
              >
                签退下班
              </Button>
            )}
          </>
        ) : (
          <Button
            className="profile-check-in"
            block
            disabled={busy}
            onClick={() => attend('check_in')}
            style={{ height: 48, borderRadius: 12, border: 'none', color: '#fff', fontSize: 18, fontWeight: 700, background: gradient, boxShadow: `0 4px 16px ${colors.roseGold}40` }}
          >
            签到上班
          </Button>
        )}
      </div>
    </div>
  );
}
