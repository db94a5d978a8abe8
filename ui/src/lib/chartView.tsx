// The drawing half of lib/charts: echarts itself, drawn as SVG. Only charts.tsx loads this
// module, on a chart's first draw, together with the chart kinds (and the tooltip) that chart
// needs, so a page without a chart never loads echarts.
import type { CSSProperties } from 'react';
import ReactEChartsCore from 'echarts-for-react/esm/core';
import * as echarts from 'echarts/core';
import { SVGRenderer } from 'echarts/renderers';
import type { EChartsOption } from 'echarts';

echarts.use([SVGRenderer]);

export type ChartParts = Parameters<typeof echarts.use>[0];

/** Registers chart kinds (and the components they stand on); registering one twice is harmless. */
export function register(parts: ChartParts) {
  echarts.use(parts);
}

export default function ChartView({ option, style, className }: { option: EChartsOption; style?: CSSProperties; className?: string }) {
  return (
    <ReactEChartsCore
      echarts={echarts}
      option={option}
      notMerge
      lazyUpdate
      opts={{ renderer: 'svg' }}
      style={style}
      className={className}
    />
  );
}
