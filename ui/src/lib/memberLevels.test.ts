import { describe, expect, it } from 'vitest';
import { contrastRatio, TINT_GROUND } from './contrast';
import { LEVEL_OPTIONS, MEMBER_LEVELS, levelBgOf, levelColorOf, levelKeyOf, levelLabelOf, toLevelKey, toLevelLabel } from './memberLevels';

describe('the level label table', () => {
  it('holds the five levels in order', () => {
    expect(MEMBER_LEVELS.map((r) => [r.key, r.label, r.color, r.bg])).toEqual([
      ['normal', '普通会员', '#6a6a6a', '#F5F5F5'],
      ['silver', '银卡会员', '#626b76', '#EDF2F7'],
      ['gold', '金卡会员', '#826547', '#FFF8E1'],
      ['platinum', '钻石会员', '#722ED1', '#F9F0FF'],
      ['diamond', '黑卡会员', '#2D2D2D', '#F0F0F0'],
    ]);
    expect(LEVEL_OPTIONS.map((o) => [o.value, o.label])).toEqual(MEMBER_LEVELS.map((r) => [r.label, r.label]));
  });

  it.each([
    ['platinum', '钻石会员', '#722ED1', '#F9F0FF'],
    ['diamond', '黑卡会员', '#2D2D2D', '#F0F0F0'],
    ['gold', '金卡会员', '#826547', '#FFF8E1'],
  ])('%s is %s in %s on %s', (key, label, color, bg) => {
    expect(levelLabelOf(key)).toBe(label);
    expect(levelKeyOf(label)).toBe(key);
    expect(levelColorOf(label)).toBe(color);
    expect(levelBgOf(label)).toBe(bg);
    expect(toLevelLabel(key)).toBe(label);
    expect(toLevelLabel(label)).toBe(label);
    expect(toLevelKey(label)).toBe(key);
    expect(toLevelKey(key)).toBe(key);
  });

  it('draws every label at 4.5:1 on its badge and on the tags\' tints', () => {
    for (const r of MEMBER_LEVELS) {
      expect(contrastRatio(r.color, r.bg)).toBeGreaterThanOrEqual(4.5);
      expect(contrastRatio(r.color, TINT_GROUND)).toBeGreaterThanOrEqual(4.5);
    }
  });

  it('leaves unknown texts alone and colours them as the normal level', () => {
    expect(levelLabelOf('vip')).toBeUndefined();
    expect(levelKeyOf('vip')).toBeUndefined();
    expect(toLevelLabel('vip')).toBe('vip');
    expect(toLevelKey('超级会员')).toBe('超级会员');
    expect(levelColorOf('vip')).toBe('#6a6a6a');
    expect(levelBgOf('vip')).toBe('#F5F5F5');
  });
});
