// The phone cashier's customer picker: search by name or phone, the walk-in choice, and the
// customers soonest birthday first, 30 to a page.
import { Input, Modal, Pagination, Tag } from 'antd';
import { displayPhone } from '@/lib/phone';
import { isBirthdaySoon, sortByUpcomingBirthday } from '@/lib/greeting';
import { useBeautyColors } from '@/shell/themeStore';
import { genderText, PICKER_PAGE, searchCustomers, type CustomerChoice, type PhoneCustomer } from './model';

export interface CustomerPickerProps {
  open: boolean;
  customers: readonly PhoneCustomer[];
  /** How many customers the store lists in all (the pager may ask for more than loaded). */
  total: number;
  choice: CustomerChoice;
  showPhone: boolean;
  search: string;
  page: number;
  onSearch(text: string): void;
  onPage(page: number): void;
  onChoose(choice: CustomerChoice): void;
  onClose(): void;
}

export function CustomerPicker(p: CustomerPickerProps) {
  const colors = useBeautyColors();
  const sorted = sortByUpcomingBirthday(searchCustomers(p.customers, p.search));
  const searching = p.search.trim() !== '';
  const shown = searching ? sorted.slice(0, PICKER_PAGE) : sorted.slice((p.page - 1) * PICKER_PAGE, p.page * PICKER_PAGE);
  const chosenId = p.choice.kind === 'customer' ? p.choice.customer.id : null;
  const entry = (active: boolean) => ({
    display: 'flex',
    alignItems: 'center',
    gap: 10,
    padding: '10px 12px',
    borderRadius: 10,
    marginBottom: 6,
    cursor: 'pointer',
    background: active ? colors.roseGoldLighter : colors.lightBg,
    border: `1px solid ${active ? colors.roseGold : 'transparent'}`,
  });
  return (
    <Modal open={p.open} onCancel={p.onClose} footer={null} width="90%" style={{ top: 20, maxWidth: 480 }} title={null} destroyOnClose={false}>
      <div className="customer-picker">
        <div style={{ fontSize: 17, fontWeight: 600 }}>选择客户</div>
        <div style={{ fontSize: 12, color: colors.secondaryText, marginBottom: 10 }}>搜索或选择散客</div>
        <Input allowClear placeholder="搜索姓名或手机号" value={p.search} onChange={(e) => p.onSearch(e.target.value)} style={{ marginBottom: 10 }} />
        <div className="picker-walk-in" style={entry(p.choice.kind === 'walk_in')} onClick={() => p.onChoose({ kind: 'walk_in' })}>
          <div>
            <div style={{ fontWeight: 600 }}>散客结账</div>
            <div style={{ fontSize: 12, color: colors.secondaryText }}>不登记客户信息直接结算</div>
          </div>
        </div>
        <div style={{ maxHeight: '50vh', overflowY: 'auto' }}>
          {shown.map((c) => (
            <div key={c.id} className="picker-customer" style={entry(c.id === chosenId)} onClick={() => p.onChoose({ kind: 'customer', customer: c })}>
              <div style={{ width: 34, height: 34, borderRadius: 17, background: colors.gradientPrimary, color: '#fff', display: 'flex', alignItems: 'center', justifyContent: 'center', flexShrink: 0 }}>
                {c.name.slice(0, 1)}
              </div>
              <div style={{ flex: 1, minWidth: 0 }}>
                <div style={{ fontWeight: 500 }}>
                  <span className="picker-name">{c.name}</span>
                  {genderText(c.gender) && <Tag style={{ marginLeft: 6 }}>{genderText(c.gender)}</Tag>}
                  {isBirthdaySoon(c.birthday) && <Tag color="red">生日</Tag>}
                </div>
                <div style={{ fontSize: 12, color: colors.secondaryText }}>{displayPhone(c.phone, p.showPhone)}</div>
              </div>
            </div>
          ))}
        </div>
        {!searching && p.total > PICKER_PAGE && (
          <Pagination className="picker-pager" simple size="small" showSizeChanger={false} current={p.page} pageSize={PICKER_PAGE} total={p.total} onChange={p.onPage} style={{ marginTop: 8, textAlign: 'center' }} />
        )}
      </div>
    </Modal>
  );
}
