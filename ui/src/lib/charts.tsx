// The one charting library of every page: echarts through echarts-for-react, drawn as SVG, with
// only the chart kinds the pages use registered. This module holds no part of echarts itself: a
// chart's first draw loads the drawing half (chartView.tsx) and the kinds its series name, so a
// page is drawn before echarts is evaluated and loads only the kinds it shows.
import { lazy, Suspense, type ComponentType, type CSSProperties, type LazyExoticComponent } from 'react';
import type { EChartsOption, LinearGradientObject } from 'echarts';
import type { ChartParts } from './chartView';

export type ChartOption = EChartsOption;

/**
 * A palette colour as echarts takes it: a plain colour unchanged, a CSS "linear-gradient(<angle>deg,
 * c1 [p1%], c2 [p2%]...)" as a linear gradient along that angle.
 */
export function chartColor(css: string): string | LinearGradientObject {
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
  // The plain form of echarts' LinearGradient: the option carries it without echarts loaded.
  return { type: 'linear', x: 0.5 - dx, y: 0.5 - dy, x2: 0.5 + dx, y2: 0.5 + dy, colorStops: stops, global: false };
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

type ChartProps = { option: ChartOption; style?: CSSProperties; className?: string };

// Each chart kind with the components it stands on, and the tooltip (with its axis pointer,
// for charts whose option asks for one), each in a module of its own.
const KINDS: Record<string, () => Promise<{ parts: ChartParts }>> = {
  bar: () => import('./chartKinds/bar'),
  line: () => import('./chartKinds/line'),
  pie: () => import('./chartKinds/pie'),
  radar: () => import('./chartKinds/radar'),
  tooltip: () => import('./chartKinds/tooltip'),
};

// One lazy view per set of kinds, made once: a chart keeps its component from draw to draw.
const views = new Map<string, LazyExoticComponent<ComponentType<ChartProps>>>();

/** The modules a chart of this option needs: its series' kinds, sorted, then the tooltip if it has one. */
export function chartKindsOf(option: ChartOption): string[] {
  const series = option.series === undefined ? [] : Array.isArray(option.series) ? option.series : [option.series];
  const kinds = [...new Set(series.map((s) => String(s.type)))].filter((k) => k in KINDS).sort();
  if (option.tooltip !== undefined) kinds.push('tooltip');
  return kinds;
}

function viewFor(option: ChartOption) {
  const kinds = chartKindsOf(option);
  const key = kinds.join(',');
  let view = views.get(key);
  if (!view) {
    view = lazy(async () => {
      const [drawing, ...loaded] = await Promise.all([import('./chartView'), ...kinds.map((k) => KINDS[k]())]);
      for (const k of loaded) drawing.register(k.parts);
      return drawing;
    });
    views.set(key, view);
  }
  return view;
}

/** A chart; until its drawing code has loaded, an empty box of the chart's size holds its place. */
export function Chart({ option, style, className }: ChartProps) {
  const View = viewFor(option);
  return (
    <Suspense fallback={<div className={className} style={style} />}>
      <View option={option} style={style} className={className} />
    </Suspense>
  );
}
