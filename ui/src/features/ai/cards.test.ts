import { describe, expect, it } from 'vitest';
import { answerText, replyToCards } from './cards';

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
