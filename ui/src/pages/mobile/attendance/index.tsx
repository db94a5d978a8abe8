import { useState } from 'react';
import { App as KitApp, Button, Empty, Spin, Tag } from 'antd';
import {
  CalendarOutlined,
  CheckCircleOutlined,
  ClockCircleOutlined,
  LeftOutlined,
  LoginOutlined,
  LogoutOutlined,
  RightOutlined,
} from '@ant-design/icons';
import dayjs from 'dayjs';
import { useNavigate } from 'react-router-dom';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { commandErrorText, unwrapList } from '@/shell/reply';
import { useCommand, useSave, useSaveGroup } from '@/shell/useCommand';
import { useBeautyColors } from '@/shell/themeStore';
import { stepMonth } from '@/features/employee/staff';
import { checkInOnce, readTodayRecord } from '@/features/employee/clock';
import {
  STATUS_TAGS,
  attendanceEmployeeId,
  isNotEmployee,
  monthTitle,
  recordDay,
  timeOf,
  todayHeading,
  todayState,
  type AttendanceRecord,
} from '@/features/employee/attendance';

const NO_RECORDS: AttendanceRecord[] = [];

/** /m/attendance: today's check-in and check-out, and the month's attendance. */
export default function MobileAttendancePage() {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  const navigate = useNavigate();
  const user = useAppStore((s) => s.currentUser);
  const employeeId = attendanceEmployeeId(user);
  const notEmployee = isNotEmployee(user);
  const today = dayjs().format('YYYY-MM-DD');
  const [month, setMonth] = useState(dayjs().format('YYYY-MM'));

  // Failed loads show no record and an empty month.
  const todayLoad = useCommand(() => (notEmployee ? Promise.resolve(null) : readTodayRecord(today)), [notEmployee, today]);
  const historyLoad = useCommand(async () => {
    if (notEmployee) return [];
    try {
      return unwrapList<AttendanceRecord>(await callCommand('get_employee_attendance_history', { employee_id: employeeId, month }));
    } catch {
      return [];
    }
  }, [notEmployee, employeeId, month]);
  const record = todayLoad.data ?? null;
  const history = historyLoad.data ?? NO_RECORDS;
  const historyLoading = historyLoad.loading;
  const reloadBoth = () => {
    void todayLoad.reload();
    void historyLoad.reload();
  };

  // Checking in and out wait for each other.
  const clocking = useSaveGroup();
  // A second check-in of the day is no failure: it says so and shows the record.
  const checkingIn = useSave(
    async () => {
      const { done } = await checkInOnce(employeeId);
      if (!done) message.info('今日已签到');
      reloadBoth();
      return done;
    },
    { success: (done) => (done ? '签到成功' : null), failureText: (e) => commandErrorText(e) || '签到失败', group: clocking },
  );
  const checkingOut = useSave(
    async (id: string) => {
      await callCommand('check_out', { employee_id: id });
      reloadBoth();
    },
    { success: '签退成功', failureText: (e) => commandErrorText(e) || '签退失败', group: clocking },
  );
  const busy = clocking.busy;

  const checkIn = async () => {
    if (notEmployee) {
      message.warning('请先登录员工账号');
      return;
    }
    await checkingIn.run();
  };

  const checkOut = async () => {
    if (!employeeId) return;
    await checkingOut.run(employeeId);
  };

  if (notEmployee)
    return (
      <div className="attendance-page" style={{ padding: 24 }}>
        <Empty description="请使用员工账号登录后使用考勤签到功能">
          <Button type="primary" onClick={() => navigate('/m/login')}>
            去登录
          </Button>
        </Empty>
      </div>
    );

  const card = {
    background: colors.surface,
    border: `1px solid ${colors.cardBorder}`,
    borderRadius: 16,
    boxShadow: colors.shadowCard,
  };
  const state = todayState(record);
  const gradient =
    state === 'none'
      ? `linear-gradient(135deg, ${colors.roseGold}, ${colors.roseGoldLight})`
      : state === 'in'
        ? 'linear-gradient(135deg, #1890ff, #69b1ff)'
        : 'linear-gradient(135deg, #52c41a, #95de64)';
  const statusTag = record?.status ? STATUS_TAGS[record.status] : undefined;
  const mainLine =
    state === 'none'
      ? '未签到'
      : state === 'in'
        ? `已签到 · ${timeOf(record?.check_in_time)}`
        : `已完成 · ${timeOf(record?.check_in_time)} - ${timeOf(record?.check_out_time)}`;
  const actionStyle = { width: '100%', height: 'auto', padding: 14, borderRadius: 14, color: '#fff', fontWeight: 700, fontSize: 17, border: 'none' };

  return (
    <div className="attendance-page" style={{ display: 'flex', flexDirection: 'column', gap: 12, paddingBottom: 20 }}>
      <div className="attendance-today" style={{ ...card, padding: '20px 16px', color: '#fff', background: gradient }}>
        <div style={{ display: 'flex', justifyContent: 'space-between', fontSize: 13, opacity: 0.9 }}>
          <span>{todayHeading(today)}</span>
          {state !== 'none' && (
            <Tag className="attendance-today-status" color={record?.status === 'late' ? 'orange' : 'green'}>
              {statusTag?.label ?? '正常'}
            </Tag>
          )}
        </div>
        <div className="attendance-main" style={{ fontSize: 22, fontWeight: 700 }}>
          {mainLine}
        </div>
        {state === 'done' && (record?.work_hours ?? 0) > 0 && (
          <div style={{ fontSize: 13, opacity: 0.85 }}>工时 {(record?.work_hours ?? 0).toFixed(1)} 小时</div>
        )}
      </div>

      {state === 'none' && (
        <Button
          className="attendance-check-in"
          disabled={busy}
          icon={busy ? undefined : <LoginOutlined />}
          style={{ ...actionStyle, background: `linear-gradient(135deg, ${colors.roseGold}, ${colors.roseGoldLight})`, boxShadow: `0 4px 16px ${colors.roseGold}55` }}
          onClick={() => void checkIn()}
        >
          {busy ? <Spin size="small" /> : '签到上班'}
        </Button>
      )}
      {state === 'in' && (
        <Button
          className="attendance-check-out"
          disabled={busy}
          icon={busy ? undefined : <LogoutOutlined />}
          style={{ ...actionStyle, background: 'linear-gradient(135deg, #1890FF, #40A9FF)', boxShadow: '0 4px 16px rgba(24,144,255,0.3)' }}
          onClick={() => void checkOut()}
        >
          {busy ? <Spin size="small" /> : '签退下班'}
        </Button>
      )}
      {state === 'done' && (
        <div className="attendance-done" style={{ ...actionStyle, background: '#52c41a', textAlign: 'center' }}>
          <CheckCircleOutlined /> 今日已完成
        </div>
      )}

      <div style={{ ...card, padding: '12px 16px', display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
        <Button className="attendance-prev" type="text" icon={<LeftOutlined />} onClick={() => setMonth((m) => stepMonth(m, -1))} />
        <span className="attendance-month" style={{ fontWeight: 700, fontSize: 15, color: colors.darkText }}>
          <CalendarOutlined style={{ color: colors.roseGold }} /> {monthTitle(month)}
        </span>
        <Button className="attendance-next" type="text" icon={<RightOutlined />} onClick={() => setMonth((m) => stepMonth(m, 1))} />
      </div>

      {historyLoading ? (
        <div style={{ textAlign: 'center', padding: 24 }}>
          <Spin size="large" />
        </div>
      ) : history.length === 0 ? (
        <div style={{ ...card, padding: 16 }}>
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="本月暂无考勤记录" />
        </div>
      ) : (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
          {history.map((r, i) => {
            const tag = r.status ? STATUS_TAGS[r.status] : undefined;
            const isToday = r.date === today;
            return (
              <div
                key={r.id ?? i}
                className="attendance-record"
                data-date={r.date}
                style={{ ...card, padding: '14px 16px', ...(isToday ? { borderLeft: `3px solid ${colors.roseGold}` } : {}) }}
              >
                <div style={{ display: 'flex', justifyContent: 'space-between' }}>
                  <span style={{ fontWeight: 700, fontSize: 14 }}>
                    {recordDay(r.date)} {isToday && <Tag color="processing">今天</Tag>}
                  </span>
                  <Tag className="attendance-record-status" color={tag?.color}>
                    {tag?.label ?? r.status}
                  </Tag>
                </div>
                <div style={{ display: 'flex', justifyContent: 'space-between', fontSize: 13, color: colors.secondaryText }}>
                  <span>
                    <ClockCircleOutlined /> {timeOf(r.check_in_time) || '-'}
                  </span>
                  <span>
                    <LogoutOutlined /> {timeOf(r.check_out_time) || '-'}
                  </span>
                  <span style={{ fontWeight: 700, color: colors.darkText }}>
                    {(r.work_hours ?? 0) > 0 ? `${(r.work_hours ?? 0).toFixed(1)}h` : '-'}
                  </span>
                </div>
                {r.notes && <div style={{ fontSize: 11, color: colors.secondaryText, opacity: 0.7 }}>{r.notes}</div>}
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
