import { Button, Card, Col, Row } from 'antd';
import { PlusOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { VIEWS, groupedYuan } from '@/features/employee/staff';
import { AttendanceView } from './AttendanceView';
import { CommissionView } from './CommissionView';
import { EmployeeDialog } from './EmployeeDialog';
import { PayrollView } from './PayrollView';
import { ScheduleView } from './ScheduleView';
import { StaffList } from './StaffList';
import { useEmployees, useStaffKeys } from './useEmployees';

/** The settings tab 员工管理: the staff figures, the five views and the employee dialog. */
export function EmployeesTab() {
  const colors = useBeautyColors();
  const { canCreate, canEdit, canDelete, showSalary, manageAccounts } = useStaffKeys();
  const staff = useEmployees();
  const { figures, view, setView, items, dialog } = staff;

  const figureCards: [string, string][] = [
    ['员工总数', String(figures.total)],
    ['今日在岗', String(figures.onDuty)],
    ['请假人数', String(figures.onLeave)],
  ];
  if (showSalary) figureCards.push(['本月工资支出', groupedYuan(figures.salaries)]);
  const views = VIEWS.filter((v) => v !== '工资报表' || showSalary);

  return (
    <div className="employees-tab" style={{ padding: 24 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 20 }}>
        <div>
          <h3 style={{ margin: 0, color: colors.darkText }}>员工管理</h3>
          <div style={{ color: colors.secondaryText }}>管理员工档案、排班考勤、提成方案与工资报表</div>
        </div>
        {canCreate && (
          <Button
            type="primary"
            size="large"
            icon={<PlusOutlined />}
            style={{ background: colors.gradientPrimary, border: 'none' }}
            onClick={() => dialog.openDialog(null)}
          >
            添加员工
          </Button>
        )}
      </div>

      <Row gutter={16} style={{ marginBottom: 20 }}>
        {figureCards.map(([label, value]) => (
          <Col span={24 / figureCards.length} key={label}>
            <Card className="staff-figure" data-figure={label} style={{ background: colors.surface, boxShadow: colors.shadowCard }}>
              <div style={{ color: colors.secondaryText }}>{label}</div>
              <div className="staff-figure-value" style={{ fontSize: 24, fontWeight: 600, color: colors.darkText }}>
                {value}
              </div>
            </Card>
          </Col>
        ))}
      </Row>

      <div className="staff-view-bar" style={{ display: 'flex', gap: 8, marginBottom: 20 }}>
        {views.map((v) => (
          <Button
            key={v}
            style={{
              flex: 1,
              ...(v === view ? { background: colors.gradientPrimary, color: '#fff', border: 'none' } : {}),
            }}
            onClick={() => setView(v)}
          >
            {v}
          </Button>
        ))}
      </div>

      {view === '员工列表' && <StaffList staff={staff} canDelete={canDelete} showSalary={showSalary} onOpen={dialog.openDialog} />}
      {view === '排班管理' && <ScheduleView items={items} />}
      {view === '考勤记录' && <AttendanceView />}
      {view === '提成方案' && <CommissionView />}
      {view === '工资报表' && showSalary && <PayrollView items={items} />}

      <EmployeeDialog
        open={dialog.open}
        editing={dialog.editing}
        editingAccount={dialog.editingAccount}
        form={dialog.form}
        photo={dialog.photo}
        onPhoto={dialog.setPhoto}
        onRolePicked={() => dialog.setRolePicked(true)}
        roles={staff.roles}
        canEdit={canEdit}
        manageAccounts={manageAccounts}
        showSalary={showSalary}
        busy={dialog.busy}
        onOk={() => void dialog.save()}
        onCancel={dialog.closeDialog}
      />
    </div>
  );
}
