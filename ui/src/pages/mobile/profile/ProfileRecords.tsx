// The profile's two sub-views: the own commissions with their lines, and the service lines.
import { Button, Empty, Spin } from 'antd';
import { LeftOutlined } from '@ant-design/icons';
import type { CSSProperties } from 'react';
import { useBeautyColors } from '@/shell/themeStore';
import type { EmployeeCommissions } from '@/shell/records.gen';
import { commissionLineText, lineTime } from './profile';

interface Props {
  view: 'commission' | 'services';
  commissions: EmployeeCommissions | null;
  loading: boolean;
  card: CSSProperties;
  onBack(): void;
}

export function ProfileRecords({ view, commissions, loading: commissionsLoading, card, onBack }: Props) {
  const colors = useBeautyColors();
  const lines = commissions?.records ?? [];
  const title = view === 'commission' ? '我的提成' : '服务记录';
  return (
    <div className="profile-page" style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
        <Button aria-label="返回我的" icon={<LeftOutlined />} style={{ ...card, width: 38, height: 38, borderRadius: 12 }} onClick={onBack} />
        <span style={{ fontSize: 18, fontWeight: 800, color: colors.darkText }}>{title}</span>
      </div>
      <div className={`profile-${view}`} style={{ ...card, padding: 16 }}>
        {commissionsLoading ? (
          <div style={{ textAlign: 'center' }}>
            <Spin size="small" />
          </div>
        ) : view === 'commission' && commissions ? (
          <>
            <div style={{ display: 'flex', justifyContent: 'space-around', textAlign: 'center', marginBottom: 12 }}>
              {(
                [
                  ['今日', commissions.today_commission, colors.roseGold],
                  ['本月', commissions.month_commission, colors.warningOrange],
                  ['累计', commissions.total_commission, colors.darkText],
                ] as const
              ).map(([label, value, color]) => (
                <div key={label} className="profile-figure" data-figure={label}>
                  <div style={{ fontSize: 20, fontWeight: 800, color }}>¥{value}</div>
                  <div style={{ color: colors.secondaryText }}>{label}</div>
                </div>
              ))}
            </div>
            {lines.length === 0 ? (
              <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无提成记录" />
            ) : (
              lines.map((l) => (
                <div key={l.id} className="profile-line" style={{ display: 'flex', justifyContent: 'space-between', padding: '8px 0', borderTop: `1px solid ${colors.borderColor}` }}>
                  <div>
                    <div style={{ fontSize: 13, fontWeight: 600 }}>{l.item_name}</div>
                    <div style={{ fontSize: 11, color: colors.secondaryText }}>{commissionLineText(l)}</div>
                  </div>
                  <b style={{ fontSize: 14, color: colors.roseGold }}>+¥{l.commission_amount.toFixed(1)}</b>
                </div>
              ))
            )}
          </>
        ) : view === 'services' && lines.length > 0 ? (
          lines.map((l) => (
            <div key={l.id} className="profile-line" style={{ padding: '8px 0', borderTop: `1px solid ${colors.borderColor}` }}>
              <div style={{ display: 'flex', justifyContent: 'space-between' }}>
                <span style={{ fontSize: 13, fontWeight: 600 }}>{l.item_name}</span>
                <span style={{ fontSize: 12, color: colors.secondaryText }}>{lineTime(l.created_at)}</span>
              </div>
              <div style={{ fontSize: 11, color: colors.secondaryText }}>
                {`${l.order_no} · 成交 ¥${l.subtotal.toFixed(1)} · 状态 ${l.order_status || 'completed'}`}
              </div>
            </div>
          ))
        ) : (
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={view === 'commission' ? '暂无提成记录' : '暂无服务记录'} />
        )}
      </div>
    </div>
  );
}
