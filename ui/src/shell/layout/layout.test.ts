import { describe, expect, it } from 'vitest';
import { layoutSizesFor } from './sizes';
import { signaturePath, signatureSummary } from './signatureLink';
import { activeMobileTab, phoneTitle, visibleMobileTabs, withAlpha } from './mobileTabs';
import { visibleSidebarModules } from './Sidebar';
import { useModuleStore } from '../moduleStore';

describe('desktop size steps', () => {
  it.each([
    [1200, [200, 64, 12, 56]],
    [1279, [200, 64, 12, 56]],
    [1280, [220, 72, 16, 60]],
    [1439, [220, 72, 16, 60]],
    [1440, [260, 80, 24, 64]],
    [1920, [260, 80, 24, 64]],
  ])('%i px', (width, [sidebarWidth, collapsedWidth, contentMargin, headerHeight]) => {
    expect(layoutSizesFor(width)).toEqual({ sidebarWidth, collapsedWidth, contentMargin, headerHeight });
  });
});

describe('side menu entries', () => {
  const modules = useModuleStore.getState().getEnabledSidebarModules();
  const labels = (keys: string[] | '*') =>
    visibleSidebarModules(modules, (k) => keys === '*' || keys.includes(k)).map((m) => m.label);

  it('shows every entry to an administrator, in catalogue order', () => {
    expect(labels('*')).toEqual(['首页仪表盘', '客户管理', '预约管理', '收银结账', '进销存管理', '数据统计', 'AI 智能体', '系统设置']);
  });

  it('drops entries whose key the account lacks', () => {
    expect(labels(['dashboard.view', 'settings.access'])).toEqual(['首页仪表盘', '系统设置']);
  });
});

describe('phone tabs', () => {
  it.each([
    [['ai.access'], '/m/billing', ['/m/dashboard', '/m/ai', '/m/profile'], '/m/dashboard'],
    [['ai.access'], '/m/ai', ['/m/dashboard', '/m/ai', '/m/profile'], '/m/ai'],
    [[], '/m/profile/commission', ['/m/dashboard', '/m/profile'], '/m/profile'],
    [[], '/m/ai', ['/m/dashboard', '/m/profile'], '/m/dashboard'],
  ])('keys %j on %s', (keys, path, tabs, active) => {
    const kept = visibleMobileTabs((k) => (keys as string[]).includes(k));
    expect(kept.map((t) => t.path)).toEqual(tabs);
    expect(activeMobileTab(kept, path)).toBe(active);
  });

  it.each([
    ['/m/dashboard', '首页'],
    ['/m/profile/commission', '我的'],
    ['/m/billing', '收银开单'],
    ['/m/aisle', '花漾'],
    ['/m', '花漾'],
  ])('the heading of %s is %s', (path, title) => expect(phoneTitle(path, '花漾')).toBe(title));

  it('replaces an existing alpha byte', () => {
    expect(withAlpha('#E0607080', 'cc')).toBe('#E06070cc');
    expect(withAlpha('#eaa1ac', '20')).toBe('#eaa1ac20');
  });
});

describe('signature request', () => {
  it.each([
    [{ order_id: 'o-1', customer_name: '张 三', amount: 128 }, '/m/signature?orderId=o-1&customerName=%E5%BC%A0%20%E4%B8%89&amount=128'],
    [{ order_id: 'a&b=c?d#e' }, '/m/signature?orderId=a%26b%3Dc%3Fd%23e&customerName=&amount='],
    [{ order_id: 'o-2', amount: 0 }, '/m/signature?orderId=o-2&customerName=&amount='],
    [{ order_id: 'o-3', amount: 99.5 }, '/m/signature?orderId=o-3&customerName=&amount=99.5'],
    [{ order_id: 'o-4', order_no: 'ORD20250314-0001' }, '/m/signature?orderId=o-4&customerName=&amount=&orderNo=ORD20250314-0001'],
  ])('%j leads to %s', (request, expected) => {
    expect(signaturePath(request)).toBe(expected);
  });

  it.each([
    [{ order_id: 'abcdef123456', order_no: 'NO-1', customer_name: '李娜', amount: 128 }, { orderNo: 'NO-1', customer: '李娜', amount: '¥128.00' }],
    [{ order_id: 'abcdef123456' }, { orderNo: 'abcdef12', customer: '-', amount: '¥-' }],
    [{ order_id: '', amount: 0 }, { orderNo: '-', customer: '-', amount: '¥0.00' }],
  ])('sheet rows %#', (request, expected) => {
    expect(signatureSummary(request)).toEqual(expected);
  });
});
