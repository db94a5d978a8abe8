// The last seven days' takings: the strip of the week's total, the daily mean and the best day
// over a column chart of fixed height, the highlighted day marked.
import { Chart, chartColor, pixelColumnAxes, type ChartOption } from '@/lib/charts';
import { moneyText } from '@/lib/format';
import type { RevenuePoint } from '@/shell/commands/analytics';
import { useBeautyColors } from '@/shell/themeStore';
import { readableOn, type BeautyColors } from '@/shell/themes';
import { useNav } from '@/shell/useNav';
import { TREND_CHART_HEIGHT, trendBars, trendStrip, type TrendBar } from './figures';
import { PanelTitle } from './PanelTitle';

function trendOption(bars: TrendBar[], c: BeautyColors): ChartOption {
  const plain = chartColor(`linear-gradient(180deg, ${c.roseGoldLighter}, ${c.softPink})`);
  const primary = chartColor(c.gradientPrimary);
  return {
    animation: false,
    grid: { top: 30, bottom: 24, left: 4, right: 4, height: TREND_CHART_HEIGHT },
    tooltip: { trigger: 'item', formatter: (p: unknown) => moneyText(bars[(p as { dataIndex: number }).dataIndex]?.value) },
    ...pixelColumnAxes(bars.map((b) => b.label), TREND_CHART_HEIGHT, c.secondaryText),
    series: [
      {
        type: 'bar',
        barMaxWidth: 48,
        data: bars.map((b) => ({
          value: b.height,
          itemStyle: { color: b.highlighted ? primary : plain, borderRadius: [8, 8, 0, 0] },
          label: {
            show: b.caption,
            position: 'top',
            distance: b.highlighted ? 12 : 5,
            color: b.highlighted ? c.roseGold : c.secondaryText,
            fontWeight: b.highlighted ? 600 : 400,
            fontSize: 12,
            formatter: () => moneyText(b.value),
          },
        })),
      },
      {
        // The marker on top of the highlighted bar.
        type: 'line',
        silent: true,
        symbol: 'circle',
        symbolSize: 8,
        lineStyle: { opacity: 0 },
        itemStyle: { color: c.roseGold, borderColor: '#fff', borderWidth: 2 },
        tooltip: { show: false },
        data: bars.map((b) => (b.highlighted ? b.height : null)),
      },
    ],
  };
}

export function TrendPanel({ trend }: { trend: RevenuePoint[] }) {
  const c = useBeautyColors();
  const nav = useNav();
  const strip = trendStrip(trend);
  const figures = [
    { key: 'strip-total', label: '本周总营收', value: strip.total, color: c.roseGold },
    { key: 'strip-daily', label: '日均营收', value: strip.daily, color: c.darkText },
    { key: 'strip-best', label: '最高单日', value: strip.best, color: readableOn(c.champagne, c.surface) },
  ];
  return (
    <div className="glass-card trend-panel" style={{ padding: 20, height: '100%' }}>
      <PanelTitle title="7日营收趋势" link="详细报表" onLink={() => nav('/analytics')} />
      <div className="trend-strip" style={{ display: 'flex', gap: 24, marginBottom: 12 }}>
        {figures.map((f) => (
          <div key={f.key}>
            <div style={{ fontSize: 12, color: c.secondaryText }}>{f.label}</div>
            <div className={f.key} style={{ fontSize: 18, fontWeight: 700, color: f.color }}>{moneyText(f.value)}</div>
          </div>
        ))}
      </div>
      <Chart option={trendOption(trendBars(trend), c)} style={{ height: TREND_CHART_HEIGHT + 54 }} className="trend-chart" />
    </div>
  );
}
