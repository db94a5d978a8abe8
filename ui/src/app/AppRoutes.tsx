import { lazy, Suspense } from 'react';
import { App as KitApp } from 'antd';
import { Navigate, Route, Routes, useLocation } from 'react-router-dom';
import { DesktopSessionGuard, MobileSessionGuard, ModuleGuard, PageLoadingFallback, PermissionGuard } from '@/shell/guards';
import { useHostUpdateEvents } from './useHostUpdateEvents';
import type { PageFrame } from '@/shell/pageTable';
import { PAGES, type PageRow } from './pages';

// The frames load with their first page: the login page needs neither.
const DesktopLayout = lazy(() => import('@/shell/layout/DesktopLayout').then((m) => ({ default: m.DesktopLayout })));
const MobileLayout = lazy(() => import('@/shell/layout/MobileLayout').then((m) => ({ default: m.MobileLayout })));

/** A row's page behind its guards: the module guard (which includes the permission guard), the permission guard or none. */
function guardedPage(row: PageRow) {
  const Page = row.page;
  const page = (
    <Suspense fallback={<PageLoadingFallback />}>
      <Page />
    </Suspense>
  );
  if (row.moduleGuard && row.module && row.permission) return <ModuleGuard module={row.module} permission={row.permission} element={page} />;
  if (row.permission) return <PermissionGuard permission={row.permission} element={page} />;
  return page;
}

/** The routes of one frame's rows, paths relative to the frame's own path. */
const routesOf = (frame: PageFrame, prefix: string) =>
  PAGES.filter((r) => r.frame === frame).map((r) => <Route key={r.path} path={r.path.slice(prefix.length)} element={guardedPage(r)} />);

/**
 * The route table. The desktop tree is keyed by the full path, so every
 * desktop navigation starts its frame and page afresh; the phone tree is kept
 * so its frame and signaling connection stay up between pages.
 */
export function AppRoutes() {
  const location = useLocation();
  const { message } = KitApp.useApp();
  useHostUpdateEvents(message);
  const mobile = location.pathname.startsWith('/m');

  return (
    <Routes key={mobile ? 'mobile' : location.pathname}>
      {routesOf('open', '/')}

      <Route
        path="/m"
        element={
          <MobileSessionGuard>
            <Suspense fallback={<PageLoadingFallback />}>
              <MobileLayout />
            </Suspense>
          </MobileSessionGuard>
        }
      >
        <Route index element={<Navigate to="/m/dashboard" replace />} />
        {routesOf('phone', '/m/')}
        {/* An unknown phone path stays on the phone tree. */}
        <Route path="*" element={<Navigate to="/m/dashboard" replace />} />
      </Route>

      <Route
        path="/"
        element={
          <DesktopSessionGuard>
            <Suspense fallback={<PageLoadingFallback />}>
              <DesktopLayout />
            </Suspense>
          </DesktopSessionGuard>
        }
      >
        <Route index element={<Navigate to="/dashboard" replace />} />
        {routesOf('desktop', '/')}
      </Route>

      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
