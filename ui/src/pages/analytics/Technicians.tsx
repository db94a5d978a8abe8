// The range's technicians by takings: the first three with a trophy, the rest with their initial.
import { TrophyOutlined } from '@ant-design/icons';
import type { TechnicianRow } from '@/features/analytics/figures';
import { moneyText } from '@/lib/format';
import { useBeautyColors } from '@/shell/themeStore';

export function Technicians({ rows }: { rows: TechnicianRow[] }) {
  const c = useBeautyColors();
  // An initial is white text: it stands on the theme colour, the trophies on the gradients.
  const badge = (i: number) => (i === 0 ? c.gradientPrimary : i === 1 ? c.gradientGold : i === 2 ? c.gradientPink : c.roseGold);
  return (
    <div style={{ maxHeight: 260, overflowY: 'auto' }}>
      {rows.map((t, i) => (
        <div className="technician-row" key={`${t.name}-${i}`} style={{ display: 'flex', alignItems: 'center', gap: 12, marginBottom: 14 }}>
          <span style={{ width: 36, height: 36, borderRadius: '50%', background: badge(i), color: '#fff', display: 'flex', alignItems: 'center', justifyContent: 'center', flex: 'none' }}>
            {i < 3 ? <TrophyOutlined /> : t.letter}
          </span>
          <div style={{ width: 90 }}>
            <div className="technician-name" style={{ color: c.darkText, fontWeight: 500 }}>{t.name}</div>
            <div style={{ fontSize: 12, color: c.secondaryText }}>{t.orders} 单</div>
          </div>
          <div style={{ flex: 1, height: 6, borderRadius: 3, background: c.softPink }}>
            <div style={{ width: `${t.share}%`, height: 6, borderRadius: 3, background: c.gradientPrimary }} />
          </div>
          <span className="technician-revenue" style={{ width: 90, textAlign: 'right', color: c.roseGold, fontWeight: 600 }}>{moneyText(t.revenue)}</span>
        </div>
      ))}
    </div>
  );
}
