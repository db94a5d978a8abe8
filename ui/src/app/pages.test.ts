import { describe, expect, it } from 'vitest';
import { PAGES } from './pages';
import { MOBILE_TABS } from '@/shell/layout/mobileTabs';

describe('the page table', () => {
  it('holds each path once, each frame under its own prefix', () => {
    const paths = PAGES.map((r) => r.path);
    expect(new Set(paths).size).toBe(paths.length);
    for (const r of PAGES) {
      if (r.frame === 'phone') expect(r.path.startsWith('/m/')).toBe(true);
      if (r.frame === 'desktop') expect(r.path.startsWith('/m')).toBe(false);
    }
    expect(PAGES.filter((r) => r.frame === 'open').map((r) => r.path)).toEqual(['/login', '/onboarding', '/m/login']);
  });

  it('guards by module exactly the five optional module pages and the customer detail', () => {
    expect(PAGES.filter((r) => r.moduleGuard).map((r) => r.path)).toEqual([
      '/customer',
      '/customer/:id',
      '/appointment',
      '/billing',
      '/inventory',
      '/analytics',
    ]);
    for (const r of PAGES) if (r.moduleGuard) expect(r.module && r.permission).toBeTruthy();
  });

  it('gives every desktop page a permission and leaves signature, attendance and profile to the session', () => {
    for (const r of PAGES) if (r.frame === 'desktop') expect(r.permission).toBeTruthy();
    expect(PAGES.filter((r) => r.frame === 'phone' && !r.permission).map((r) => r.path)).toEqual([
      '/m/signature',
      '/m/attendance',
      '/m/profile',
      '/m/profile/commission',
      '/m/profile/services',
    ]);
  });

  it('draws the phone tabs 首页, AI (centre, behind ai.access) and 我的', () => {
    expect(MOBILE_TABS.map((t) => [t.path, t.label, t.permission, t.centre])).toEqual([
      ['/m/dashboard', '首页', null, false],
      ['/m/ai', 'AI', 'ai.access', true],
      ['/m/profile', '我的', null, false],
    ]);
  });
});
