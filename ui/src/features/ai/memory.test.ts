import { describe, expect, it } from 'vitest';
import { parseMemoryBank, readMemoryAnalysis, storedTagGroups } from './memory';

describe('parseMemoryBank', () => {
  const bank = '[服务记录] 2026-12-01 10:00 补水护理\n客户说皮肤干\n[AI提取]\n偏好补水\n---\n手写的一条';
  it.each([
    ['nothing', undefined, []],
    ['the empty text', '', []],
    ['only separators and blanks', '---\n  \n---', []],
    [
      'a service record and a hand-written piece',
      bank,
      [
        { header: '2026-12-01 10:00 补水护理', body: '客户说皮肤干\n[AI提取]\n偏好补水' },
        { header: '', body: '手写的一条' },
      ],
    ],
    ['a bare mark', '[服务记录]', [{ header: '服务记录', body: '' }]],
    ['lines before the mark are not shown', '前言\n[服务记录] 头\n正文', [{ header: '头', body: '正文' }]],
    ['hand edits without separators are one entry', '第一行\n第二行', [{ header: '', body: '第一行\n第二行' }]],
  ])('desktop: %s', (_, text, entries) => {
    expect(parseMemoryBank(text)).toEqual(entries);
  });

  it.each([
    ['CRLF lines', '[服务记录] 头\r\n正文', [{ header: '头', body: '正文' }]],
    ['an empty body takes the header', '[服务记录] 2026-12-01 仅标题', [{ header: '2026-12-01 仅标题', body: '2026-12-01 仅标题' }]],
  ])('phone: %s', (_, text, entries) => {
    expect(parseMemoryBank(text, { phone: true })).toEqual(entries);
  });

  it('the desktop reading trims a line end and keeps an empty body', () => {
    expect(parseMemoryBank('[服务记录] 头\r\n正文')).toEqual([{ header: '头', body: '正文' }]);
    expect(parseMemoryBank('[服务记录]x\r\n正文')).toEqual([{ header: 'x', body: '正文' }]);
    expect(parseMemoryBank('[服务记录] 只有头')[0].body).toBe('');
  });
});

describe('storedTagGroups', () => {
  it.each([
    ['nothing', undefined, null],
    ['plain text', '爱干净\n怕疼', null],
    ['JSON without tags', '{"positive":["a"]}', null],
    ['unparsable span', '{"tags": [}', null],
    ['tags falsy', '{"tags": null}', null],
    ['text around the object', '结果：{"tags":{"positive":["回头客"],"risk":"不是列表","opportunity":["升级"]}} 完', { positive: ['回头客'], risk: [], opportunity: ['升级'] }],
    ['a fenced reply', '```json\n{"tags":{"risk":["流失"]},"summary":"x"}\n```', { positive: [], risk: ['流失'], opportunity: [] }],
  ])('%s', (_, text, expected) => {
    expect(storedTagGroups(text)).toEqual(expected);
  });
});

describe('readMemoryAnalysis', () => {
  const reply = {
    tags: { positive: ['稳定'], risk: ['价格敏感'] },
    recommendations: [
      { name: '补水', reason: '皮肤干', estimated_price: 298, script: '您好' },
      { name: '按摩', estimated_price: 0, price: '168' },
      { name: '美甲', estimated_price: '', price: 0 },
      { name: '头疗', estimated_price: '两百元' },
    ],
    summary: '总体良好',
    visit_summary: ['月均两次'],
    care_suggestions: ['换季提醒'],
    condensed_tags: ['不用'],
  };

  it('reads a text reply with reasoning and a fence', () => {
    const r = readMemoryAnalysis(`<think>想</think>\`\`\`json\n${JSON.stringify(reply)}\n\`\`\``);
    expect(r.tags).toEqual({ positive: ['稳定'], risk: ['价格敏感'], opportunity: [] });
    expect(r.recommendations).toEqual([
      { name: '补水', reason: '皮肤干', script: '您好', estimated_price: 298 },
      { name: '按摩', reason: '', script: '', estimated_price: 168 },
      { name: '美甲', reason: '', script: '', estimated_price: undefined },
      { name: '头疗', reason: '', script: '', estimated_price: undefined },
    ]);
    expect(r.summary).toBe('总体良好');
    expect(r.visit_summary).toEqual(['月均两次']);
    expect(r.care_suggestions).toEqual(['换季提醒']);
  });

  it.each([
    ['data as an object', { data: reply }],
    ['analysis as a text', { analysis: JSON.stringify(reply) }],
  ])('reads a reply wrapped in %s', (_, answer) => {
    expect(readMemoryAnalysis(answer).summary).toBe('总体良好');
  });

  it.each([
    ['a text without JSON', '只有一句话'],
    ['an object without data or analysis', { other: 1 }],
    ['a JSON list', '[1,2]'],
  ])('leaves the results empty for %s', (_, answer) => {
    expect(readMemoryAnalysis(answer)).toEqual({ recommendations: [], summary: '', visit_summary: [], care_suggestions: [] });
  });

  it('a reply without a tags object sets no tags, so the result area stays hidden', () => {
    expect(readMemoryAnalysis('{"summary":"只有摘要"}').tags).toBeUndefined();
  });
});
