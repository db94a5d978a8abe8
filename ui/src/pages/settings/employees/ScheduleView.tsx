import { useCallback, useEffect, useState } from 'react';
import { App as KitApp, Button, Table, Tag } from 'antd';
import dayjs from 'dayjs';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { commandErrorText, unwrapList } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { cellKey, copiedEntries, dayCell, weekMonday, weekRangeText, type CellChange, type ScheduleRow, type StaffItem } from '@/features/employee/staff';

const DAY_NAMES = ['周一', '周二', '周三', '周四', '周五', '周六', '周日'];
export const SHIFT_COLORS = {
  早班: { color: '#d4567a', background: '#fde8ef' },
  晚班: { color: '#7a4fc9', background: '#efe8fb' },
  休息: { color: '#8c8c8c', background: '#f2f2f2' },
  请假: { color: '#d48806', background: '#fff7d6' },
} as const;

const loadWeek = async (monday: string): Promise<ScheduleRow[]> => {
  try {
    return unwrapList<ScheduleRow>(await callCommand('get_schedule', { week_start: monday }));
  } catch {
    return [];
  }
};

/** The view 排班管理: this week's schedule of every employee still on the staff. */
export function ScheduleView({ items }: { items: readonly StaffItem[] }) {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  const canEdit = useAppStore((s) => s.hasPerm('appointment.manage_schedule') || s.hasPerm('employee.manage_attendance'));
  const monday = weekMonday(dayjs());
  const mondayText = monday.format('YYYY-MM-DD');
  const days = DAY_NAMES.map((_, i) => monday.add(i, 'day').format('YYYY-MM-DD'));
  const [rows, setRows] = useState<ScheduleRow[]>([]);
  const [editing, setEditing] = useState(false);
  const [pending, setPending] = useState<Map<string, CellChange>>(new Map());

  const reload = useCallback(async () => setRows(await loadWeek(mondayText)), [mondayText]);
  useEffect(() => {
    void reload();
  }, [reload]);

  const staff = items.filter((i) => i.status !== '离职');

  const toggle = (employee: string, date: string) => {
    if (!editing) return;
    const shown = dayCell(rows, pending, employee, date).available;
    setPending((p) => new Map(p).set(cellKey(employee, date), { is_available: !shown, start_time: '09:00', end_time: '21:00' }));
  };

  const save = async () => {
    const byEmployee = new Map<string, Record<string, unknown>[]>();
    for (const [key, change] of pending) {
      const [employee, date] = key.split('|');
      const list = byEmployee.get(employee) ?? [];
      list.push({ date, ...change, max_appointments: 8, note: '' });
      byEmployee.set(employee, list);
    }
    try {
      await Promise.all(
        [...byEmployee].map(([technician_id, entries]) => callCommand('save_schedule', { data: { technician_id, entries } })),
      );
      message.success('排班已保存');
      setEditing(false);
      setPending(new Map());
      void reload();
    } catch (e) {
      message.error(`保存失败: ${commandErrorText(e)}`);
    }
  };

  const copyLastWeek = async () => {
    try {
      const last = unwrapList<ScheduleRow>(
        await callCommand('get_schedule', { week_start: monday.subtract(7, 'day').format('YYYY-MM-DD') }),
      );
      for (const item of staff) {
        const entries = copiedEntries(last, item.id);
        if (entries.length > 0) await callCommand('save_schedule', { data: { technician_id: item.id, entries } });
      }
      message.success('已复制上周排班');
      void reload();
    } catch (e) {
      message.error(`复制失败: ${commandErrorText(e)}`);
    }
  };

  const columns = [
    { title: '员工', dataIndex: 'name', key: 'name', render: (v: string) => <strong>{v}</strong> },
    ...DAY_NAMES.map((title, i) => ({
      title,
      key: days[i],
      render: (_: unknown, item: StaffItem) => {
        const cell = dayCell(rows, pending, item.id, days[i]);
        const shift = cell.available ? SHIFT_COLORS['早班'] : SHIFT_COLORS['休息'];
        return (
          <div
            className="schedule-cell"
            data-cell={cellKey(item.id, days[i])}
            onClick={() => toggle(item.id, days[i])}
            style={{ ...shift, borderRadius: 6, padding: '4px 8px', textAlign: 'center', cursor: editing ? 'pointer' : 'default' }}
          >
            {cell.available ? cell.time : '休息'}
          </div>
        );
      },
    })),
  ];

  return (
    <div className="schedule-view">
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 12 }}>
        <div>
          <h4 style={{ margin: 0, color: colors.darkText }}>本周排班表</h4>
          <div style={{ color: colors.secondaryText }}>{weekRangeText(monday)}</div>
        </div>
        {canEdit && (
          <div style={{ display: 'flex', gap: 8 }}>
            <Button onClick={() => void copyLastWeek()}>复制上周排班</Button>
            <Button
              type="primary"
              style={{ background: colors.gradientPrimary, border: 'none' }}
              onClick={() => (editing ? void save() : setEditing(true))}
            >
              {editing ? '保存排班' : '编辑排班'}
            </Button>
          </div>
        )}
      </div>
      <Table
        rowKey="id"
        pagination={false}
        columns={columns}
        dataSource={staff}
        onRow={(_, index) => ({ style: { background: (index ?? 0) % 2 ? '#fffaf5' : '#fff' } })}
        locale={{ emptyText: '暂无排班数据' }}
      />
      <div style={{ display: 'flex', gap: 8, marginTop: 12 }}>
        {Object.entries(SHIFT_COLORS).map(([name, c]) => (
          <Tag key={name} style={{ color: c.color, background: c.background, border: 'none' }}>
            {name}
          </Tag>
        ))}
      </div>
    </div>
  );
}
