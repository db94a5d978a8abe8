// The component kit's settings for a theme.
import { theme as antdTheme, type ThemeConfig } from 'antd';
import { KIT_FILL, primaryGround, readableIn, readableOn, secondaryTextColor, STATUS_HUES, textGround, themeTextColor, type ThemeDefinition } from '@/shell/themes';

// The preset colours a tag can be given by name; their text shade (the 7th of ten) is drawn
// readable, as the status colours are.
const PRESET_COLOURS = ['blue', 'purple', 'cyan', 'green', 'magenta', 'pink', 'red', 'orange', 'yellow', 'volcano', 'geekblue', 'lime', 'gold'] as const;

type Tokens = Record<string, string>;

/**
 * The preset tags' text shades of the kit's algorithm (under both of the kit's names for them),
 * each readable on the theme's text ground.
 */
function presetTextShades(theme: ThemeDefinition, base: Tokens): Tokens {
  return Object.fromEntries(
    PRESET_COLOURS.flatMap((name) => {
      const shade = readableOn(base[`${name}7`], textGround(theme));
      return [[`${name}7`, shade], [`${name}-7`, shade]];
    }),
  );
}

/**
 * The status colours in their readable shades. The kit derives a status's light tints from its
 * colour, and a darker colour would muddy them: the tints stay the kit's own.
 */
function statusTokens(theme: ThemeDefinition, base: Tokens): Tokens {
  const tokens: Tokens = {};
  for (const [name, hue] of [['Success', STATUS_HUES.success], ['Warning', STATUS_HUES.warning], ['Error', STATUS_HUES.error], ['Info', STATUS_HUES.info]] as const) {
    tokens[`color${name}`] = readableIn(theme, hue);
    for (const tint of ['Bg', 'BgHover', 'Border', 'BorderHover']) tokens[`color${name}${tint}`] = base[`color${name}${tint}`];
  }
  tokens.colorLink = tokens.colorInfo;
  return tokens;
}

// The kit's derived colours that are drawn as text: in a dark theme its algorithm darkens the
// status and primary colours it is given, so they are made readable after it has run.
const DERIVED_TEXT_KEYS = ['colorPrimary', 'colorSuccess', 'colorWarning', 'colorError', 'colorInfo', 'colorLink', 'colorLinkHover', 'colorLinkActive', 'colorErrorText', 'colorSuccessText', 'colorWarningText', 'colorInfoText', 'colorPrimaryText'];

const darkAlgorithms = new Map<string, NonNullable<ThemeConfig['algorithm']>>();

/** The kit's dark algorithm with its text colours drawn readable on the theme's text ground (one per theme, so the kit's style cache holds). */
function readableDarkAlgorithm(theme: ThemeDefinition): NonNullable<ThemeConfig['algorithm']> {
  let algorithm = darkAlgorithms.get(theme.id);
  if (!algorithm) {
    const ground = textGround(theme);
    algorithm = ((seed, map) => {
      const derived = antdTheme.darkAlgorithm(seed, map) as unknown as Tokens;
      const fixed: Tokens = { ...derived };
      const keys = [...DERIVED_TEXT_KEYS, ...PRESET_COLOURS.flatMap((name) => [`${name}7`, `${name}-7`])];
      for (const key of keys) if (/^#[0-9a-f]{6}$/i.test(fixed[key] ?? '')) fixed[key] = readableOn(fixed[key], ground);
      return fixed as unknown as ReturnType<typeof antdTheme.darkAlgorithm>;
    }) as NonNullable<ThemeConfig['algorithm']>;
    darkAlgorithms.set(theme.id, algorithm);
  }
  return algorithm;
}

const kitTokenSets = new Map<boolean, Tokens>();

/** The kit's own colours under its light or its dark algorithm, worked out once. */
function kitTokens(dark: boolean): Tokens {
  let tokens = kitTokenSets.get(dark);
  if (!tokens) {
    tokens = antdTheme.getDesignToken({ algorithm: dark ? antdTheme.darkAlgorithm : antdTheme.defaultAlgorithm }) as unknown as Tokens;
    kitTokenSets.set(dark, tokens);
  }
  return tokens;
}

export const KIT_FONT_FAMILY = "'Noto Sans SC', -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif";

export function kitThemeConfig(theme: ThemeDefinition): ThemeConfig {
  const t = theme.token;
  const r = t.borderRadius;
  const dark = theme.category === 'dark';
  // A light theme's primary carries white text (buttons, tags) and is link text on white: its
  // readable shade serves both. A dark theme's own colour already reads on its ground.
  const primary = dark ? t.colorPrimary : themeTextColor(theme);
  const algorithm = dark ? readableDarkAlgorithm(theme) : antdTheme.defaultAlgorithm;
  // The status and preset colours are text too (tags, danger and link buttons, form errors).
  const base = kitTokens(dark);
  // A dark theme's bright primary reads as text on its ground but not under white text: its
  // buttons and solid tags take the shade that white reads on.
  const ground = primaryGround(theme);
  const whiteTextGround = dark ? { colorPrimary: ground, colorPrimaryHover: ground, colorPrimaryActive: ground } : {};
  return {
    algorithm,
    token: {
      colorPrimary: primary,
      ...statusTokens(theme, base),
      ...presetTextShades(theme, base),
      colorBgLayout: t.colorBgLayout,
      colorBgContainer: t.colorBgContainer,
      colorText: t.colorText,
      colorTextSecondary: secondaryTextColor(theme),
      // The kit's own placeholder and description greys read at 1.8:1 and 3.4:1 on white; hints
      // and empty-list notes are text too.
      ...(dark
        ? {
            colorTextPlaceholder: secondaryTextColor(theme),
            colorTextDescription: secondaryTextColor(theme),
            colorTextTertiary: secondaryTextColor(theme),
          }
        : {
            colorTextPlaceholder: readableOn('#BFBFBF', KIT_FILL),
            colorTextDescription: readableOn('#8C8C8C', KIT_FILL),
            colorTextTertiary: readableOn('#8C8C8C', KIT_FILL),
          }),
      borderRadius: r,
      fontFamily: KIT_FONT_FAMILY,
      fontSize: 14,
      controlHeight: 40,
    },
    components: {
      Button: { primaryShadow: `0 4px 12px ${primary}40`, borderRadius: r - 2, ...whiteTextGround },
      Card: { borderRadiusLG: r + 4 },
      Input: { borderRadius: r - 2 },
      Select: { borderRadius: r - 2 },
      Table: {
        borderRadius: r,
        headerBg: dark ? '#252530' : `${primary}12`,
        headerColor: t.colorText,
        rowHoverBg: dark ? '#252530' : `${primary}08`,
      },
      // The chosen entry on the theme's own ground, in its readable shade.
      Menu: { itemBorderRadius: r - 2, itemSelectedBg: theme.sidebar.activeBg, itemSelectedColor: theme.sidebar.activeText },
      Modal: { borderRadiusLG: r + 8 },
      Tag: { borderRadiusSM: 20, ...whiteTextGround },
    },
  };
}
