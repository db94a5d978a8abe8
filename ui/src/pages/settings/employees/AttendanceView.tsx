import { useRef, useState } from 'react';
import { App as KitApp, Button, Card, Col, DatePicker, Row, Table, Tag } from 'antd';
import dayjs, { type Dayjs } from 'dayjs';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import { useCommand, useSave } from '@/shell/useCommand';
import { useBeautyColors } from '@/shell/themeStore';
import { numberOr0 } from '@/lib/format';
import { SHIFT_COLORS } from './ScheduleView';
import { attendanceStatusText, clockText } from '@/features/employee/staff';

type Summary = Record<string, number>;

const NO_ROWS: Record<string, unknown>[] = [];

/** The view 考勤记录: one day's attendance with its summary. */
export function AttendanceView() {
  const colors = useBeautyColors();
  const { modal } = KitApp.useApp();
  const canMark = useAppStore((s) => s.hasPerm('employee.manage_attendance'));
  const [date, setDate] = useState<Dayjs>(dayjs());
  const dateText = date.format('YYYY-MM-DD');
  // A summary that fails to load leaves the last one shown.
  const lastSummary = useRef<Summary | null>(null);

  const loaded = useCommand(async () => {
    const [records, sum] = await Promise.allSettled([
      callCommand('get_attendance_records', { date: dateText }),
      callCommand('get_attendance_summary', { date: dateText }),
    ]);
    if (sum.status === 'fulfilled' && sum.value && typeof sum.value === 'object' && 'total_active' in sum.value)
      lastSummary.current = sum.value as unknown as Summary;
    return { rows: records.status === 'fulfilled' ? unwrapList<Record<string, unknown>>(records.value) : [], summary: lastSummary.current };
  }, [dateText]);
  const rows = loaded.data?.rows ?? NO_ROWS;
  const summary = loaded.data?.summary ?? null;
  const loading = loaded.loading;

  const marking = useSave(
    async () => {
      const count = await callCommand<number>('auto_mark_absent');
      void loaded.reload();
      return count;
    },
    { success: (count) => `已标记 ${numberOr0(count)} 人缺勤`, failure: '操作失败' },
  );
  const markAbsent = () => marking.run();

  // One click marks every missing employee at once: it is asked for first.
  const askMarkAbsent = () =>
    modal.confirm({
      title: '确认标记缺勤？',
      content: '今天还没有签到的在职员工都将记为缺勤（按今天标记，与所选日期无关）。',
      okText: '确认标记',
      cancelText: '取消',
      okButtonProps: { danger: true },
      onOk: () => markAbsent(),
    });

  const columns = [
    { title: '姓名', dataIndex: 'employee_name', key: 'employee_name' },
    { title: '日期', dataIndex: 'date', key: 'date' },
    {
      title: '班次',
      key: 'shift',
      render: () => <Tag style={{ ...SHIFT_COLORS['早班'], border: 'none' }}>早班</Tag>,
    },
    { title: '签到时间', dataIndex: 'check_in_time', key: 'in', render: (v: string | null) => clockText(v) },
    { title: '签退时间', dataIndex: 'check_out_time', key: 'out', render: (v: string | null) => clockText(v) },
    {
      title: '状态',
      dataIndex: 'status',
      key: 'status',
      render: (v: string) => {
        const text = attendanceStatusText(v);
        return <Tag color={text === '正常' ? 'green' : 'red'}>{text}</Tag>;
      },
    },
  ];

  return (
    <div className="attendance-view">
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 12 }}>
        <h4 style={{ margin: 0, color: colors.darkText }}>考勤记录</h4>
        <div style={{ display: 'flex', gap: 8 }}>
          <DatePicker className="attendance-date" value={date} allowClear={false} onChange={(d) => d && setDate(d)} />
          {canMark && (
            <Button className="attendance-mark-absent" onClick={askMarkAbsent}>
              标记缺勤
            </Button>
          )}
        </div>
      </div>
      {summary && (
        <Row gutter={12} style={{ marginBottom: 12 }}>
          {(
            [
              ['已签到', 'checked_in'],
              ['应到', 'total_active'],
              ['迟到', 'late'],
              ['缺勤', 'absent'],
            ] as const
          ).map(([label, key]) => (
            <Col span={6} key={key}>
              <Card size="small" className="attendance-figure" data-figure={label}>
                <div style={{ color: colors.secondaryText }}>{label}</div>
                <div className="attendance-figure-value" style={{ fontSize: 20, fontWeight: 600 }}>
                  {numberOr0(summary[key])}
                </div>
              </Card>
            </Col>
          ))}
        </Row>
      )}
      <Table rowKey="id" loading={loading} pagination={false} columns={columns} dataSource={rows} />
    </div>
  );
}
