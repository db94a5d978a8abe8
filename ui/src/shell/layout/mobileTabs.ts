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

/** The heading of each phone page, by the start of its path. */
const PHONE_TITLES: readonly [string, string][] = [
  ['/m/dashboard', '首页'],
  ['/m/appointment', '预约管理'],
  ['/m/billing', '收银开单'],
  ['/m/customer', '客户管理'],
  ['/m/inventory', '进销存'],
  ['/m/analytics', '数据分析'],
  ['/m/signature', '客户签字'],
  ['/m/ai', 'AI 智能体'],
  ['/m/attendance', '考勤打卡'],
  ['/m/profile', '我的'],
];

/** The page heading of a phone path; the store's name stands for any other. */
export function phoneTitle(pathname: string, storeName: string): string {
  return PHONE_TITLES.find(([p]) => pathname === p || pathname.startsWith(`${p}/`))?.[1] ?? storeName;
}
