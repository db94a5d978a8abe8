// The first five services' shares of the range's service lines as a ring; its centre names the
// range's whole takings, services and goods, the headline card's figure, in ten thousands.
import { Chart, type ChartOption } from '@/lib/charts';
import { tenThousandsText, type Slice } from '@/features/analytics/figures';
import { useBeautyColors } from '@/shell/themeStore';
import type { BeautyColors } from '@/shell/themes';

function ringOption(slices: Slice[], c: BeautyColors): ChartOption {
  const used = slices.reduce((s, x) => s + x.percentage, 0);
  const ring = { type: 'pie' as const, radius: [59, 81], center: ['50%', '50%'], silent: true, label: { show: false }, labelLine: { show: false }, animation: false };
  return {
    series: [
      { ...ring, data: [{ value: 1, name: 'bg', itemStyle: { color: c.softPink } }] },
      {
        ...ring,
        startAngle: 90,
        clockwise: true,
        data: [
          ...slices.map((s) => ({ value: s.percentage, name: s.name, itemStyle: { color: s.color } })),
          // The ranked services beyond the first five, and the rounding, stay an empty arc.
          ...(used < 100 ? [{ value: 100 - used, name: '', itemStyle: { color: 'transparent' } }] : []),
        ],
      },
    ],
  };
}

export function ServiceShare({ slices, total }: { slices: Slice[]; total: number }) {
  const c = useBeautyColors();
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 24 }}>
      <div style={{ position: 'relative', width: 180, height: 180, flex: 'none' }}>
        <Chart option={ringOption(slices, c)} style={{ width: 180, height: 180 }} className="service-ring" />
        <div className="ring-centre" style={{ position: 'absolute', inset: 0, display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', pointerEvents: 'none' }}>
          <span style={{ fontSize: 12, color: c.secondaryText }}>总收入</span>
          <span style={{ fontSize: 18, fontWeight: 700, color: c.darkText }}>¥{tenThousandsText(total)}万</span>
        </div>
      </div>
      <div style={{ flex: 1 }}>
        {slices.map((s) => (
          <div className="slice-row" key={s.name} style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 10 }}>
            <span style={{ width: 10, height: 10, borderRadius: 2, background: s.color }} />
            <span style={{ flex: 1, color: c.darkText }}>{s.name}</span>
            <span style={{ color: c.secondaryText }}>{s.percentage}%</span>
          </div>
        ))}
      </div>
    </div>
  );
}
