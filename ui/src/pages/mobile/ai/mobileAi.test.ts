import { describe, expect, it } from 'vitest';
import {
  appendMemoryRecord,
  careText,
  currentMetrics,
  dimensionLabel,
  grownHeight,
  marketingText,
  matchesCustomer,
  percentOf,
  phoneScriptCopyText,
  readExtraction,
  readForecast,
  readScenario,
  readUpsell,
  readWakeup,
  replyText,
  storedTagLists,
  tierColor,
  totalOf,
} from './mobileAi';

describe('replyText', () => {
  it.each([
    ['a text', '好', undefined, '好'],
    ['the bridge envelope', { data: '<think>x</think>文案' }, undefined, '文案'],
    ['the named member', { analysis: '分析' }, 'analysis', '分析'],
    ['data before the member', { data: 'd', content: 'c' }, 'content', 'd'],
    ['anything else as JSON', { a: 1 }, undefined, '{"a":1}'],
  ])('%s', (_, answer, member, text) => {
    expect(replyText(answer, member)).toBe(text);
  });
});

describe('storedTagLists', () => {
  it.each([
    ['nothing', null, null],
    ['blanks', '   ', null],
    ['a tags object', '{"tags":{"positive":["爱干净"," 守时 "],"risk":"价格敏感，犹豫","opportunity":[]}}', { positive: ['爱干净', '守时'], risk: ['价格敏感', '犹豫'], opportunity: [] }],
    ['the object itself, text around it', '标签：{"positive":"a、b"} 完', { positive: ['a', 'b'], risk: [], opportunity: [] }],
    ['plain text split as positive', '爱干净、守时', { positive: ['爱干净', '守时'], risk: [], opportunity: [] }],
    ['all lists empty', '{"tags":{"positive":[]}}', null],
  ])('%s', (_, text, lists) => {
    expect(storedTagLists(text)).toEqual(lists);
  });
});

describe('appendMemoryRecord', () => {
  const now = new Date(2026, 11, 15, 1, 5);
  it.each([
    ['an empty bank gets the record alone', '  ', { date: '2026-12-14', project: ' 面部护理 ', content: ' 皮肤偏干 ' }, '[服务记录] 2026-12-14 01:05 面部护理\n皮肤偏干\n---'],
    ['after "---" one line feed', 'old\n---\n', { content: 'x' }, 'old\n---\n[服务记录] 2026-12-15 01:05 个性化记录\nx\n---'],
    ['else a separator first', 'old note', { date: '', content: 'x' }, 'old note\n---\n[服务记录] 2026-12-15 01:05 个性化记录\nx\n---'],
  ])('%s', (_, bank, input, out) => {
    expect(appendMemoryRecord(bank, { ...input, now })).toBe(out);
  });
});

describe('customer readings', () => {
  it('matches names and phones as listed, and reads the total spending', () => {
    const c = { id: '1', name: '张三', phone: '138*****678' };
    expect([matchesCustomer(c, ' '), matchesCustomer(c, '张'), matchesCustomer(c, '678'), matchesCustomer(c, '999')]).toEqual([true, true, true, false]);
    expect([totalOf({ id: 'a', total_spending: 5 }), totalOf({ id: 'b', total_spending: null }), totalOf({ id: 'c' })]).toEqual([5, 0, 0]);
  });
});

describe('reply readers', () => {
  it('upsell: a list one entry each, an object with recommendations, plain text as one entry', () => {
    const list = readUpsell('[{"name":"补水","reason":"偏干","price":199,"script":"试试","confidence":88},{"product":"护理","estimated_price":"99"},{}]');
    expect(list.items).toEqual([
      { title: '补水', reason: '偏干', price: '199', script: '试试', confidence: '88' },
      { title: '护理', reason: '', price: '99', script: '', confidence: '' },
      { title: '推荐3', reason: '', price: '', script: '', confidence: '' },
    ]);
    expect(readUpsell('{"recommendations":[{"name":"A"}],"summary":"总"}')).toMatchObject({ items: [{ title: 'A' }], summary: '总' });
    expect(readUpsell('{"product":"P","reason":"R"}')).toMatchObject({ items: [], product: 'P', reason: 'R' });
    expect(readUpsell('建议做补水').items.map((i) => i.title)).toEqual(['建议做补水']);
  });

  it('forecast: segments, customers and resource advice; plain text as the summary', () => {
    const f = readForecast(
      JSON.stringify({
        summary: '总览',
        segments: [{ segment: '金牌', count: 3, description: '高', advice: '维护' }, { name: 'x' }, {}],
        customers: [{ id: 'c1', name: '张三', segment: '金牌', churn_probability: 0.25, upgrade_probability: 60, action_suggestion: '邀约' }],
        resource_advice: [{ segment: '流失风险', advice: '回访', priority: 'high' }],
        resource_allocation: '重点投入金牌',
      }),
    );
    expect(f.segments.map((s) => s.name)).toEqual(['金牌', 'x', '分层3']);
    expect(f.customers).toEqual([{ name: '张三', segment: '金牌', churn: '25%', upgrade: '60%', action: '邀约' }]);
    expect(f.resourceAdvice).toEqual([{ segment: '流失风险', advice: '回访', priority: 'high' }]);
    expect(f.resourceAllocation).toBe('重点投入金牌');
    expect(readForecast('只有文字').summary).toBe('只有文字');
    expect([percentOf(1), percentOf(0.5), percentOf('高'), percentOf(null)]).toEqual(['100%', '50%', '高', '']);
  });

  it('extraction: lists joined, plain text as the extracted text', () => {
    expect(readExtraction('{"preferences":["安静","热茶"],"health_notes":"无","follow_up":["三天后"]}')).toEqual({ preferences: '安静、热茶', health_notes: '无', follow_up: '三天后', extracted: '', summary: '' });
    expect(readExtraction('顾客偏好安静').extracted).toBe('顾客偏好安静');
  });

  it('wake-up: a list one message each, plain text unchanged, tiers coloured', () => {
    const w = readWakeup('[{"customer_id":"1","customer_name":"张三","content":"想你了"},{"tier":"重度沉睡","customer_name":"李四","message":"回来看看"}]');
    expect(w.messages).toEqual([
      { tier: '', name: '张三', text: '想你了' },
      { tier: '重度沉睡', name: '李四', text: '回来看看' },
    ]);
    expect(readWakeup('好久不见').plain).toBe('好久不见');
    expect([tierColor('重度'), tierColor('中度'), tierColor('轻度')]).toEqual(['#ff4d4f', '#faad14', '#52c41a']);
  });

  it.each([
    ['content of the span', '前言{"content":"生日快乐"}', '生日快乐'],
    ['text, then message', '{"message":"保重"}', '保重'],
    ['none of them', '{"x":1}', ''],
    ['no JSON', '祝你生日快乐', '祝你生日快乐'],
    ['a broken span', '{oops}', '{oops}'],
  ])('care text: %s', (_, clean, text) => {
    expect(careText(clean)).toBe(text);
  });

  it.each([
    ['a bare contents object', { data: '{"contents":[{"content":"一"},{"text":"二"}]}' }, '一\n\n二'],
    ['a fenced contents object', { data: '```json\n{"contents":["一","二"],"summary":"s"}\n```' }, '一\n\n二'],
    ['a list: its first post', '[{"content":"甲"},{"content":"乙"}]', '甲'],
    ['an object: its content', '{"content":"正文"}', '正文'],
    ['the contents member of a reply object', { contents: [{ content: 'c' }] }, 'c'],
    ['plain text', '<think>想</think>直接的文案', '直接的文案'],
  ])('marketing text: %s', (_, answer, text) => {
    expect(marketingText(answer)).toBe(text);
  });
});

describe('sales and compass pieces', () => {
  it('copies all four steps, empty ones included', () => {
    expect(phoneScriptCopyText({ opening: '你好', approach: '', objection_handling: '', closing: '' })).toBe('开场切入：\n你好\n\n切入正题：\n\n\n化解异议：\n\n\n促单成交：\n');
  });

  it.each([
    ['', 128],
    ['a\nb\nc\nd', 136],
    ['x'.repeat(45), 128],
    [Array(6).fill('x'.repeat(23)).join('\n'), 328],
  ])('grown height of %j', (text, height) => {
    expect(grownHeight(text)).toBe(height);
  });

  it('labels, metrics and scenario replies', () => {
    expect([dimensionLabel({ key: 'customer_power', label: 'customer_power' }), dimensionLabel({ key: 'x', label: '自定' }), dimensionLabel({ key: 'odd', label: '' })]).toEqual(['客群力', '自定', 'odd']);
    expect(currentMetrics([{ key: 'a', label: 'A', score: 5 }, { key: '', label: 'B', score: 7 }])).toEqual({ a: 5, B: 7 });
    expect(readScenario('{"summary":"提升","impact":"+5分"}')).toEqual({ text: '提升', impact: '+5分' });
    expect(readScenario('{"raw_text":"原文"}').text).toBe('原文');
    expect(readScenario('{"score":3}').text).toBe('{\n  "score": 3\n}');
    expect(readScenario('纯文字').text).toBe('纯文字');
  });
});
