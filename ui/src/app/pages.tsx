// The page table's rows with their pages attached: each key's component loads on its first
// visit. The rows themselves (paths, guards, menu, tabs) live in the shell's page table.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import { PAGE_ROWS, type PageKey, type PageRowData } from '@/shell/pageTable';

export interface PageRow extends PageRowData {
  page: LazyExoticComponent<ComponentType>;
}

const PAGE_COMPONENTS: Record<PageKey, LazyExoticComponent<ComponentType>> = {
  'login': lazy(() => import('@/pages/login')),
  'onboarding': lazy(() => import('@/pages/onboarding')),
  'mobile/login': lazy(() => import('@/pages/mobile/login')),
  'dashboard': lazy(() => import('@/pages/dashboard')),
  'customer': lazy(() => import('@/pages/customer')),
  'customer/detail': lazy(() => import('@/pages/customer/CustomerDetail')),
  'appointment': lazy(() => import('@/pages/appointment')),
  'billing': lazy(() => import('@/pages/billing')),
  'inventory': lazy(() => import('@/pages/inventory')),
  'analytics': lazy(() => import('@/pages/analytics')),
  'ai': lazy(() => import('@/pages/ai')),
  'settings': lazy(() => import('@/pages/settings')),
  'mobile/dashboard': lazy(() => import('@/pages/mobile/dashboard')),
  'mobile/appointment': lazy(() => import('@/pages/mobile/appointment')),
  'mobile/billing': lazy(() => import('@/pages/mobile/billing')),
  'mobile/customer': lazy(() => import('@/pages/mobile/customer')),
  'mobile/inventory': lazy(() => import('@/pages/mobile/inventory')),
  'mobile/analytics': lazy(() => import('@/pages/mobile/analytics')),
  'mobile/signature': lazy(() => import('@/pages/mobile/signature')),
  'mobile/ai': lazy(() => import('@/pages/mobile/ai')),
  'mobile/attendance': lazy(() => import('@/pages/mobile/attendance')),
  'mobile/profile': lazy(() => import('@/pages/mobile/profile')),
};

export const PAGES: readonly PageRow[] = PAGE_ROWS.map((r) => ({ ...r, page: PAGE_COMPONENTS[r.key] }));
