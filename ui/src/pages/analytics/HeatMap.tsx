// The range's appointments by weekday and time slot, each cell tinted by its count.
import { Tooltip } from 'antd';
import { HEAT_LEGEND, heatStep, SLOTS, WEEKDAYS } from '@/features/analytics/figures';
import { useBeautyColors } from '@/shell/themeStore';

export function HeatMap({ grid }: { grid: number[][] }) {
  const c = useBeautyColors();
  const cell = { padding: 4, textAlign: 'center' as const, fontSize: 12 };
  return (
    <div>
      <table className="heat-map" style={{ width: '100%', borderCollapse: 'separate', borderSpacing: 4 }}>
        <thead>
          <tr>
            <td style={cell} />
            {SLOTS.map((s) => (
              <th key={s} scope="col" style={{ ...cell, color: c.secondaryText, fontWeight: 400 }}>
                {s}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {WEEKDAYS.map((day, d) => (
            <tr key={day}>
              {/* The weekday heads its row, so each count is read with its day and its slot. */}
              <th scope="row" style={{ ...cell, color: c.secondaryText, fontWeight: 400 }}>
                {day}
              </th>
              {SLOTS.map((slot, s) => {
                const n = grid[d]?.[s] ?? 0;
                const step = heatStep(n);
                return (
                  <Tooltip key={slot} title={`${day} ${slot}: ${n} 单`}>
                    <td className="heat-cell" data-day={day} data-slot={slot} style={{ ...cell, position: 'relative', borderRadius: 6, color: step.whiteText ? '#fff' : c.darkText }}>
                      <span style={{ position: 'absolute', inset: 0, borderRadius: 6, background: c[step.color], opacity: step.opacity }} />
                      <span style={{ position: 'relative' }}>{n}</span>
                    </td>
                  </Tooltip>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'flex-end', gap: 4, marginTop: 8, fontSize: 12, color: c.secondaryText }}>
        少
        {HEAT_LEGEND.map((k) => (
          <span key={k} style={{ width: 14, height: 14, borderRadius: 3, background: c[k] }} />
        ))}
        多
      </div>
    </div>
  );
}
