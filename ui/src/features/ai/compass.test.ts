import { describe, expect, it } from 'vitest';
import dayjs from 'dayjs';
import { compassErrorText, improvementText, isToday, normalizeCompassResult, savedCompassResult, scenarioReply, type CompassResult } from './compass';

const empty: CompassResult = {
  overall_score: 0,
  dimensions: [],
  alerts: [],
  business_advice: [],
  marketing_advice: [],
  management_advice: [],
  action_items: [],
};

describe('normalizeCompassResult', () => {
  it.each([
    ['the canonical names', { overall_score: 71 }, 71],
    ['overall', { overall: 55 }, 55],
    ['total_score', { total_score: 40 }, 40],
    ['null skipped for the next name', { overall_score: null, overall: 12 }, 12],
    ['inside data', { data: { overall_score: 66 } }, 66],
    ['inside data.result', { data: { result: { overall_score: 90 } } }, 90],
    ['inside result', { result: { total_score: 33 } }, 33],
    ['a JSON text in a code fence', '<think>x</think>```json\n{"overall_score":80}\n```', 80],
    ['nothing', {}, 0],
  ])('reads the overall score: %s', (_, value, score) => {
    const r = normalizeCompassResult(value) as CompassResult;
    expect(r.overall_score).toBe(score);
  });

  it('keeps a reply without JSON as raw_text, whether bare or as the command sends it', () => {
    expect(normalizeCompassResult('只有文字')).toEqual({ raw_text: '只有文字' });
    expect(normalizeCompassResult({ raw_text: '只有文字' })).toEqual({ raw_text: '只有文字' });
    expect(normalizeCompassResult({})).toEqual(empty);
  });

  it.each([
    ['level given', { key: 'a', score: 10, level: '优秀' }, { key: 'a', label: 'a', score: 10, level: '优秀' }],
    ['72 reads 良好', { key: 'a', label: '客群力', score: 72 }, { key: 'a', label: '客群力', score: 72, level: '良好' }],
    ['80 reads 优秀', { id: 'b', value: 80 }, { key: 'b', label: '', score: 80, level: '优秀' }],
    ['40 reads 一般', { name: 'c', rating: '40' }, { key: 'c', label: 'c', score: 40, level: '一般' }],
    ['no score reads 0 较差', { key: 'd', title: '产品力' }, { key: 'd', label: '产品力', score: 0, level: '较差' }],
    ['an unreadable score reads 0', { key: 'e', score: 'abc' }, { key: 'e', label: 'e', score: 0, level: '较差' }],
  ])('maps a dimension: %s', (_, dim, expected) => {
    const r = normalizeCompassResult({ dimension_scores: [dim] }) as CompassResult;
    expect(r.dimensions[0]).toMatchObject(expected);
  });

  it('maps metrics, alerts, advice and actions with their fallbacks', () => {
    const r = normalizeCompassResult({
      dimensions: [{ key: 'k', indicators: [{ name: '复购率', value: 35 }, { label: 'x', data: '1', direction: 'up' }], analysis: '说明' }],
      warnings: [{ severity: 'high', area: 'k', content: '流失' }, {}],
      business_advice: [{ name: 't', description: 'd', importance: 'high' }],
      marketing_advice: [{}],
      actions: [{ title: 'a', impact: 'i', effort: 'easy' }, {}],
    }) as CompassResult;
    expect(r.dimensions[0].metrics).toEqual([
      { label: '复购率', value: '35', trend: 'stable' },
      { label: 'x', value: '1', trend: 'up' },
    ]);
    expect(r.dimensions[0].diagnosis).toBe('说明');
    expect(r.alerts).toEqual([
      { level: 'high', dimension: 'k', message: '流失' },
      { level: 'low', dimension: '', message: '' },
    ]);
    expect(r.business_advice).toEqual([{ title: 't', detail: 'd', priority: 'high' }]);
    expect(r.marketing_advice).toEqual([{ title: '', detail: '', priority: 'medium' }]);
    expect(r.management_advice).toEqual([]);
    expect(r.action_items).toEqual([
      { action: 'a', expected_impact: 'i', difficulty: 'easy' },
      { action: '', expected_impact: '', difficulty: 'medium' },
    ]);
  });
});

describe('savedCompassResult', () => {
  it.each([
    ['a JSON text', '{"overall_score":61}', 61],
    ['an unreadable text', '{not json', 0],
    ['a value already read', { overall_score: 5 }, 5],
    ['a JSON list', '[1,2]', 0],
    ['a saved raw_text', '{"raw_text":"x"}', 0],
  ])('%s', (_, stored, score) => {
    expect(savedCompassResult(stored).overall_score).toBe(score);
  });
});

describe('isToday', () => {
  const now = dayjs('2026-12-15 09:30:00');
  it.each([
    ['', false],
    ['2026-12-15 00:00:01', true],
    ['2026-12-15 23:59:59', true],
    ['2026-12-14 23:59:59', false],
    ['2025-12-15 10:00:00', false],
    ['垃圾', false],
  ])('%s → %s', (text, expected) => {
    expect(isToday(text, now)).toBe(expected);
  });
});

describe('compassErrorText', () => {
  it.each([
    ['[罗盘] AI调用失败: 请求超时', 'AI 服务响应超时，请稍后重试'],
    ['连接失败: refused', '无法连接 AI 服务，请检查网络连接'],
    ['无法连接服务器', '无法连接 AI 服务，请检查网络连接'],
    ['HTTP 429', '今日 AI 请求已达上限，请明天再试'],
    ['已达上限', '今日 AI 请求已达上限，请明天再试'],
    ['AI 功能未启用', 'AI 功能未启用，请在设置中开启'],
    ['[罗盘] 数据聚合失败: x', '门店数据读取失败，请稍后重试'],
    ['AI 返回错误 500', 'AI 服务暂时不可用，请稍后重试'],
    ['别的原因', '别的原因'],
  ])('%s', (message, shown) => {
    expect(compassErrorText(message)).toBe(shown);
  });
});

describe('scenario replies', () => {
  it.each([
    ['a JSON text', '说明 {"timeline":"2周"}', { timeline: '2周' }],
    ['plain text', '直接回答', { raw_text: '直接回答' }],
    ['an object as it came', { steps: [] }, { steps: [] }],
  ])('%s', (_, value, expected) => {
    expect(scenarioReply(value)).toEqual(expected);
  });

  it.each([
    ['提升 10%', '提升 10%'],
    [{ description: '描述', detail: '细节' }, '描述'],
    [{ detail: '细节' }, '细节'],
    [{}, ''],
    [12, '12'],
  ])('improvement %j', (value, expected) => {
    expect(improvementText(value)).toBe(expected);
  });
});
