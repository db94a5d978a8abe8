// The phone AI page's common pieces: card, action button, chip group, grown text area, the
// customer picker and card, the copy and error toasts every module uses.
import { useMemo, useState, type CSSProperties, type ReactNode } from 'react';
import { App as KitApp, Input, Spin, Tag } from 'antd';
import { LoadingOutlined } from '@ant-design/icons';
import { isBirthdaySoon } from '@/lib/greeting';
import { displayPhone } from '@/lib/phone';
import type { CustomerRecord } from '@/features/customer/records';
import { useAppStore } from '@/shell/appStore';
import { useBeautyColors } from '@/shell/themeStore';
import type { BeautyColors } from '@/shell/themes';
import { useCopy } from '@/features/ai/clipboard';
import { aiErrorText, useAiRun } from '@/features/ai/errors';
import { preWrap } from '@/features/ai/styles';
import { grownHeight, levelOf, matchesCustomer, phoneOf, totalOf } from './mobileAi';

export function phoneCardStyle(colors: BeautyColors): CSSProperties {
  return { background: colors.surface, border: `1px solid ${colors.cardBorder}`, borderRadius: 14, boxShadow: colors.shadowCard, padding: 14, marginBottom: 12, color: colors.darkText };
}

export function PhoneCard({ title, extra, children, className }: { title?: ReactNode; extra?: ReactNode; children: ReactNode; className?: string }) {
  const colors = useBeautyColors();
  return (
    <div className={className} style={phoneCardStyle(colors)}>
      {(title !== undefined || extra !== undefined) && (
        <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 8 }}>
          <div style={{ fontSize: 15, fontWeight: 700 }}>{title}</div>
          {extra}
        </div>
      )}
      {children}
    </div>
  );
}

/** The gradient button; `small` for the buttons in a card's heading. */
export function ActionButton({ icon, label, onClick, busy = false, disabled = false, block = false, small = false, className }: { icon: ReactNode; label: string; onClick: () => void; busy?: boolean; disabled?: boolean; block?: boolean; small?: boolean; className?: string }) {
  const colors = useBeautyColors();
  const off = disabled || busy;
  return (
    <button
      type="button"
      className={className}
      disabled={off}
      onClick={onClick}
      style={{
        padding: small ? '5px 12px' : '10px 20px',
        borderRadius: small ? 10 : 12,
        border: 'none',
        color: '#fff',
        fontSize: small ? 12 : 14,
        whiteSpace: 'nowrap',
        fontWeight: 600,
        background: `linear-gradient(135deg, ${colors.roseGold}, ${colors.roseGoldLight})`,
        boxShadow: `0 4px 12px ${colors.roseGold}30`,
        opacity: off ? 0.5 : 1,
        cursor: off ? 'not-allowed' : 'pointer',
        width: block ? '100%' : undefined,
        flex: block || small ? undefined : 1,
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        gap: 4,
      }}
    >
      {busy ? <Spin indicator={<LoadingOutlined style={{ color: '#fff', fontSize: 14 }} spin />} size="small" /> : icon}
      {label}
    </button>
  );
}

export function ChipGroup<T extends string>({ options, value, onChange, className }: { options: { label: string; value: T }[]; value: T | null; onChange: (v: T) => void; className?: string }) {
  const colors = useBeautyColors();
  return (
    <div className={className} style={{ display: 'flex', flexWrap: 'wrap', gap: 8, marginBottom: 10 }}>
      {options.map((o) => {
        const on = o.value === value;
        return (
          <span
            key={o.value}
            className={`phone-chip${on ? ' selected' : ''}`}
            onClick={() => onChange(o.value)}
            style={{
              fontSize: 12,
              padding: '6px 14px',
              borderRadius: 20,
              cursor: 'pointer',
              color: on ? '#fff' : colors.darkText,
              background: on ? `linear-gradient(135deg, ${colors.roseGold}, ${colors.roseGoldLight})` : colors.isDark ? 'rgba(255,255,255,0.06)' : 'rgba(0,0,0,0.03)',
              border: on ? '1px solid transparent' : `1px solid ${colors.cardBorder}`,
            }}
          >
            {o.label}
          </span>
        );
      })}
    </div>
  );
}

export const labelStyle: CSSProperties = { fontSize: 13, fontWeight: 600, margin: '4px 0 6px' };

/** An editable text area as tall as its text, without a scroll bar. */
export function GrownTextArea({ value, onChange, className }: { value: string; onChange: (v: string) => void; className?: string }) {
  return (
    <Input.TextArea
      className={className}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      style={{ fontSize: 13, borderRadius: 10, lineHeight: 1.7, height: grownHeight(value), overflow: 'hidden', resize: 'none' }}
    />
  );
}

/** A phone tool's failure toast: "{prefix}：{text}". */
export const phoneFailureText = (prefix: string, error: unknown): string => `${prefix}：${aiErrorText(error, '')}`;

/** The message API and copying with its toasts ("已复制", "复制失败"). */
export function usePhoneToasts() {
  const { message } = KitApp.useApp();
  const copy = useCopy('已复制');
  return { message, copy };
}

/** One call of a tool at a time; run(prefix, task) reports a failure as "{prefix}：{text}". */
export function usePhoneRun() {
  return useAiRun((error, prefix) => phoneFailureText(prefix, error));
}

/** Whether this account sees phone numbers whole. */
export function useSeesPhones(): boolean {
  useAppStore((s) => s.currentUser);
  return useAppStore((s) => s.hasPerm)('customer.view_sensitive');
}

/** Search box, the near birthdays as red chips and at most 30 matching customers. */
export function CustomerPicker({ customers, selectedId, onSelect, className = 'phone-customer-picker' }: { customers: CustomerRecord[]; selectedId: string | null; onSelect: (c: CustomerRecord) => void; className?: string }) {
  const colors = useBeautyColors();
  const sees = useSeesPhones();
  const [search, setSearch] = useState('');
  const soon = useMemo(() => customers.filter((c) => isBirthdaySoon(c.birthday)).slice(0, 8), [customers]);
  const shown = useMemo(() => customers.filter((c) => matchesCustomer(c, search)).slice(0, 30), [customers, search]);
  return (
    <div className={className} style={{ marginBottom: 12 }}>
      <Input className="phone-customer-search" allowClear placeholder="搜索客户姓名或手机号" value={search} onChange={(e) => setSearch(e.target.value)} style={{ borderRadius: 10, marginBottom: 8 }} />
      {soon.length > 0 && (
        <div className="phone-birthdays" style={{ marginBottom: 8 }}>
          <div style={labelStyle}>近期生日</div>
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 6 }}>
            {soon.map((c) => {
              const on = c.id === selectedId;
              return (
                <span
                  key={c.id}
                  className="phone-birthday-chip"
                  onClick={() => onSelect(c)}
                  style={{ fontSize: 12, padding: '4px 12px', borderRadius: 16, cursor: 'pointer', color: on ? '#fff' : '#ff4d4f', background: on ? '#ff4d4f' : 'rgba(255,77,79,0.08)', border: '1px solid rgba(255,77,79,0.3)' }}
                >
                  {c.name}
                </span>
              );
            })}
          </div>
        </div>
      )}
      <div style={labelStyle}>客户列表</div>
      <div className="phone-customer-list" style={{ maxHeight: 260, overflowY: 'auto', borderRadius: 10, border: `1px solid ${colors.cardBorder}` }}>
        {shown.length === 0 && <div style={{ padding: 16, textAlign: 'center', color: colors.secondaryText, fontSize: 13 }}>暂无匹配客户</div>}
        {shown.map((c) => (
          <div
            key={c.id}
            className={`phone-customer-row${c.id === selectedId ? ' selected' : ''}`}
            data-id={c.id}
            onClick={() => onSelect(c)}
            style={{ padding: '8px 12px', cursor: 'pointer', borderBottom: `1px solid ${colors.cardBorder}`, background: c.id === selectedId ? `${colors.roseGold}1f` : undefined, display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}
          >
            <div>
              <div style={{ fontSize: 13, fontWeight: 700 }}>{c.name}</div>
              <div style={{ fontSize: 12, color: colors.secondaryText }}>
                {displayPhone(phoneOf(c), sees)} · {levelOf(c)}
              </div>
            </div>
            {isBirthdaySoon(c.birthday) && <Tag color="red">生日</Tag>}
          </div>
        ))}
      </div>
    </div>
  );
}

/** The selected customer: avatar, name, phone and level, spending and visits. */
export function CustomerCard({ customer }: { customer: CustomerRecord }) {
  const colors = useBeautyColors();
  const sees = useSeesPhones();
  const name = customer.name ?? '';
  return (
    <div className="phone-customer-card" style={{ ...phoneCardStyle(colors), display: 'flex', gap: 12, alignItems: 'center' }}>
      <div style={{ width: 44, height: 44, borderRadius: '50%', background: colors.gradientPrimary, color: '#fff', display: 'flex', alignItems: 'center', justifyContent: 'center', fontSize: 18, fontWeight: 700 }}>{[...name][0] ?? '?'}</div>
      <div style={{ flex: 1 }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
          <span className="phone-customer-name" style={{ fontSize: 15, fontWeight: 700 }}>
            {name}
          </span>
          {isBirthdaySoon(customer.birthday) && <span style={{ fontSize: 11, color: '#fff', background: '#ff4d4f', borderRadius: 8, padding: '0 6px' }}>生日</span>}
        </div>
        <div style={{ fontSize: 12, color: colors.secondaryText }}>
          {displayPhone(phoneOf(customer), sees)} · {levelOf(customer, '普通')}
        </div>
        <div style={{ fontSize: 12, color: colors.secondaryText }}>
          消费 ¥{totalOf(customer)} · 到店 {customer.visit_count ?? 0}次
        </div>
      </div>
    </div>
  );
}

/** Untrusted text, line breaks kept. */
export function PlainText({ text, className, style }: { text: string; className?: string; style?: CSSProperties }) {
  return (
    <div className={className} style={{ ...preWrap, fontSize: 13, lineHeight: 1.7, ...style }}>
      {text}
    </div>
  );
}
