import { describe, expect, it } from 'vitest';
import { navTarget } from './navTarget';

describe('useNav targets', () => {
  it.each([
    // desktop tree: unchanged
    ['/dashboard', '/customer', '/customer'],
    ['/customer/1', '/customer/2', '/customer/2'],
    // phone tree: mapped when the phone tree has the page
    ['/m/dashboard', '/customer', '/m/customer'],
    ['/m/dashboard', '/billing', '/m/billing'],
    ['/m/profile', '/dashboard', '/m/dashboard'],
    ['/m/dashboard', '/m/profile', '/m/profile'],
    // no phone page: left alone
    ['/m/dashboard', '/employee', '/employee'],
    ['/m/dashboard', '/settings', '/settings'],
    ['/m/dashboard', '/customer/abc', '/customer/abc'],
    ['/m/dashboard', '/ai', '/ai'],
  ])('on %s, %s goes to %s', (current, target, expected) => {
    expect(navTarget(current, target)).toBe(expected);
  });
});
