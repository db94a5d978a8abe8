// The chosen customer above the items; a tap opens the picker.
import { displayPhone } from '@/lib/phone';
import { pressable } from '@/lib/pressable';
import { useBeautyColors } from '@/shell/themeStore';
import { cardStyle } from './cardStyle';
import { genderText, type CustomerChoice } from './model';

export function CustomerCard({ choice, showPhone, onOpen }: { choice: CustomerChoice; showPhone: boolean; onOpen(): void }) {
  const colors = useBeautyColors();
  return (
    <div className="billing-customer-card" style={{ ...cardStyle(colors), display: 'flex', alignItems: 'center', cursor: 'pointer' }} {...pressable(onOpen)}>
      <div style={{ flex: 1 }}>
        {choice.kind === 'walk_in' && <span style={{ fontWeight: 600 }}>散客结账</span>}
        {choice.kind === 'none' && <span style={{ color: colors.secondaryText }}>选择客户（可选）</span>}
        {choice.kind === 'customer' && (
          <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
            <div style={{ width: 36, height: 36, borderRadius: 18, background: colors.gradientPrimary, color: '#fff', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
              {choice.customer.name.slice(0, 1)}
            </div>
            <div>
              <div style={{ fontWeight: 600 }}>
                {choice.customer.name} <span style={{ fontSize: 12, color: colors.secondaryText }}>{genderText(choice.customer.gender)}</span>
              </div>
              <div style={{ fontSize: 12, color: colors.secondaryText }}>{displayPhone(choice.customer.phone, showPhone)}</div>
            </div>
          </div>
        )}
      </div>
      <span style={{ color: colors.roseGold }}>更换 ›</span>
    </div>
  );
}
