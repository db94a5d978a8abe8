// The component kit's settings for a theme.
import { theme as antdTheme, type ThemeConfig } from 'antd';
import { KIT_FILL, readableOn, secondaryTextColor, themeTextColor, type ThemeDefinition } from '@/shell/themes';

export const KIT_FONT_FAMILY = "'Noto Sans SC', -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif";

export function kitThemeConfig(theme: ThemeDefinition): ThemeConfig {
  const t = theme.token;
  const r = t.borderRadius;
  const dark = theme.category === 'dark';
  // A light theme's primary carries white text (buttons, tags) and is link text on white: its
  // readable shade serves both. A dark theme's own colour already reads on its ground.
  const primary = dark ? t.colorPrimary : themeTextColor(theme);
  return {
    algorithm: dark ? antdTheme.darkAlgorithm : antdTheme.defaultAlgorithm,
    token: {
      colorPrimary: primary,
      colorBgLayout: t.colorBgLayout,
      colorBgContainer: t.colorBgContainer,
      colorText: t.colorText,
      colorTextSecondary: secondaryTextColor(theme),
      // The kit's own placeholder and description greys read at 1.8:1 and 3.4:1 on white; hints
      // and empty-list notes are text too.
      ...(dark
        ? {}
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
      Button: { primaryShadow: `0 4px 12px ${primary}40`, borderRadius: r - 2 },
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
      Tag: { borderRadiusSM: 20 },
    },
  };
}
