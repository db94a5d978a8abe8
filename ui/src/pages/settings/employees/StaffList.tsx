import { Badge, Button, Card, Col, Empty, Input, Row, Select, Tag } from 'antd';
import { DeleteOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { ROLE_LABELS, STATUS_LABELS, groupedYuan, type RoleLabel, type StaffItem, type StatusLabel } from '@/features/employee/staff';
import type { EmployeesState } from './useEmployees';

const AVATAR_GRADIENTS = [
  'linear-gradient(135deg,#f6a5c0,#e07a9b)',
  'linear-gradient(135deg,#b8a1e3,#8a6fd1)',
  'linear-gradient(135deg,#f7c59f,#e8956b)',
  'linear-gradient(135deg,#9fd3c7,#5fb3a1)',
  'linear-gradient(135deg,#a1c4fd,#6f8fe3)',
  'linear-gradient(135deg,#f9d976,#f39f86)',
  'linear-gradient(135deg,#d4a5a5,#b07878)',
  'linear-gradient(135deg,#c3cfe2,#8e9eb8)',
];

const STATUS_BADGE: Record<StatusLabel, string> = { 在职: '#52c41a', 休假: '#faad14', 离职: '#ff4d4f' };

/** The view 员工列表: search, post and status filters, and a card per employee that opens the dialog. */
export function StaffList({ staff, canDelete, showSalary, onOpen }: { staff: EmployeesState; canDelete: boolean; showSalary: boolean; onOpen: (item: StaffItem) => void }) {
  const colors = useBeautyColors();
  const { searchText, setSearchText, setSearch, roleFilter, setRoleFilter, statusFilter, setStatusFilter, shown, depart } = staff;
  const roleTagColor: Record<RoleLabel, string> = { 管理员: 'purple', 店长: 'geekblue', 技师: colors.roseGold, 前台: colors.champagne, 学徒: 'cyan' };
  return (
    <>
      <div style={{ display: 'flex', gap: 12, marginBottom: 16 }}>
        <Input.Search
          className="staff-search"
          placeholder="搜索员工姓名 / 手机号"
          allowClear
          value={searchText}
          onChange={(e) => {
            setSearchText(e.target.value);
            if (!e.target.value) setSearch('');
          }}
          onSearch={(v) => setSearch(v)}
          style={{ maxWidth: 320 }}
        />
        <Select
          className="staff-role-filter"
          placeholder="岗位筛选"
          allowClear
          style={{ width: 140 }}
          value={roleFilter ?? undefined}
          onChange={(v) => setRoleFilter(v ?? null)}
          options={ROLE_LABELS.map((r) => ({ value: r, label: r }))}
        />
        <Select
          className="staff-status-filter"
          placeholder="状态筛选"
          allowClear
          style={{ width: 140 }}
          value={statusFilter ?? undefined}
          onChange={(v) => setStatusFilter(v ?? null)}
          options={STATUS_LABELS.map((r) => ({ value: r, label: r }))}
        />
      </div>
      {shown.length === 0 ? (
        <Empty description="暂无匹配的员工记录" />
      ) : (
        <Row gutter={[16, 16]}>
          {shown.map((item, index) => (
            <Col xs={24} md={12} xl={8} key={item.id}>
              <Card
                className="staff-card"
                data-employee={item.id}
                hoverable
                onClick={() => onOpen(item)}
                style={{ background: colors.surface, boxShadow: colors.shadowCard, position: 'relative' }}
              >
                <div style={{ position: 'absolute', top: 12, right: 12, display: 'flex', gap: 8, alignItems: 'center' }}>
                  {canDelete && (
                    <Button
                      className="staff-depart"
                      size="small"
                      danger
                      type="text"
                      icon={<DeleteOutlined />}
                      onClick={(e) => {
                        e.stopPropagation();
                        depart(item);
                      }}
                    />
                  )}
                  <Badge className="staff-status" color={STATUS_BADGE[item.status]} text={item.status} />
                </div>
                <div style={{ display: 'flex', gap: 12 }}>
                  <div
                    style={{
                      width: 48,
                      height: 48,
                      borderRadius: 12,
                      background: AVATAR_GRADIENTS[index % AVATAR_GRADIENTS.length],
                      color: '#fff',
                      display: 'flex',
                      alignItems: 'center',
                      justifyContent: 'center',
                      fontSize: 20,
                    }}
                  >
                    {item.avatar ? (
                      <img className="staff-photo" src={item.avatar} alt={item.name} style={{ width: 48, height: 48, borderRadius: 12, objectFit: 'cover' }} />
                    ) : (
                      item.name.charAt(0)
                    )}
                  </div>
                  <div>
                    <div>
                      <strong className="staff-name" style={{ color: colors.darkText }}>
                        {item.name}
                      </strong>{' '}
                      <Tag color={roleTagColor[item.role]}>{item.role}</Tag>
                    </div>
                    <div style={{ color: colors.secondaryText }}>{item.phone}</div>
                    <div style={{ color: colors.secondaryText }}>入职: {item.hireDate}</div>
                  </div>
                </div>
                <div style={{ margin: '8px 0' }}>
                  {item.specialties.map((s) => (
                    <Tag key={s} style={{ background: colors.softPink }}>
                      {s}
                    </Tag>
                  ))}
                </div>
                <div className="staff-card-footer" style={{ display: 'flex', justifyContent: 'space-between', color: colors.secondaryText }}>
                  {item.role === '技师' ? (
                    <>
                      <span>
                        本月营收 <b style={{ color: colors.champagne }}>{groupedYuan(item.monthRevenue)}</b>
                      </span>
                      <span>
                        本月服务 <b>{item.monthOrders}单</b>
                      </span>
                      {showSalary && (
                        <span>
                          本月提成 <b style={{ color: colors.champagne }}>{groupedYuan(item.monthCommission)}</b>
                        </span>
                      )}
                    </>
                  ) : (
                    <>
                      {showSalary && (
                        <span>
                          基本工资 <b style={{ color: colors.champagne }}>{groupedYuan(item.baseSalary)}</b>
                        </span>
                      )}
                      <span>
                        岗位 <b>{item.role}</b>
                      </span>
                    </>
                  )}
                </div>
              </Card>
            </Col>
          ))}
        </Row>
      )}
    </>
  );
}
