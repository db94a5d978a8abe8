import { describe, expect, it } from 'vitest';
import type { RuleObject } from 'antd/es/form';
import { atLeast, between, firstRefusal, notNegative } from './fieldRules';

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
  ])('%s', async (_name, rule, value, expected) => {
    expect(await run(rule, value)).toBe(expected);
  });

  it('names the first failing bound', () => {
    expect(firstRefusal([[true, 'a'], [false, 'b'], [false, 'c']])).toBe('b');
    expect(firstRefusal([[true, 'a']])).toBeNull();
  });
});
