// The one charting library of every page: echarts through echarts-for-react, drawn as SVG, with
// only the chart kinds the pages use registered (keeps the bundle small).
import type { CSSProperties } from 'react';
import ReactEChartsCore from 'echarts-for-react/esm/core';
import * as echarts from 'echarts/core';
import { BarChart, LineChart, PieChart, RadarChart } from 'echarts/charts';
import { GridComponent, RadarComponent, TooltipComponent } from 'echarts/components';
import { SVGRenderer } from 'echarts/renderers';
import type { EChartsOption } from 'echarts';

echarts.use([BarChart, LineChart, PieChart, RadarChart, GridComponent, RadarComponent, TooltipComponent, SVGRenderer]);

export type ChartOption = EChartsOption;

/**
 * A palette colour as echarts takes it: a plain colour unchanged, a CSS "linear-gradient(<angle>deg,
 * c1 [p1%], c2 [p2%]...)" as a linear gradient along that angle.
 */
export function chartColor(css: string): string | echarts.graphic.LinearGradient {
  const m = /^linear-gradient\((.*)\)$/i.exec(css.trim());
  if (!m) return css;
  // Split on commas outside parentheses (rgba() colours hold commas of their own).
  const parts: string[] = [];
  let depth = 0;
  let cur = '';
  for (const ch of m[1]) {
    if (ch === '(') depth++;
    if (ch === ')') depth--;
    if (ch === ',' && depth === 0) {
      parts.push(cur.trim());
      cur = '';
    } else cur += ch;
  }
  parts.push(cur.trim());
  let angle = 180;
  const first = /^(-?\d+(?:\.\d+)?)deg$/.exec(parts[0]);
  if (first) {
    angle = Number(first[1]);
    parts.shift();
  }
  const stops = parts.map((p, i) => {
    const s = /^(.*?)\s+(\d+(?:\.\d+)?)%$/.exec(p);
    const offset = s ? Number(s[2]) / 100 : parts.length === 1 ? 0 : i / (parts.length - 1);
    return { offset, color: s ? s[1] : p };
  });
  // CSS angles run clockwise from "to top"; echarts wants the start and end points in 0..1.
  const rad = (angle * Math.PI) / 180;
  const dx = Math.sin(rad) / 2;
  const dy = -Math.cos(rad) / 2;
  return new echarts.graphic.LinearGradient(0.5 - dx, 0.5 - dy, 0.5 + dx, 0.5 + dy, stops);
}

/**
 * The axes of a column chart whose bars carry their own pixel heights: labels under the columns,
 * no lines or ticks, and a hidden value axis as tall as the plot area (`height` px).
 */
export function pixelColumnAxes(labels: string[], height: number, labelColor: string): Pick<EChartsOption, 'xAxis' | 'yAxis'> {
  return {
    xAxis: {
      type: 'category',
      data: labels,
      axisLine: { show: false },
      axisTick: { show: false },
      axisLabel: { color: labelColor, fontSize: 12 },
    },
    yAxis: { type: 'value', min: 0, max: height, show: false },
  };
}

export function Chart({ option, style, className }: { option: ChartOption; style?: CSSProperties; className?: string }) {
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
