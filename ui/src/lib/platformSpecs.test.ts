import { describe, expect, it } from 'vitest';
import {
  PLATFORM_SPECS,
  extractContentText,
  extractJsonText,
  flattenAiText,
  parseAiJson,
  stripThinkTags,
  unwrapAiValue,
} from './platformSpecs';

describe('platform table', () => {
  it('holds the four platforms with their figures and gradients', () => {
    expect(Object.keys(PLATFORM_SPECS)).toEqual(['moments', 'xiaohongshu', 'douyin', 'wechat_article']);
    expect(PLATFORM_SPECS.xiaohongshu).toMatchObject({
      key: 'xiaohongshu',
      previewType: 'xiaohongshu',
      label: '小红书',
      minChars: 100,
      maxChars: 1000,
      optimalChars: 400,
      hashtagFormat: 'hash',
      maxHashtags: 10,
      accentGradient: 'linear-gradient(135deg, #FF2442 0%, #FF6B81 100%)',
    });
    expect(PLATFORM_SPECS.wechat_article.accentGradient).toBe(
      'linear-gradient(135deg, #07C160 0%, #2DC84D 100%)',
    );
    expect(PLATFORM_SPECS.moments.tips).toHaveLength(3);
    expect(PLATFORM_SPECS.douyin.platformStyles).toEqual(['变美逆袭', '过程揭秘', '前后对比', '护肤科普']);
  });
});

describe('stripThinkTags', () => {
  it.each([
    [undefined, ''],
    ['', ''],
    ['  正文  ', '正文'],
    ['<think>a</think>正文', '正文'],
    // Everything up to the last closing tag, even an unopened one.
    ['前言</think>中间</think> 正文', '正文'],
    ['A<thinking>x\ny</thinking>B<reasoning>z</reasoning>C', 'ABC'],
    ['A<thinking>never closed', 'A<thinking>never closed'],
  ])('%j -> %j', (input, out) => {
    expect(stripThinkTags(input)).toBe(out);
  });
});

describe('extractJsonText and parseAiJson', () => {
  it.each([
    ['', undefined],
    ['纯文字', undefined],
    ['{"a":1}', '{"a":1}'],
    ['<think>x</think>[1,2]', '[1,2]'],
    ['说明\n```json\n{"a":1}\n```\n结尾', '{"a":1}'],
    ['```JSON {"a":2} ```', '{"a":2}'],
    ['```\n[3]\n```', '[3]'],
    ['前面 {"a":{"b":1}} 后面', '{"a":{"b":1}}'],
    // A "[" before the first "{" takes the bracket span.
    ['列表 [{"a":1},{"a":2}] 完', '[{"a":1},{"a":2}]'],
    ['坏的 {"a": } 完', undefined],
  ])('%j -> %j', (input, out) => {
    expect(extractJsonText(input)).toBe(out);
  });

  it('parses what it found', () => {
    expect(parseAiJson('x ```json\n{"a":[1]}\n```')).toEqual({ a: [1] });
    expect(parseAiJson('没有')).toBeUndefined();
  });
});

describe('extractContentText', () => {
  it.each([
    ['', ''],
    ['只是文字', '只是文字'],
    ['"一个文本"', '一个文本'],
    ['{"summary":"总结","content":"正文"}', '总结'],
    ['{"summary":"","content":"正文"}', '正文'],
    ['{"contents":["一",{"content":"二"},{"text":""},{"message":"三"}]}', '一\n\n二\n\n三'],
    ['[{"content":"甲"},{"content":"乙"}]', '甲\n\n乙'],
    ['["甲",{"text":"乙"}]', '甲\n\n乙'],
    ['<think>想</think>```json\n{"content":"围栏里"}\n```', '围栏里'],
    ['```\n没有JSON\n```', '没有JSON'],
  ])('%j -> %j', (input, out) => {
    expect(extractContentText(input)).toBe(out);
  });
});

describe('flattenAiText', () => {
  it.each([
    ['', ''],
    ['普通文字', '普通文字'],
    ['```json\n{"content":"正文"}\n```', '正文'],
    ['{"contents":[{"content":"一"},"二"]}', '一\n\n二'],
    ['[{"summary":"甲"},{"text":"乙"},""]', '甲\n\n乙'],
    ['{"title":"短","body":"这是一段超过十个字的正文内容"}', '这是一段超过十个字的正文内容'],
    ['{"n":1}', ''],
    ['"文本"', '"文本"'],
    ['{坏的}', '{坏的}'],
  ])('%j -> %j', (input, out) => {
    expect(flattenAiText(input)).toBe(out);
  });
});

describe('unwrapAiValue', () => {
  it.each([
    ['文字', '文字'],
    ['```json\n{"content":"里面"}\n```', '里面'],
    ['```\n不是JSON\n```', '不是JSON'],
    ['{"text":"嵌套"}', '嵌套'],
    // JSON inside a JSON text inside a fence.
    ['```json\n"{\\"message\\":\\"两层\\"}"\n```', '两层'],
    [['{"content":"a"}', 'b'], ['a', 'b']],
    [{ content: 5, title: '标题', n: 1 }, '标题'],
    [{ n: 1 }, '{"n":1}'],
    [5, 5],
    [null, null],
  ])('%j -> %j', (input, out) => {
    expect(unwrapAiValue(input)).toEqual(out);
  });
});
