import { describe, expect, it } from 'vitest';
import { chartColor, chartKindsOf, type ChartOption } from './charts';

describe('chartColor', () => {
  it('passes a plain colour on', () => {
    expect(chartColor('#B76E79')).toBe('#B76E79');
  });
  it.each([
    ['linear-gradient(180deg, #B76E79, #D4A574)', [0.5, 0, 0.5, 1], [[0, '#B76E79'], [1, '#D4A574']]],
    ['linear-gradient(90deg, rgba(1, 2, 3, 0.5) 0%, #fff 100%)', [0, 0.5, 1, 0.5], [[0, 'rgba(1, 2, 3, 0.5)'], [1, '#fff']]],
    ['linear-gradient(#111, #222, #333)', [0.5, 0, 0.5, 1], [[0, '#111'], [0.5, '#222'], [1, '#333']]],
  ])('turns %s into a gradient', (css, points, stops) => {
    const g = chartColor(css) as unknown as { x: number; y: number; x2: number; y2: number; colorStops: { offset: number; color: string }[] };
    expect([g.x, g.y, g.x2, g.y2].map((v) => Math.round(v * 1000) / 1000)).toEqual(points);
    expect(g.colorStops.map((s) => [s.offset, s.color])).toEqual(stops);
  });
});

describe('chartKindsOf', () => {
  it.each<[string, ChartOption, string[]]>([
    ['columns under a line, with a tooltip', { tooltip: { trigger: 'item' }, series: [{ type: 'line' }, { type: 'bar' }, { type: 'bar' }] }, ['bar', 'line', 'tooltip']],
    ['a ring without a tooltip', { series: [{ type: 'pie' }] }, ['pie']],
    ['one series given alone', { series: { type: 'radar' }, tooltip: {} }, ['radar', 'tooltip']],
    ['no series yet', {}, []],
    ['a kind no page draws', { series: [{ type: 'scatter' }] }, []],
  ])('%s', (_name, option, kinds) => {
    expect(chartKindsOf(option)).toEqual(kinds);
  });
});
