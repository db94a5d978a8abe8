// The selected theme: applied before anything is drawn, remembered on this
// device, and on phones following the store's phone theme.
import { create } from 'zustand';
import { readStored, STORAGE_KEYS, writeStored } from '@/lib/storage';
import { callCommand, isDesktopHost, isMobilePath, lanGet } from './bridge';
import { unwrapObject } from './reply';
import {
  applyThemeVariables,
  buildBeautyColors,
  DEFAULT_THEME_ID,
  findTheme,
  getAllThemes,
  readableIn,
  THEMES,
  type BeautyColors,
  type ThemeDefinition,
} from './themes';

export const THEME_STORAGE_KEY = STORAGE_KEYS.theme;

export interface ThemeState {
  currentThemeId: string;
  currentTheme: ThemeDefinition;
  beautyColors: BeautyColors;
  setTheme: (id: string) => void;
  getAllThemes: () => readonly ThemeDefinition[];
  syncFromServer: () => Promise<void>;
}


function applyToDocument(theme: ThemeDefinition): void {
  applyThemeVariables(theme);
  if (typeof document !== 'undefined') document.documentElement.setAttribute('data-theme', theme.id);
}

/** The theme in force at start: the stored id, else the default, else the first. */
export function initialTheme(stored: string | null): ThemeDefinition {
  return findTheme(stored && stored !== '' ? stored : DEFAULT_THEME_ID) ?? THEMES[0];
}

const pickMobileTheme = (reply: unknown): unknown => unwrapObject(reply).mobile_theme;

/**
 * The store's phone theme. On the LAN road it comes from the open module
 * configuration route, which every device may read; the bridge command is
 * only tried when that route is not there (an older service).
 */
async function fetchMobileTheme(): Promise<unknown> {
  if (isDesktopHost && !isMobilePath()) return pickMobileTheme(await callCommand('get_module_config'));
  try {
    return pickMobileTheme(await lanGet('/api/config/modules', { auth: false }));
  } catch {
    // fall through to the bridge
  }
  return pickMobileTheme(await callCommand('get_module_config'));
}

const start = initialTheme(readStored('theme'));
applyToDocument(start);

export const useThemeStore = create<ThemeState>()((set, get) => ({
  currentThemeId: start.id,
  currentTheme: start,
  beautyColors: buildBeautyColors(start),

  setTheme: (id) => {
    const theme = findTheme(id);
    if (!theme) return;
    writeStored('theme', id); // unavailable storage: the choice lasts for this page only
    applyToDocument(theme);
    set({ currentThemeId: theme.id, currentTheme: theme, beautyColors: buildBeautyColors(theme) });
  },

  getAllThemes,

  syncFromServer: async () => {
    try {
      const id = await fetchMobileTheme();
      if (typeof id === 'string' && id !== '' && id !== get().currentThemeId) get().setTheme(id);
    } catch {
      // keep the device's own choice
    }
  },
}));

/** The current palette; re-renders the caller when the theme changes. */
export function useBeautyColors(): BeautyColors {
  return useThemeStore((s) => s.beautyColors);
}

/**
 * A fixed hue (a status table's) as text in the current theme: its own shade that reads there.
 * Tints and borders keep the hue itself.
 */
export function useTextColor(): (hue: string) => string {
  const theme = useThemeStore((s) => s.currentTheme);
  return (hue) => readableIn(theme, hue);
}

/** The first theme's palette, for constant tables built before any theme is known. */
export const defaultBeautyColors: BeautyColors = buildBeautyColors(THEMES[0]);
