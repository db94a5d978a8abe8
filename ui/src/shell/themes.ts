// The twelve colour themes, the page palette derived from a theme, and the
// style variables that the global stylesheet reads.

export { contrastRatio, KIT_FILL, readableOn, relativeLuminance, TEXT_CONTRAST, TINT_GROUND } from '@/lib/contrast';
import { readableOn, relativeLuminance, TINT_GROUND } from '@/lib/contrast';

export type ThemeCategory = 'light' | 'warm' | 'cool' | 'dark';

export interface ThemeDefinition {
  id: string;
  name: string;
  category: ThemeCategory;
  preview: { primary: string; bg: string; card: string; text: string; accent: string };
  token: {
    colorPrimary: string;
    colorBgLayout: string;
    colorBgContainer: string;
    colorText: string;
    colorTextSecondary: string;
    colorBorder: string;
    borderRadius: number;
  };
  sidebar: { bg: string; activeBg: string; text: string; activeText: string; border: string };
  header: { bg: string; text: string; border: string };
  statCards: [string, string, string, string];
  gradients: { primary: string; pink: string; gold: string; dark: string };
}

// One row per theme: the token colours, then the colours that differ from them.
type Row = [
  id: string,
  name: string,
  category: ThemeCategory,
  primary: string,
  bgLayout: string,
  bgContainer: string,
  text: string,
  textSecondary: string,
  border: string,
  radius: number,
  accent: string,
  sidebarBg: string,
  sidebarActiveBg: string,
  statCards: [string, string, string, string],
  pink: string,
  gold: string,
  dark: string,
];

export interface BeautyColors {
  roseGold: string;
  roseGoldLight: string;
  roseGoldLighter: string;
  champagne: string;
  champagneLight: string;
  softPink: string;
  warmWhite: string;
  ivory: string;
  darkText: string;
  secondaryText: string;
  lightBg: string;
  borderColor: string;
  successGreen: string;
  warningOrange: string;
  errorRed: string;
  infoBlue: string;
  gradientPrimary: string;
  gradientPink: string;
  gradientGold: string;
  gradientDark: string;
  shadow: string;
  shadowHover: string;
  shadowCard: string;
  surface: string;
  surfaceHover: string;
  cardBg: string;
  cardBorder: string;
  isDark: boolean;
  statCards: string[];
}

const ROWS: Row[] = [
  ['rose-gold', '玫瑰金', 'warm', '#B76E79', '#FAF8F6', '#FFFFFF', '#2D2D2D', '#6B7280', '#F0E8E4', 12,
    '#D4A574', '#FFFFFF', '#F5E6E8', ['#9A5060', '#B88A4A', '#5A8498', '#6E6298'], '#E8B4B8', '#D4A574', '#B76E79'],
  ['sakura', '樱花粉', 'light', '#E891A8', '#FFF5F7', '#FFFFFF', '#3D2D32', '#9E8A90', '#FCE4EA', 14,
    '#F4B8C6', '#FFFFFF', '#FDE2E8', ['#C87088', '#D89AB0', '#A85878', '#905070'], '#FADADD', '#E891A8', '#C978A0'],
  ['champagne', '香槟金', 'warm', '#C9A96E', '#FBF8F1', '#FFFFFF', '#2D2A24', '#8A8478', '#EDE6D6', 12,
    '#E0C992', '#FFFFFF', '#F5EDD4', ['#A88B40', '#C0A868', '#8A7238', '#705828'], '#E0C992', '#C9A96E', '#A68B4B'],
  ['jade', '翡翠绿', 'cool', '#2E8B6E', '#F4FAF7', '#FFFFFF', '#1A2E26', '#6B8F80', '#D4EDE3', 12,
    '#5BB89A', '#FFFFFF', '#D4EDE3', ['#1A6B52', '#388878', '#145840', '#2880B8'], '#8FD4BE', '#5BB89A', '#1D6B52'],
  ['ocean', '深海蓝', 'cool', '#3A7BD5', '#F0F5FB', '#FFFFFF', '#1A2332', '#6B8299', '#D4E3F2', 12,
    '#6BA3E8', '#FFFFFF', '#D4E3F2', ['#2858A8', '#4878C8', '#1C4488', '#1A6B52'], '#9DC4F0', '#6BA3E8', '#2558A8'],
  ['lavender', '薰衣草', 'cool', '#8B6BAE', '#F8F5FC', '#FFFFFF', '#2A1F36', '#8E7FA3', '#E4DAF0', 14,
    '#B09ACA', '#FFFFFF', '#E4DAF0', ['#6A4C90', '#8B6BAE', '#503878', '#C87088'], '#D0BCE2', '#B09ACA', '#6B4E8E'],
  ['obsidian', '黑曜石', 'dark', '#E06070', '#141418', '#1E1E24', '#EAEAEA', '#8A8A96', '#2E2E38', 12,
    '#FF8A98', '#1A1A20', '#2A2A34', ['#C04458', '#B88A4A', '#4888C0', '#8870A8'], '#2A2A34', '#D4A574', '#E06070'],
  ['night-aurora', '极光夜', 'dark', '#7C5CFC', '#0D0F1A', '#161828', '#E8E8F0', '#7A7C94', '#252840', 14,
    '#A78BFA', '#12142A', '#1E2044', ['#5C38D8', '#289898', '#C04458', '#D08038'], '#1E2044', '#F0A050', '#5C3CD4'],
  ['carbon', '碳素灰', 'dark', '#4FC3F7', '#121212', '#1E1E1E', '#E0E0E0', '#888888', '#333333', 12,
    '#81D4FA', '#1A1A1A', '#2A2A2A', ['#2898C8', '#60A858', '#D89838', '#C85050'], '#2A2A2A', '#FFB74D', '#0288D1'],
  ['mint', '薄荷清新', 'light', '#26A69A', '#F2FAF9', '#FFFFFF', '#1A2E2C', '#6B9E98', '#D4EFEC', 12,
    '#80CBC4', '#FFFFFF', '#D4EFEC', ['#188878', '#48A098', '#007068', '#D09838'], '#B2DFDB', '#FFB74D', '#00897B'],
  ['sunset', '落日橘', 'warm', '#E8734A', '#FFF8F5', '#FFFFFF', '#2D201A', '#9E7E70', '#F4DDD4', 12,
    '#F4A582', '#FFFFFF', '#F4DDD4', ['#C85830', '#D88058', '#A84420', '#B88A4A'], '#F8C4A8', '#D4A574', '#C85A34'],
  ['matcha', '抹茶绿', 'cool', '#7CB342', '#F8FAF2', '#FFFFFF', '#1E2A14', '#7A8E6B', '#DCE8C8', 12,
    '#AED581', '#FFFFFF', '#DCE8C8', ['#609030', '#80B048', '#487820', '#785848'], '#C5E1A5', '#8D6E63', '#558B2F'],
];

function themeFromRow(r: Row): ThemeDefinition {
  const [id, name, category, primary, bgLayout, bgContainer, text, textSecondary, border, radius,
    accent, sidebarBg, sidebarActiveBg, statCards, pink, gold, dark] = r;
  return {
    id,
    name,
    category,
    preview: { primary, bg: bgLayout, card: bgContainer, text, accent },
    token: {
      colorPrimary: primary,
      colorBgLayout: bgLayout,
      colorBgContainer: bgContainer,
      colorText: text,
      colorTextSecondary: textSecondary,
      colorBorder: border,
      borderRadius: radius,
    },
    // The side menu's entries, and the chosen one on its ground, read at 4.5:1.
    sidebar: { bg: sidebarBg, activeBg: sidebarActiveBg, text: readableOn(textSecondary, sidebarBg), activeText: readableOn(primary, sidebarActiveBg), border },
    header: { bg: bgContainer, text, border },
    statCards,
    gradients: { primary, pink, gold, dark },
  };
}

export const THEMES: readonly ThemeDefinition[] = ROWS.map(themeFromRow);
export const DEFAULT_THEME_ID = 'rose-gold';

export const THEME_CATEGORY_LABELS: Record<ThemeCategory, string> = {
  light: '浅色',
  dark: '深色',
  warm: '暖色',
  cool: '冷色',
};

export function getAllThemes(): readonly ThemeDefinition[] {
  return THEMES;
}

export function findTheme(id: string | null | undefined): ThemeDefinition | undefined {
  return THEMES.find((t) => t.id === id);
}

/**
 * Adds round(255 * amount) to each channel and caps at 255 (no blending
 * toward white, so channels saturate one by one).
 */
export function lightenColor(colour: string, amount: number): string {
  const hex = colour.replace(/^#/, '');
  if (hex.length < 6) return colour;
  const add = Math.round(255 * amount);
  const channel = (i: number) => Math.min(255, parseInt(hex.slice(i, i + 2), 16) + add).toString(16).padStart(2, '0');
  return `#${channel(0)}${channel(2)}${channel(4)}`;
}

/** "#RRGGBB" to "r, g, b"; "0, 0, 0" when fewer than six hex digits are given. */
export function hexToRgbTriple(colour: string): string {
  const hex = colour.replace(/^#/, '');
  if (hex.length < 6) return '0, 0, 0';
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ');
}

/**
 * The theme's colour as text and as the ground of white text (the kit's primary): its own hue,
 * darkened in a light theme until it reads at 4.5:1 on the page, lightened in a dark one.
 */
export function themeTextColor(theme: ThemeDefinition): string {
  const t = theme.token;
  return readableOn(t.colorPrimary, theme.category === 'dark' ? textGround(theme) : t.colorBgLayout);
}

/**
 * The theme's secondary text: read at 4.5:1 on the page and on cards, and in a light theme on the
 * kit's light grey fills and the light tints of tags and counters too.
 */
export function secondaryTextColor(theme: ThemeDefinition): string {
  const t = theme.token;
  if (theme.category === 'dark') return readableOn(t.colorTextSecondary, textGround(theme));
  const ground = relativeLuminance(t.colorBgLayout) < relativeLuminance(TINT_GROUND) ? t.colorBgLayout : TINT_GROUND;
  return readableOn(t.colorTextSecondary, ground);
}

/** The kit's status hues as the first theme set them; each is drawn in its readable shade. */
export const STATUS_HUES = { success: '#52C41A', warning: '#FAAD14', error: '#FF4D4F', info: '#1890FF' } as const;

/**
 * The darkest ground a status or level colour stands on as text: in a light theme the tints of
 * tags and badges, in a dark one the cards.
 */
export function textGround(theme: ThemeDefinition): string {
  // A dark theme's tints lighten its cards: a tenth of white over them is the lightest.
  return theme.category === 'dark' ? blendOver('#FFFFFF', 0.12, theme.token.colorBgContainer) : TINT_GROUND;
}

/** `colour` as text in this theme: its own hue at 4.5:1 on every ground the theme draws text on. */
export function readableIn(theme: ThemeDefinition, colour: string): string {
  return readableOn(colour, textGround(theme));
}

/** The theme's primary as the ground of white text (buttons, the chosen tab): darkened until it reads. */
export function primaryGround(theme: ThemeDefinition): string {
  return readableOn(theme.gradients.primary, '#FFFFFF');
}

/** `colour` laid at `alpha` (0..1) over the opaque `ground`, as "#rrggbb". */
export function blendOver(colour: string, alpha: number, ground: string): string {
  const ch = (c: string, i: number) => parseInt(c.replace(/^#/, '').slice(i, i + 2), 16);
  return `#${[0, 2, 4].map((i) => Math.round(ch(colour, i) * alpha + ch(ground, i) * (1 - alpha)).toString(16).padStart(2, '0')).join('')}`;
}

/** The page palette; the field names keep the first theme's colour names. */
export function buildBeautyColors(theme: ThemeDefinition): BeautyColors {
  const t = theme.token;
  const P = t.colorPrimary;
  const A = theme.preview.accent;
  const dark = theme.category === 'dark';
  return {
    roseGold: themeTextColor(theme),
    roseGoldLight: dark ? `${P}80` : lightenColor(P, 0.2),
    roseGoldLighter: dark ? `${P}50` : lightenColor(P, 0.35),
    champagne: A,
    champagneLight: dark ? `${A}80` : lightenColor(A, 0.15),
    softPink: dark ? `${P}18` : lightenColor(P, 0.55),
    warmWhite: t.colorBgLayout,
    ivory: dark ? t.colorBgLayout : lightenColor(t.colorBgLayout, 0.03),
    darkText: t.colorText,
    secondaryText: secondaryTextColor(theme),
    lightBg: dark ? `${P}10` : lightenColor(P, 0.88),
    borderColor: t.colorBorder,
    // Status colours are text as often as marks: each in its readable shade.
    successGreen: readableIn(theme, STATUS_HUES.success),
    warningOrange: readableIn(theme, STATUS_HUES.warning),
    errorRed: readableIn(theme, STATUS_HUES.error),
    infoBlue: readableIn(theme, STATUS_HUES.info),
    // The primary gradient is the ground of white text.
    gradientPrimary: primaryGround(theme),
    gradientPink: theme.gradients.pink,
    gradientGold: theme.gradients.gold,
    gradientDark: theme.gradients.dark,
    shadow: `0 4px 24px ${P}14`,
    shadowHover: `0 8px 32px ${P}26`,
    shadowCard: dark ? '0 2px 12px rgba(0,0,0,0.2)' : '0 2px 12px rgba(0,0,0,0.04)',
    surface: t.colorBgContainer,
    surfaceHover: lightenColor(t.colorBgContainer, dark ? 0.05 : 0.02),
    cardBg: dark ? `rgba(${hexToRgbTriple(t.colorBgContainer)}, 0.85)` : 'rgba(255, 255, 255, 0.85)',
    cardBorder: dark ? t.colorBorder : `${P}14`,
    isDark: dark,
    // The figure cards carry white text.
    statCards: theme.statCards.map((card) => readableOn(card, '#FFFFFF')),
  };
}

/** The style variables of a theme, as set on the document's root element. */
export function themeVariables(theme: ThemeDefinition): Record<string, string> {
  const t = theme.token;
  const P = t.colorPrimary;
  const dark = theme.category === 'dark';
  return {
    '--theme-bg': t.colorBgLayout,
    '--theme-primary': P,
    '--theme-scrollbar': dark ? `${P}60` : `${P}80`,
    '--theme-text': t.colorText,
    '--theme-card-bg': dark ? `rgba(${hexToRgbTriple(t.colorBgContainer)}, 0.85)` : 'rgba(255, 255, 255, 0.85)',
    '--theme-card-border': dark ? t.colorBorder : `${P}14`,
    '--theme-card-shadow': dark ? '0 2px 12px rgba(0,0,0,0.2)' : '0 2px 12px rgba(0,0,0,0.04)',
    '--theme-card-shadow-hover': dark ? '0 8px 32px rgba(0,0,0,0.3)' : `0 8px 32px ${P}18`,
    '--theme-gradient-primary': primaryGround(theme),
    // The chosen left tab's text: the primary on its own tint over the card.
    '--theme-primary-text': readableOn(P, blendOver(P, 0x40 / 255, t.colorBgContainer)),
    '--theme-gradient-pink': theme.gradients.pink,
    '--theme-primary-alpha': `${P}40`,
  };
}

export function applyThemeVariables(theme: ThemeDefinition): void {
  if (typeof document === 'undefined') return;
  const root = document.documentElement;
  for (const [name, value] of Object.entries(themeVariables(theme))) root.style.setProperty(name, value);
  root.style.colorScheme = theme.category === 'dark' ? 'dark' : 'light';
}
