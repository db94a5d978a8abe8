// The last seven days' takings as columns of their own pixel heights, each labelled.
import { Chart, chartColor, pixelColumnAxes, type ChartOption } from '@/lib/charts';
import { DAY_CHART_HEIGHT, type DayColumn } from '@/features/analytics/figures';
import { moneyText } from '@/lib/format';
import { useBeautyColors } from '@/shell/themeStore';
import type { BeautyColors } from '@/shell/themes';

function dayChartOption(days: DayColumn[], c: BeautyColors): ChartOption {
  const filled = chartColor('linear-gradient(180deg, #B76E79, #D4A574)');
  return {
    animation: false,
    grid: { top: 28, bottom: 24, left: 4, right: 4, height: DAY_CHART_HEIGHT },
    ...pixelColumnAxes(days.map((d) => d.label), DAY_CHART_HEIGHT, c.secondaryText),
    series: [
      {
        type: 'bar',
        barMaxWidth: 36,
        data: days.map((d) => ({
          value: d.height,
          itemStyle: { color: d.amount > 0 ? filled : c.borderColor, borderRadius: [6, 6, 0, 0] },
          label: {
            show: true,
            position: 'top',
            color: c.darkText,
            fontSize: 11,
            formatter: () => (d.amount > 0 ? moneyText(d.amount) : '-'),
          },
        })),
      },
    ],
  };
}

export function DailyChart({ days }: { days: DayColumn[] | null }) {
  const c = useBeautyColors();
  // The chart's height is held while loading too, so the panels below stay put.
  if (!days) return <div style={{ color: c.secondaryText, textAlign: 'center', height: DAY_CHART_HEIGHT + 52, lineHeight: `${DAY_CHART_HEIGHT + 52}px` }}>暂无数据</div>;
  return <Chart option={dayChartOption(days, c)} style={{ height: DAY_CHART_HEIGHT + 52 }} className="daily-chart" />;
}
