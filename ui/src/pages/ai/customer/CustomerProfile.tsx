// The head of the insights page for the chosen customer: profile, 录入 and 分析, and the figures.
import { Button } from 'antd';
import { CrownOutlined, FileTextOutlined } from '@ant-design/icons';
import { displayPhone } from '@/lib/phone';
import { useAppStore } from '@/shell/appStore';
import { useBeautyColors } from '@/shell/themeStore';
import { cardStyle, preWrap } from '@/features/ai/styles';
import { memberLevelOf, type CustomerRecord } from '@/features/customer/records';
import { yuan } from './chips';
import type { Insights } from './useInsights';

/** The chosen customer in full: who they are, the two actions and the figures. */
export function CustomerProfile({ ins, selected }: { ins: Insights; selected: CustomerRecord }) {
  const colors = useBeautyColors();
  const seeSensitive = useAppStore((s) => s.hasPerm('customer.view_sensitive'));
  const { setDialog, analyzing, analyze } = ins;
  const panel = { ...cardStyle(colors), marginBottom: 12 };
  const visits = selected.visit_count ?? 0;
  return (
    <>
      <div className="ai-customer-header" style={{ ...panel, display: 'flex', gap: 12, alignItems: 'center' }}>
        <div style={{ width: 52, height: 52, borderRadius: 14, background: colors.gradientPrimary, color: '#fff', fontSize: 24, fontWeight: 700, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>{(selected.name ?? '').charAt(0) || '?'}</div>
        <div style={{ flex: 1 }}>
          <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
            <span style={{ fontSize: 20, fontWeight: 700 }}>{selected.name}</span>
            {selected.gender && <span style={{ color: selected.gender === 'female' ? '#FF6B8A' : '#1890FF' }}>{selected.gender === 'female' ? '♀' : '♂'}</span>}
            <span style={{ color: colors.roseGold }}>
              <CrownOutlined /> {memberLevelOf(selected)}
            </span>
          </div>
          <div className="ai-customer-phone" style={{ color: colors.secondaryText }}>
            {displayPhone(selected.phone, seeSensitive)}
            {selected.birthday ? `  生日: ${selected.birthday}` : ''}
          </div>
          {selected.notes && (
            <div style={{ color: colors.secondaryText, ...preWrap }}>
              <FileTextOutlined /> {selected.notes}
            </div>
          )}
        </div>
        <Button className="ai-customer-record" style={{ background: '#52C41A', color: '#fff', border: 'none' }} onClick={() => setDialog(true)}>
          录入
        </Button>
        <Button className="ai-customer-analyze" type="primary" disabled={analyzing} onClick={analyze}>
          {analyzing ? '分析中' : '分析'}
        </Button>
      </div>
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(5, 1fr)', gap: 10, marginBottom: 12 }}>
        {[
          ['累计消费', yuan(selected.total_spending)],
          ['到店次数', visits === 0 ? '-' : String(visits)],
          ['平均客单价', visits === 0 ? '¥-' : yuan((selected.total_spending ?? 0) / visits)],
          ['上次到店', selected.last_visit || '-'],
          ['账户余额', seeSensitive ? yuan(selected.balance) : '-'],
        ].map(([label, value]) => (
          <div key={label} className="ai-customer-figure" style={cardStyle(colors)}>
            <div style={{ color: colors.secondaryText }}>{label}</div>
            <div style={{ fontSize: label === '上次到店' ? 15 : 22, fontWeight: 700 }}>{value}</div>
          </div>
        ))}
      </div>
    </>
  );
}
