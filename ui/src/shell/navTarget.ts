// Desktop links written by pages lead to the matching phone page on /m.

export const MOBILE_ROUTE_MAP: Record<string, string> = {
  '/dashboard': '/m/dashboard',
  '/customer': '/m/customer',
  '/appointment': '/m/appointment',
  '/billing': '/m/billing',
  '/inventory': '/m/inventory',
  '/analytics': '/m/analytics',
  '/employee': '/m/employee',
  '/settings': '/m/settings',
};

/** Paths that the phone tree has a page for. */
export const PHONE_ROUTES: readonly string[] = [
  '/m/login',
  '/m/dashboard',
  '/m/appointment',
  '/m/billing',
  '/m/customer',
  '/m/inventory',
  '/m/analytics',
  '/m/signature',
  '/m/ai',
  '/m/attendance',
  '/m/profile',
  '/m/profile/commission',
  '/m/profile/services',
];

function hasPhoneRoute(path: string): boolean {
  const bare = path.split(/[?#]/)[0];
  return bare === '/m' || PHONE_ROUTES.includes(bare);
}

/**
 * Where a link goes from the given current path. On the phone tree a desktop
 * target becomes its phone page only when the phone tree has that page;
 * targets without one are left as they are.
 */
export function navTarget(currentPath: string, target: string): string {
  if (!currentPath.startsWith('/m')) return target;
  if (target.startsWith('/m')) return target;
  const mapped = MOBILE_ROUTE_MAP[target];
  if (mapped !== undefined) return hasPhoneRoute(mapped) ? mapped : target;
  if (target.startsWith('/customer/')) {
    const phone = `/m${target}`;
    return hasPhoneRoute(phone) ? phone : target;
  }
  return target;
}
