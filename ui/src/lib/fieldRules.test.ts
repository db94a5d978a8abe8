import { describe, expect, it } from 'vitest';
import type { RuleObject } from 'antd/es/form';
import { atLeast, between, cleanText, firstRefusal, money, nameRule, notNegative, textRule, wholeCount } from './fieldRules';

const run = async (rule: unknown, value: unknown): Promise<string | null> => {
  try {
    await (rule as RuleObject).validator?.(rule as RuleObject, value, () => undefined);
    return null;
  } catch (e) {
    return (e as Error).message;
  }
};

describe('field rules', () => {
  it.each([
    ['negative refused', notNegative('价格不能为负数'), -0.01, '价格不能为负数'],
    ['zero passes', notNegative('价格不能为负数'), 0, null],
    ['text number checked', notNegative('价格不能为负数'), '-5', '价格不能为负数'],
    ['empty passes', notNegative('价格不能为负数'), '', null],
    ['not a number is left to the parse', notNegative('价格不能为负数'), 'abc', null],
    ['below the least', atLeast(1, '总次数至少为1'), 0, '总次数至少为1'],
    ['empty refused when asked', atLeast(1, '总次数至少为1', true), null, '总次数至少为1'],
    ['range low end', between(1, 1440, '服务时长须在1到1440分钟之间'), 1, null],
    ['range high end', between(1, 1440, '服务时长须在1到1440分钟之间'), 1440, null],
    ['range above', between(1, 1440, '服务时长须在1到1440分钟之间'), '1441', '服务时长须在1到1440分钟之间'],
    ['money at its ceiling', money('售价无效'), 100_000_000, null],
    ['money above its ceiling', money('售价无效'), 100_000_000.01, '售价无效'],
    ['money negative', money('售价无效'), -1, '售价无效'],
    ['count must be whole', wholeCount('总次数无效', 1), 2.5, '总次数无效'],
    ['count below its least', wholeCount('总次数无效', 1), 0, '总次数无效'],
    ['count within', wholeCount('总次数无效', 1), 10, null],
    ['name of spaces', nameRule('名称无效'), '  \u3000', '名称无效'],
    ['name of 100 characters', nameRule('名称无效'), '名'.repeat(100), null],
    ['name of 101 characters', nameRule('名称无效'), '名'.repeat(101), '名称无效'],
    ['text with NUL', textRule('备注无效'), 'a\u0000b', '备注无效'],
    ['text with tab and newline', textRule('备注无效'), 'a\tb\nc', null],
    ['text too long', textRule('备注无效', 5), '123456', '备注无效'],
  ])('%s', async (_name, rule, value, expected) => {
    expect(await run(rule, value)).toBe(expected);
  });

  it('names the first failing bound', () => {
    expect(firstRefusal([[true, 'a'], [false, 'b'], [false, 'c']])).toBe('b');
    expect(firstRefusal([[true, 'a']])).toBeNull();
  });

  it('counts characters, not UTF-16 units, and refuses C1 controls', () => {
    expect(cleanText('😀'.repeat(3), 3)).toBe(true);
    expect(cleanText('a\u0085', 10)).toBe(false);
    expect(cleanText('a\r', 10)).toBe(false);
  });
});
