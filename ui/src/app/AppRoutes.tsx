import { Suspense, type ComponentType, type LazyExoticComponent } from 'react';
import { App as KitApp } from 'antd';
import { Navigate, Route, Routes, useLocation } from 'react-router-dom';
import { DesktopSessionGuard, MobileSessionGuard, ModuleGuard, PageLoadingFallback, PermissionGuard } from '@/shell/guards';
import { DesktopLayout } from '@/shell/layout/DesktopLayout';
import { MobileLayout } from '@/shell/layout/MobileLayout';
import { useHostUpdateEvents } from './useHostUpdateEvents';
import * as P from './pages';

type Page = LazyExoticComponent<ComponentType>;

const load = (Page: Page) => (
  <Suspense fallback={<PageLoadingFallback />}>
    <Page />
  </Suspense>
);
const guarded = (permission: string, Page: Page) => <PermissionGuard permission={permission} element={load(Page)} />;
const moduled = (module: string, permission: string, Page: Page) => (
  <ModuleGuard module={module} permission={permission} element={load(Page)} />
);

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
      <Route path="/login" element={load(P.LoginPage)} />
      <Route path="/onboarding" element={load(P.OnboardingPage)} />
      <Route path="/m/login" element={load(P.MobileLoginPage)} />

      <Route
        path="/m"
        element={
          <MobileSessionGuard>
            <MobileLayout />
          </MobileSessionGuard>
        }
      >
        <Route index element={<Navigate to="/m/dashboard" replace />} />
        <Route path="dashboard" element={guarded('dashboard.view', P.MobileDashboardPage)} />
        <Route path="appointment" element={guarded('appointment.view', P.MobileAppointmentsPage)} />
        <Route path="billing" element={guarded('billing.view', P.MobileBillingPage)} />
        <Route path="customer" element={guarded('customer.view', P.MobileCustomersPage)} />
        <Route path="inventory" element={guarded('inventory.view', P.MobileInventoryPage)} />
        <Route path="analytics" element={guarded('analytics.view', P.MobileAnalyticsPage)} />
        <Route path="signature" element={load(P.MobileSignaturePage)} />
        <Route path="ai" element={guarded('ai.access', P.MobileAiPage)} />
        <Route path="attendance" element={load(P.MobileAttendancePage)} />
        <Route path="profile" element={load(P.MobileProfilePage)} />
        <Route path="profile/commission" element={load(P.MobileProfilePage)} />
        <Route path="profile/services" element={load(P.MobileProfilePage)} />
        {/* An unknown phone path stays on the phone tree. */}
        <Route path="*" element={<Navigate to="/m/dashboard" replace />} />
      </Route>

      <Route
        path="/"
        element={
          <DesktopSessionGuard>
            <DesktopLayout />
          </DesktopSessionGuard>
        }
      >
        <Route index element={<Navigate to="/dashboard" replace />} />
        <Route path="dashboard" element={guarded('dashboard.view', P.DashboardPage)} />
        <Route path="customer" element={moduled('customer', 'customer.view', P.CustomerPage)} />
        <Route path="customer/:id" element={moduled('customer', 'customer.view', P.CustomerDetailPage)} />
        <Route path="appointment" element={moduled('appointment', 'appointment.view', P.AppointmentPage)} />
        <Route path="billing" element={moduled('billing', 'billing.view', P.BillingPage)} />
        <Route path="inventory" element={moduled('inventory', 'inventory.view', P.InventoryPage)} />
        <Route path="analytics" element={moduled('analytics', 'analytics.view', P.AnalyticsPage)} />
        <Route path="settings" element={guarded('settings.access', P.SettingsPage)} />
        <Route path="ai" element={guarded('ai.access', P.AiPage)} />
      </Route>

      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
