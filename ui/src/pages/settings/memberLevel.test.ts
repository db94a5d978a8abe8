import { describe, expect, it } from 'vitest';
import { buildLevelConfig, fieldNumber, joinBenefits, levelCardTexts, levelRefusal, parseBenefits, splitBenefits, startEdit, type MemberLevelRow, type PendingLevel } from './memberLevel';

const row = (over: Partial<MemberLevelRow>): MemberLevelRow => ({
  level: 'gold',
  label: '金卡会员',
  color: '#D4A574',
  min_spending: 10000,
  discount_rate: 0.9,
  points_rate: 1.5,
  benefits: '["生日双倍积分","专属折扣","优先预约"]',
  icon: 'crown',
  sort_order: 2,
  ...over,
});

describe('level card texts', () => {
  it.each([
    [row({ level: 'normal', min_spending: 0, discount_rate: 1, points_rate: 1, benefits: '[]' }), '¥0', '100%', '', '1x', []],
    [row({ min_spending: 3000, discount_rate: 0.95, points_rate: 1.2, benefits: '["生日双倍积分"]' }), '¥3000', '95%', ' (省5%)', '1.2x', ['生日双倍积分']],
    [row({ discount_rate: 1.2, benefits: '' }), '¥10000', '120%', '', '1.5x', []],
    [row({ discount_rate: 0.885, benefits: 'not json' }), '¥10000', '89%', ' (省12%)', '1.5x', []],
  ])('%#', (r, threshold, discount, saving, points, benefits) => {
    expect(levelCardTexts(r)).toEqual({ threshold, discount, saving, points, benefits });
  });
});

describe('the level editor', () => {
  it('starts from the stored row', () => {
    const p = startEdit(row({ points_rate: 1.46 }));
    expect(p).toEqual({ label: '金卡会员', color: '#D4A574', min_spending: 10000, discountPercent: 90, pointsRate: 1.5, benefits: ['生日双倍积分', '专属折扣', '优先预约'] });
    expect(joinBenefits(p.benefits)).toBe('生日双倍积分，专属折扣，优先预约');
  });

  it.each([
    ['生日双倍积分,专属折扣，优先预约', ['生日双倍积分', '专属折扣', '优先预约']],
    ['a,,b，，c', ['a', 'b', 'c']],
    [' a , b', [' a ', ' b']],
    ['', []],
  ])('benefits %j split into %j', (text, list) => expect(splitBenefits(text)).toEqual(list));

  it.each([
    ['', 0],
    [null, 0],
    [12.5, 12.5],
    ['7', 7],
  ])('number field %j reads %j', (v, n) => expect(fieldNumber(v)).toBe(n));

  it.each([
    [{ discountPercent: 0 }, { discount_rate: 1.0 }],
    [{ discountPercent: null }, { discount_rate: 1.0 }],
    [{ discountPercent: 120 }, { discount_rate: 1.2 }],
    [{ pointsRate: 0 }, { points_rate: 1 }],
    [{ min_spending: 0 }, { min_spending: 0 }],
    [{ min_spending: null }, { min_spending: 10000 }],
    [{ label: '' }, { label: '金卡会员' }],
    [{ label: '尊享卡' }, { label: '尊享卡' }],
    [{ benefits: [] }, { benefits: '[]' }],
  ])('saving %j sends %j', (over, sent) => {
    const r = row({});
    const config = buildLevelConfig(r, { ...startEdit(r), ...over });
    expect(config).toMatchObject(sent);
    expect(config).toMatchObject({ level: 'gold', color: '#D4A574', icon: 'crown', sort_order: 2 });
  });

  it('writes benefits as a compact array with the characters as they are', () => {
    const r = row({});
    expect(buildLevelConfig(r, startEdit(r)).benefits).toBe('["生日双倍积分","专属折扣","优先预约"]');
    expect(parseBenefits('[1,"a"]')).toEqual(['a']);
  });
});

describe('levelRefusal', () => {
  const base: PendingLevel = { label: '金卡', color: '#FFD700', min_spending: 5000, discountPercent: 90, pointsRate: 1.5, benefits: [] };
  it.each([
    ['valid values', {}, null],
    ['an emptied discount saves the full price', { discountPercent: 0 }, null],
    ['the full price', { discountPercent: 100 }, null],
    ['a discount above 100 %', { discountPercent: 150 }, '折扣须在0到100%之间'],
    ['a negative discount', { discountPercent: -5 }, '折扣须在0到100%之间'],
    ['a negative points multiplier', { pointsRate: -1 }, '积分倍率不能为负数'],
    ['a negative threshold', { min_spending: -1 }, '升级消费不能为负数'],
  ] as const)('%s', (_name, patch, expected) => {
    expect(levelRefusal({ ...base, ...patch })).toBe(expected);
  });
});
