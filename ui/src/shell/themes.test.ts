import { describe, expect, it } from 'vitest';
import { theme as kitTheme } from 'antd';
import { blendOver, buildBeautyColors, contrastRatio, findTheme, KIT_FILL, hexToRgbTriple, primaryGround, textGround, TINT_GROUND, lightenColor, readableOn, THEMES, themeVariables } from './themes';
import { initialTheme } from './themeStore';
import { kitThemeConfig } from '@/shell/kitTheme';
import { themeGroups } from './ThemeSettingsTab';

const theme = (id: string) => findTheme(id)!;

describe('colour helpers', () => {
  it.each([
    ['#B76E79', 0.2, '#eaa1ac'],
    ['#B76E79', 0.35, '#ffc7d2'],
    ['#D4A574', 0.15, '#facb9a'],
    ['#B76E79', 0.55, '#fffaff'],
    ['#B76E79', 0.88, '#ffffff'],
    ['#FAF8F6', 0.03, '#fffffe'],
    ['#1E1E24', 0.05, '#2b2b31'],
    ['B76E79', 0.2, '#eaa1ac'],
    ['#FFF', 0.2, '#FFF'],
  ])('lightenColor(%s, %s) = %s', (colour, amount, expected) => {
    expect(lightenColor(colour, amount)).toBe(expected);
  });

  it.each([
    ['#1E1E24', '30, 30, 36'],
    ['#FFFFFF', '255, 255, 255'],
    ['#FFF', '0, 0, 0'],
  ])('hexToRgbTriple(%s) = %s', (colour, expected) => {
    expect(hexToRgbTriple(colour)).toBe(expected);
  });
});

describe('text contrast', () => {
  it.each([
    ['#FFFFFF', '#000000', 21],
    ['#B76E79', '#FFFFFF', 3.8],
    ['#6B7280', '#FFFFFF', 4.83],
  ])('contrastRatio(%s, %s) = %s', (a, b, ratio) => {
    expect(contrastRatio(a, b)).toBeCloseTo(ratio, 1);
    expect(contrastRatio(b, a)).toBeCloseTo(ratio, 1);
  });

  it.each([
    // already readable: unchanged
    ['#2D2D2D', '#FFFFFF', '#2D2D2D'],
    // darkened on white, every channel scaled alike, so the hue stays
    ['#B76E79', '#FFFFFF', '#a5636d'],
    // lightened on a dark ground
    ['#5C38D8', '#161828', '#886ee3'],
  ])('readableOn(%s, %s) = %s', (colour, ground, expected) => {
    const shade = readableOn(colour, ground);
    expect(shade).toBe(expected);
    expect(contrastRatio(shade, ground)).toBeGreaterThanOrEqual(4.5);
  });

  it.each(THEMES.map((t) => [t.id, t] as const))('%s: text colours read at 4.5:1 on page and card', (_id, t) => {
    const c = buildBeautyColors(t);
    for (const ground of [t.token.colorBgLayout, t.token.colorBgContainer]) {
      for (const text of [c.roseGold, c.darkText, c.secondaryText]) expect(contrastRatio(text, ground)).toBeGreaterThanOrEqual(4.5);
    }
    if (!c.isDark) expect(contrastRatio(c.secondaryText, KIT_FILL)).toBeGreaterThanOrEqual(4.5);
    for (const card of c.statCards) expect(contrastRatio('#FFFFFF', card)).toBeGreaterThanOrEqual(4.5);
    // The theme itself keeps its colour.
    expect(t.token.colorPrimary).toBe(t.preview.primary);
  });
});

describe('palette', () => {
  it('derives the rose-gold palette', () => {
    expect(buildBeautyColors(theme('rose-gold'))).toMatchObject({
      roseGold: '#9f6069',
      roseGoldLight: '#eaa1ac',
      roseGoldLighter: '#ffc7d2',
      champagne: '#D4A574',
      champagneLight: '#facb9a',
      softPink: '#fffaff',
      warmWhite: '#FAF8F6',
      ivory: '#fffffe',
      lightBg: '#ffffff',
      surfaceHover: '#ffffff',
      cardBg: 'rgba(255, 255, 255, 0.85)',
      cardBorder: '#B76E7914',
      shadow: '0 4px 24px #B76E7914',
      shadowHover: '0 8px 32px #B76E7926',
      shadowCard: '0 2px 12px rgba(0,0,0,0.04)',
      isDark: false,
      statCards: ['#9A5060', '#95703c', '#557c8f', '#6E6298'],
    });
  });

  it('derives the dark form for obsidian', () => {
    expect(buildBeautyColors(theme('obsidian'))).toMatchObject({
      roseGoldLight: '#E0607080',
      roseGoldLighter: '#E0607050',
      champagneLight: '#FF8A9880',
      softPink: '#E0607018',
      ivory: '#141418',
      lightBg: '#E0607010',
      surfaceHover: '#2b2b31',
      cardBg: 'rgba(30, 30, 36, 0.85)',
      cardBorder: '#2E2E38',
      shadowCard: '0 2px 12px rgba(0,0,0,0.2)',
      isDark: true,
    });
  });

  it('saturates channels one by one (mint)', () => {
    const mint = buildBeautyColors(theme('mint'));
    expect(mint.roseGoldLighter).toBe('#7ffff3');
    expect(mint.softPink).toBe('#b2ffff');
  });

  it.each([
    ['rose-gold', { '--theme-primary': '#B76E79', '--theme-scrollbar': '#B76E7980', '--theme-card-shadow-hover': '0 8px 32px #B76E7918' }],
    ['obsidian', { '--theme-bg': '#141418', '--theme-scrollbar': '#E0607060', '--theme-card-bg': 'rgba(30, 30, 36, 0.85)', '--theme-card-shadow-hover': '0 8px 32px rgba(0,0,0,0.3)', '--theme-primary-alpha': '#E0607040' }],
  ])('style variables of %s', (id, expected) => {
    expect(themeVariables(theme(id))).toMatchObject(expected);
  });
});

describe('theme list', () => {
  it('holds twelve themes, rose-gold first, with the shared fields equal', () => {
    expect(THEMES.map((t) => t.id)).toEqual([
      'rose-gold', 'sakura', 'champagne', 'jade', 'ocean', 'lavender',
      'obsidian', 'night-aurora', 'carbon', 'mint', 'sunset', 'matcha',
    ]);
    for (const t of THEMES) {
      expect(t.preview.primary).toBe(t.token.colorPrimary);
      expect(contrastRatio(t.sidebar.activeText, t.sidebar.activeBg)).toBeGreaterThanOrEqual(4.5);
      expect(contrastRatio(t.sidebar.text, t.sidebar.bg)).toBeGreaterThanOrEqual(4.5);
      expect(t.gradients.primary).toBe(t.token.colorPrimary);
      expect(t.preview.bg).toBe(t.token.colorBgLayout);
      expect(t.header.bg).toBe(t.token.colorBgContainer);
      expect(t.sidebar.text).toBe(readableOn(t.token.colorTextSecondary, t.sidebar.bg));
      expect(t.header.border).toBe(t.token.colorBorder);
      expect(t.statCards).toHaveLength(4);
    }
  });

  it.each([
    [null, 'rose-gold'],
    ['', 'rose-gold'],
    ['no-such-theme', 'rose-gold'],
    ['carbon', 'carbon'],
  ])('start with stored %j gives %s', (stored, expected) => {
    expect(initialTheme(stored).id).toBe(expected);
  });

  it('groups the tab as light, warm, cool, dark in list order', () => {
    expect(themeGroups(THEMES).map((g) => [g.label, g.themes.map((t) => t.name)])).toEqual([
      ['浅色', ['樱花粉', '薄荷清新']],
      ['暖色', ['玫瑰金', '香槟金', '落日橘']],
      ['冷色', ['翡翠绿', '深海蓝', '薰衣草', '抹茶绿']],
      ['深色', ['黑曜石', '极光夜', '碳素灰']],
    ]);
    expect(themeGroups(THEMES.filter((t) => t.category !== 'warm')).map((g) => g.category)).toEqual(['light', 'cool', 'dark']);
  });
});

describe('text contrast of the status, preset and button colours', () => {
  it.each(THEMES.map((t) => [t.id, t] as const))('%s: each reads at 4.5:1 where it is drawn', (_id, t) => {
    const c = buildBeautyColors(t);
    const kit = kitThemeConfig(t);
    // The colours as the kit derives them, its algorithm run.
    const tokens = kitTheme.getDesignToken(kit) as unknown as Record<string, string>;
    const ground = textGround(t);
    expect(ground).toBe(c.isDark ? blendOver('#FFFFFF', 0.12, t.token.colorBgContainer) : TINT_GROUND);
    // The palette's and the kit's status colours, and the preset tags' text shade.
    for (const text of [c.successGreen, c.warningOrange, c.errorRed, c.infoBlue]) expect(contrastRatio(text, ground)).toBeGreaterThanOrEqual(4.5);
    for (const key of ['colorSuccess', 'colorWarning', 'colorError', 'colorInfo', 'colorLink', 'green7', 'green-7', 'orange7', 'gold7', 'blue7', 'red7']) {
      expect(contrastRatio(tokens[key], ground), key).toBeGreaterThanOrEqual(4.5);
    }
    // White text on the primary ground: the gradient buttons, and a dark theme's kit buttons.
    expect(contrastRatio('#FFFFFF', c.gradientPrimary)).toBeGreaterThanOrEqual(4.5);
    expect(c.gradientPrimary).toBe(primaryGround(t));
    const button = kit.components?.Button as Record<string, unknown>;
    const buttonGround = String(button.colorPrimary ?? tokens.colorPrimary);
    // A dark theme's primary and hints are text on its ground (a light theme's hints: the kit settings' test).
    if (c.isDark) for (const key of ['colorPrimary', 'colorTextPlaceholder', 'colorTextDescription']) expect(contrastRatio(tokens[key], ground), key).toBeGreaterThanOrEqual(4.5);
    expect(contrastRatio('#FFFFFF', buttonGround)).toBeGreaterThanOrEqual(4.5);
    // The chosen left tab's text on its tint over the card.
    const tab = blendOver(t.token.colorPrimary, 0x40 / 255, t.token.colorBgContainer);
    expect(contrastRatio(themeVariables(t)['--theme-primary-text'], tab)).toBeGreaterThanOrEqual(4.5);
  });
});

describe('kit settings', () => {
  it('derives radii and table colours from the theme', () => {
    const light = kitThemeConfig(theme('rose-gold'));
    // The kit's primary is the theme's text shade: white on it and it on the page read at 4.5:1.
    expect(light.token).toMatchObject({ colorPrimary: '#9f6069', borderRadius: 12, fontSize: 14, controlHeight: 40 });
    expect(light.components).toMatchObject({
      Button: { borderRadius: 10, primaryShadow: '0 4px 12px #9f606940' },
      Input: { borderRadius: 10 },
      Select: { borderRadius: 10 },
      Menu: { itemBorderRadius: 10 },
      Card: { borderRadiusLG: 16 },
      Modal: { borderRadiusLG: 20 },
      Table: { borderRadius: 12, headerBg: '#9f606912', rowHoverBg: '#9f606908', headerColor: '#2D2D2D' },
      Tag: { borderRadiusSM: 20 },
    });
    // Hints and descriptions read at 4.5:1 on the kit's grey fill.
    for (const grey of ['colorTextPlaceholder', 'colorTextDescription', 'colorTextTertiary'] as const) {
      expect(contrastRatio(String(light.token?.[grey]), KIT_FILL)).toBeGreaterThanOrEqual(4.5);
    }
    const dark = kitThemeConfig(theme('night-aurora'));
    expect(dark.components?.Table).toMatchObject({ headerBg: '#252530', rowHoverBg: '#252530', borderRadius: 14 });
    expect(dark.algorithm).not.toBe(light.algorithm);
  });
});
