import { describe, expect, it } from 'vitest';
import type { RuleObject } from 'antd/es/form';
import { allOf, atLeast, between, cleanText, FIELD_RULES, firstRefusal, memberLevelChecks, money, nameRule, notNegative, PHONE_REFUSAL, textRule, wholeCount } from './fieldRules';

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

// The rules the pages take, field by field: a value each rule lets through and the values it
// refuses with the command's own text. Every field of FIELD_RULES must have its row.
type Rules = readonly RuleObject[];
// Every phone a form takes, as the commands check it (tests/unit/core/bounds_test.cpp holds the
// same list): mobiles of 11 digits, landlines with their area code, and what the walk typed.
const R = PHONE_REFUSAL;
const PHONES: [string, string | null][] = [
  ['13812345678', null], ['19912345678', null], ['010-12345678', null], ['01012345678', null],
  ['0755-1234567', null], ['0571-88886666-801', null], ['', null],
  ['12812345678', R], ['1381234567', R], ['138123456789', R], ['23812345678', R], ['1234567', R],
  ['abc-123', R], ['138 1234 5678', R], ['+8613812345678', R], ['0571-8888', R], ['021-1', R],
  ['010-12345678-1234567', R], ['13812345678 ', R],
];
const CASES: Record<string, [value: unknown, refusal: string | null][]> = {
  'employee.name': [['李娜', null], [' ', '姓名无效'], ['名'.repeat(101), '姓名无效']],
  'employee.baseSalary': [[4500, null], [-1, '基本工资无效'], [100_000_001, '基本工资无效']],
  'employee.phone': PHONES,
  'employee.loginPassword': [['abc12', '密码至少6位'], ['abc123', null], ['密码abc1', null], ['😀😀😀😀😀', '密码至少6位'], ['', null]],
  newPassword: [['12345', '密码至少6位'], ['123456', null]],
  'service.name': [['补水护理', null], ['', null], ['\u3000', '名称无效']],
  'service.price': [[0, null], [-0.01, '价格不能为负数'], [100_000_000.01, '价格无效']],
  'service.duration': [[60, null], [0, '服务时长须在1到1440分钟之间'], [1441, '服务时长须在1到1440分钟之间']],
  'store.name': [['美丽小屋', null], ['a\u0000', '设置值无效: store_name']],
  'store.phone': PHONES,
  'packageCard.name': [['十次卡', null], ['名'.repeat(101), '套餐名称无效']],
  'packageCard.price': [[998, null], [-1, '售价不能为负数'], [1e9, '售价无效']],
  'packageCard.originalPrice': [[1200, null], [-1, '原价不能为负数'], [1e9, '原价无效']],
  'packageCard.totalCount': [[10, null], [null, '总次数至少为1'], [0, '总次数至少为1'], [2.5, '总次数无效']],
  'packageCard.durationDays': [[365, null], [null, '有效期至少为1天'], [1.5, '有效期无效'], [100_000_001, '有效期无效']],
  'coupon.name': [['新客85', null], [' ', '优惠券名称无效']],
  'coupon.percentValue': [[15, null], [0, '折扣券的优惠值须在1到99之间'], [100, '折扣券的优惠值须在1到99之间']],
  'coupon.amountValue': [[30, null], [-1, '优惠值不能为负数'], [1e9, '优惠值无效']],
  'coupon.minSpend': [[100, null], [-1, '最低消费不能为负数'], [1e9, '最低消费无效']],
  'coupon.maxDiscount': [[50, null], [-1, '最大优惠额不能为负数'], [1e9, '最大优惠额无效']],
  'coupon.totalCount': [[100, null], [-1, '发放总量不能为负数'], [1.5, '发放总量无效']],
  'coupon.perCustomerLimit': [[0, null], [1, null], [0.5, '每人限领至少为1'], [1.5, '每人限领无效']],
  'customer.name': [['林小姐', null], [' ', '姓名无效'], ['名'.repeat(101), '姓名无效']],
  'customer.phone': PHONES,
  'customer.balance': [[500, null], [-1, '余额无效'], [1e9, '余额无效']],
  'customer.points': [[0, null], [1.5, '积分无效'], [-1, '积分无效'], [1e12 + 1, '积分无效']],
  'customer.notes': [['过敏体质\n慎用果酸', null], ['a\u0007', '字段值无效: notes'], ['字'.repeat(20_001), '字段值无效: notes']],
  'category.label': [['护肤', null], [' ', '分类名称无效']],
  'product.name': [['玫瑰面霜', null], ['名'.repeat(101), '名称无效']],
  'product.costPrice': [[20, null], [-1, '成本价不能为负数'], [1e9, '成本价无效']],
  'product.price': [[88, null], [-1, '价格不能为负数'], [1e9, '价格无效']],
  'product.stock': [[0, null], [-1, '库存不能为负数'], [2.5, '库存无效']],
  'product.lowStockThreshold': [[10, null], [-1, '库存预警值不能为负数'], [1.5, '库存预警值无效']],
};

const fieldsOf = (table: object, prefix = ''): [string, Rules][] =>
  Object.entries(table).flatMap(([k, v]) => (Array.isArray(v) ? [[prefix + k, v as Rules]] : fieldsOf(v as object, `${prefix}${k}.`)));

/** The first refusal of a field's rules, as the form shows it. */
async function refusalOf(rules: Rules, value: unknown): Promise<string | null> {
  for (const r of rules) {
    const text = await run(r, value);
    if (text !== null) return text;
  }
  return null;
}

describe('FIELD_RULES', () => {
  const fields = fieldsOf(FIELD_RULES);

  it('has cases for every field the pages use', () => {
    expect(fields.map(([name]) => name).sort()).toEqual(Object.keys(CASES).sort());
  });

  it.each(fields.flatMap(([name, rules]) => (CASES[name] ?? []).map(([value, refusal]) => [name, JSON.stringify(value), rules, value, refusal] as const)))(
    '%s: %s',
    async (_name, _shown, rules, value, refusal) => {
      expect(await refusalOf(rules, value)).toBe(refusal);
    },
  );

  it('allOf gives the first refusal of its rules', async () => {
    expect(await run(allOf(FIELD_RULES.coupon.amountValue), -1)).toBe('优惠值不能为负数');
    expect(await run(allOf(FIELD_RULES.coupon.amountValue), 30)).toBeNull();
  });

  it.each([
    ['a blank label', ' ', 0, 90, 1, '等级名称无效'],
    ['an empty label keeps the stored one', '', 0, 90, 1, null],
    ['a spending above the ceiling', '金卡', 100_000_001, 90, 1, '升级消费无效'],
    ['a points rate above 100', '金卡', 0, 90, 101, '积分倍率无效'],
    ['within every bound', '金卡', 5000, 90, 1.5, null],
  ])('member level: %s', (_name, label, spending, percent, rate, refusal) => {
    expect(firstRefusal(memberLevelChecks(label, spending, percent, rate))).toBe(refusal);
  });
});
