// The chosen customer in short, above the AI result about them.
import { memberLevelLabel } from '@/lib/labels';
import { displayPhone } from '@/lib/phone';
import { useAppStore } from '@/shell/appStore';
import type { Customer } from '@/shell/records.gen';
import { useBeautyColors } from '@/shell/themeStore';
import { cardStyle } from './styles';

/** The fields the card shows; a customer record of the customer feature is one. */
export type CardCustomer = { [K in 'name' | 'phone' | 'member_level' | 'last_visit' | 'total_spending']?: Customer[K] | null };

/** The chosen customer in short: avatar, name, level, phone (masked unless the account may see it), last visit, total. */
export function CustomerCard({ customer }: { customer?: CardCustomer | null }) {
  const colors = useBeautyColors();
  const seeSensitive = useAppStore((s) => s.hasPerm('customer.view_sensitive'));
  if (!customer) return null;
  const last = customer.last_visit || '-';
  const total = customer.total_spending ?? 0;
  const phone = displayPhone(customer.phone, seeSensitive);
  return (
    <div className="ai-customer-card" style={{ ...cardStyle(colors), marginTop: 10, padding: 14, display: 'flex', gap: 14, alignItems: 'center' }}>
      <div style={{ width: 44, height: 44, borderRadius: 12, background: colors.gradientPrimary, color: '#fff', fontSize: 22, fontWeight: 700, display: 'flex', alignItems: 'center', justifyContent: 'center', flexShrink: 0 }}>
        {(customer.name ?? '').charAt(0) || '?'}
      </div>
      <div style={{ minWidth: 0 }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
          <span className="ai-customer-card-name" style={{ fontSize: 19, fontWeight: 600, color: colors.darkText }}>
            {customer.name}
          </span>
          <span style={{ fontSize: 15, padding: '2px 8px', borderRadius: 8, color: colors.roseGold, background: colors.isDark ? 'rgba(183,110,121,0.2)' : 'rgba(183,110,121,0.1)' }}>{memberLevelLabel(customer.member_level)}</span>
        </div>
        <div className="ai-customer-card-line" style={{ fontSize: 16, color: colors.secondaryText }}>
          {`${phone} · 上次到店 ${last} · 累计 ¥${typeof total === 'number' ? total.toFixed(0) : total}`}
        </div>
      </div>
    </div>
  );
}
