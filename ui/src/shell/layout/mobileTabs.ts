import type { ReactNode } from 'react';
import { PAGE_ROWS } from '../pageTable';

export interface MobileTab {
  path: string;
  label: string;
  permission: string | null;
  centre: boolean;
  icon?: ReactNode;
}

/** The phone frame's bottom tabs: the page table's tab rows, in table order. */
export const MOBILE_TABS: readonly MobileTab[] = PAGE_ROWS.flatMap((r) =>
  r.tab ? [{ path: r.path, label: r.tab.label, permission: r.tab.gated ? (r.permission ?? null) : null, centre: r.tab.centre, icon: r.tab.icon }] : [],
);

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
