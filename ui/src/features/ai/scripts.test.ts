import { describe, expect, it } from 'vitest';
import { aiTagChips, normalizeSalesScript, readFavorites, resetOutcome, scriptCopyText, toggleFavorite, type FavoriteScript } from './scripts';

describe('normalizeSalesScript', () => {
  it('reads a full reply behind reasoning and a fence', () => {
    const doc = {
      analysis: '分析',
      customer_reading: { preferences: ['补水'], communication_tip: '直接', spending_level: '中' },
      script: { opening: '开场', approach: '正题', objection_handling: '异议', closing: '促单' },
      follow_up: '三天后回访',
    };
    expect(normalizeSalesScript(`<think>想</think>\`\`\`json\n${JSON.stringify(doc)}\n\`\`\``)).toEqual(doc);
  });

  it.each([
    ['prose becomes the opening', '直接说的一段话', { opening: '直接说的一段话', approach: '', objection_handling: '', closing: '' }],
    ['top-level members stand in', '{"opening":"a","reason":"b","objection_handling":"c","closing":"d"}', { opening: 'a', approach: 'b', objection_handling: 'c', closing: 'd' }],
    ['reason is the approach without a script', '{"reason":"理由"}', { opening: '', approach: '理由', objection_handling: '', closing: '' }],
    ['script members win', '{"script":{"approach":"s"},"reason":"r"}', { opening: '', approach: 's', objection_handling: '', closing: '' }],
  ])('%s', (_, reply, script) => {
    expect(normalizeSalesScript(reply).script).toEqual(script);
  });

  it('reads a reply object through its data and defaults the rest', () => {
    const r = normalizeSalesScript({ data: '{"analysis":"x","customer_reading":{"preferences":"不是列表"}}' });
    expect(r.analysis).toBe('x');
    expect(r.customer_reading).toEqual({ preferences: [], communication_tip: '', spending_level: '' });
    expect(r.follow_up).toBe('');
  });
});

describe('scriptCopyText', () => {
  it('joins the non-empty steps', () => {
    expect(scriptCopyText({ opening: '你好', approach: '', objection_handling: '别担心', closing: '' })).toBe('【开场切入】\n你好\n\n【化解异议】\n别担心');
  });
});

describe('aiTagChips', () => {
  const many = JSON.stringify({ tags: { positive: ['1', '2', '3', '4'], risk: ['5', '6', '7'], opportunity: ['8', '9'] } });
  it.each([
    ['nothing', undefined, 0],
    ['text that does not parse', '{tags 坏了}', 0],
    ['braces without tags', '{"x":1}', 0],
    ['at most eight', many, 8],
  ])('%s', (_, text, n) => {
    expect(aiTagChips(text)).toHaveLength(n);
  });

  it('colours the groups in order', () => {
    expect(aiTagChips('前言 {"tags":{"risk":["流失"],"positive":["稳定"],"opportunity":["升级"]}}')).toEqual([
      { text: '稳定', color: '#52C41A' },
      { text: '流失', color: '#FA8C16' },
      { text: '升级', color: '#1890FF' },
    ]);
  });
});

describe('favourites', () => {
  const result = normalizeSalesScript('话术');
  const entry = { customerId: 'c1', customerName: '林', dilemma: ' 太贵 ', tone: 'warm', timestamp: 1000, result };

  it('adds first, then the same customer and trimmed dilemma removes it', () => {
    const old = { ...entry, id: 'fav_1', dilemma: '别的', timestamp: 1 } as FavoriteScript;
    const added = toggleFavorite([old], entry);
    expect(added.added).toBe(true);
    expect(added.list.map((f) => [f.id, f.dilemma])).toEqual([
      ['fav_1000', '太贵'],
      ['fav_1', '别的'],
    ]);
    const removed = toggleFavorite(added.list, { ...entry, dilemma: '太贵', timestamp: 2000 });
    expect(removed).toEqual({ list: [old], added: false });
  });

  it.each([
    [null, 0],
    ['not json', 0],
    ['{"a":1}', 0],
    ['[{"id":"fav_1"},3]', 1],
  ])('reads %s', (stored, n) => {
    expect(readFavorites(stored)).toHaveLength(n);
  });

  it.each([
    ['not_converted', 'converted'],
    ['partial', 'not_converted'],
    ['converted', 'not_converted'],
  ] as const)('重置 of %s gives %s', (from, to) => {
    expect(resetOutcome(from)).toBe(to);
  });
});
