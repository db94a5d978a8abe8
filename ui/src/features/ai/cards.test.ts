import { describe, expect, it } from 'vitest';
import { answerText, replyToCards } from './cards';
import { PANELS, canGenerate, panelArgs, panelScenarios } from '@/pages/ai/marketing/panels';
import { industryScenarios } from '@/pages/ai/marketing/store';

const NOW = 1700000000000;

describe('replyToCards', () => {
  it('merges several posts into one card and keeps the suggested scenarios', () => {
    const reply = JSON.stringify({
      contents: [
        { title: '', content: '第一篇', hashtags: ['#补水', '#护肤'], cta: '' },
        { title: '标题二', content: '```json\n{"content":"第二篇"}\n```', hashtags: ['#护肤', '#美白'], cta: '到店体验' },
        { content: '第三篇😀' },
      ],
      suggested_scenarios: ['甲', '乙'],
    });
    const { cards, scenarios } = replyToCards(`<think>想</think>\`\`\`json\n${reply}\n\`\`\``, 'xiaohongshu', NOW);
    expect(cards).toEqual([
      {
        id: `gen_${NOW}_0`,
        platform: 'xiaohongshu',
        title: '标题二',
        content: '第一篇\n\n第二篇\n\n第三篇😀',
        hashtags: ['#补水', '#护肤', '#美白'],
        cta: '到店体验',
        charCount: 3 + 3 + 4,
      },
    ]);
    expect(scenarios).toEqual({ platform: 'xiaohongshu', list: ['甲', '乙'] });
  });

  it.each([
    ['plain text', '就是一段文字', '就是一段文字', 6],
    ['empty contents', '{"contents":[]}', '', 0],
    ['an object without posts', '{"summary":"总结"}', '总结', 2],
  ])('%s gives one fallback card', (_label, reply, content, count) => {
    const { cards, scenarios } = replyToCards(reply, 'moments', NOW);
    expect(cards).toEqual([{ id: `gen_${NOW}_0`, platform: 'moments', title: '', content, hashtags: [], cta: '', charCount: count }]);
    expect(scenarios).toBeUndefined();
  });

  it('reads a single post of a list with its own platform, and stores no scenarios for other types', () => {
    const { cards, scenarios } = replyToCards({ data: '[{"content":"{\\"text\\":\\"里层\\"}","platform":"douyin"}]' }, 'custom', NOW);
    expect(cards[0]).toMatchObject({ platform: 'douyin', content: '里层', charCount: 2 });
    expect(scenarios).toBeUndefined();
  });

  it('takes the answer text from a text, data or contents', () => {
    expect(answerText('a')).toBe('a');
    expect(answerText({ data: 'b' })).toBe('b');
    expect(answerText({ contents: ['c'] })).toBe('["c"]');
    expect(answerText(null)).toBe('');
  });
});

describe('panel rows', () => {
  it.each([
    ['moments', { choice: '项目种草', topic: '  水光针 ', mode: 'script' }, { content_type: 'moments', occasion: '项目种草', custom_prompt: '水光针' }],
    ['xiaohongshu', { choice: '', topic: '热玛吉', mode: 'script' }, { content_type: 'xiaohongshu', custom_prompt: '热玛吉' }],
    ['douyin', { choice: '变美逆袭', topic: '   ', mode: 'caption' }, { content_type: 'douyin', occasion: '变美逆袭', script_mode: 'caption' }],
    ['wechat_article', { choice: 'knowledge', topic: '', mode: 'script' }, { content_type: 'wechat_article', article_type: 'knowledge' }],
  ] as const)('%s sends only the keys with a value', (code, input, args) => {
    expect(panelArgs(PANELS[code], input)).toEqual(args);
  });

  it('needs a topic or a choice', () => {
    expect(canGenerate({ choice: '', topic: '   ', mode: 'script' })).toBe(false);
    expect(canGenerate({ choice: 'x', topic: '', mode: 'script' })).toBe(true);
  });

  it('shows the suggested, else the industry, else its own scenarios', () => {
    const industry = ['1', '2', '3', '4', '5', '6', '7', '8', '9'];
    expect(panelScenarios(PANELS.moments, ['甲'], industry)).toEqual(['甲']);
    expect(panelScenarios(PANELS.moments, undefined, industry)).toHaveLength(8);
    expect(panelScenarios(PANELS.wechat_article, undefined, industry)).toHaveLength(6);
    expect(panelScenarios(PANELS.douyin, undefined, [])).toEqual(PANELS.douyin.ownScenarios);
  });

  it('reads the industry scenarios, with the default list for a missing or unreadable value', () => {
    expect(industryScenarios('["a","b"]')).toEqual(['a', 'b']);
    expect(industryScenarios('[]')).toEqual([]);
    expect(industryScenarios(undefined)).toHaveLength(8);
    expect(industryScenarios('{"a":1}')[0]).toBe('项目种草');
    expect(industryScenarios('not json')[0]).toBe('项目种草');
  });
});
