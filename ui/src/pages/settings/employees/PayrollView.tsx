import { useState } from 'react';
import { Button, Card, Col, DatePicker, Row, Table } from 'antd';
import dayjs from 'dayjs';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { useCommand, useSave } from '@/shell/useCommand';
import { groupedYuan, monthHeading, payrollRows, payrollTotals, type StaffItem } from '@/features/employee/staff';

/** The view 工资报表: the month's payrolls, or this month's estimate before any is generated. */
export function PayrollView({ items }: { items: readonly StaffItem[] }) {
  const colors = useBeautyColors();
  const currentMonth = dayjs().format('YYYY-MM');
  const [month, setMonth] = useState(currentMonth);
  // A month whose payrolls cannot be read shows none.
  const loaded = useCommand(
    () => callCommand('get_payrolls', { month }).then((answer) => unwrapList<Record<string, unknown>>(answer), () => []),
    [month],
  );
  const payrolls = loaded.data ?? [];
  const generating = useSave(async () => loaded.set(unwrapList<Record<string, unknown>>(await callCommand('generate_payroll', { month }))), {
    success: '工资单已生成',
    failure: '生成失败',
  });

  const rows = payrollRows(payrolls, items, month, currentMonth);
  const totals = payrollTotals(rows);
  const money = (v: number) => groupedYuan(v);
  const columns = [
    { title: '姓名', dataIndex: 'employee_name', key: 'name' },
    { title: '基本工资', dataIndex: 'base_salary', key: 'base', render: money },
    { title: '提成收入', dataIndex: 'commission_amount', key: 'commission', render: money },
    { title: '绩效奖金', dataIndex: 'bonus', key: 'bonus', render: money },
    { title: '扣款', dataIndex: 'deduction', key: 'deduction', render: (v: number) => `-${money(v)}` },
    { title: '实发工资', dataIndex: 'total_amount', key: 'total', render: (v: number) => <strong style={{ color: colors.champagne }}>{money(v)}</strong> },
  ];

  return (
    <div className="payroll-view">
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 12 }}>
        <div>
          <h4 style={{ margin: 0, color: colors.darkText }}>工资报表</h4>
          <div className="payroll-month" style={{ color: colors.secondaryText }}>
            {monthHeading(month)}
          </div>
        </div>
        <div style={{ display: 'flex', gap: 8 }}>
          <DatePicker
            picker="month"
            allowClear={false}
            value={dayjs(`${month}-01`)}
            onChange={(d) => d && setMonth(d.format('YYYY-MM'))}
          />
          <Button type="primary" style={{ background: colors.gradientPrimary, border: 'none' }} onClick={() => void generating.run()}>
            生成工资单
          </Button>
        </div>
      </div>
      <Row gutter={12} style={{ marginBottom: 12 }}>
        {(
          [
            ['基本工资合计', totals.base],
            ['提成合计', totals.commission],
            ['奖金合计', totals.bonus],
            ['实发总计', totals.total],
          ] as const
        ).map(([label, value]) => (
          <Col span={6} key={label}>
            <Card size="small" className="payroll-total" data-figure={label}>
              <div style={{ color: colors.secondaryText }}>{label}</div>
              <div className="payroll-total-value" style={{ fontSize: 20, fontWeight: 600, color: colors.champagne }}>
                {money(value)}
              </div>
            </Card>
          </Col>
        ))}
      </Row>
      <Table rowKey="key" loading={loaded.loading} pagination={false} columns={columns} dataSource={rows} />
    </div>
  );
}
