export interface MobileTab {
  path: string;
  label: string;
  permission: string | null;
  centre: boolean;
}

export const MOBILE_TABS: readonly MobileTab[] = [
  { path: '/m/dashboard', label: '首页', permission: null, centre: false },
  { path: '/m/ai', label: 'AI', permission: 'ai.access', centre: true },
  { path: '/m/profile', label: '我的', permission: null, centre: false },
];

export function visibleMobileTabs(hasPerm: (key: string) => boolean): MobileTab[] {
  return MOBILE_TABS.filter((t) => t.permission === null || hasPerm(t.permission));
}

/** The lit tab: the first kept tab whose path prefixes the current one, else home. */
export function activeMobileTab(tabs: readonly MobileTab[], pathname: string): string {
  return tabs.find((t) => pathname.startsWith(t.path))?.path ?? '/m/dashboard';
}

/** An eight-digit colour: the colour's own six digits with the given alpha byte. */
export function withAlpha(colour: string, alpha: string): string {
  return `${colour.slice(0, 7)}${alpha}`;
}
