// Every page is loaded on its first visit.
import { lazy } from 'react';

export const LoginPage = lazy(() => import('@/pages/login'));
export const OnboardingPage = lazy(() => import('@/pages/onboarding'));
export const DashboardPage = lazy(() => import('@/pages/dashboard'));
export const CustomerPage = lazy(() => import('@/pages/customer'));
export const CustomerDetailPage = lazy(() => import('@/pages/customer/CustomerDetail'));
export const AppointmentPage = lazy(() => import('@/pages/appointment'));
export const BillingPage = lazy(() => import('@/pages/billing'));
export const InventoryPage = lazy(() => import('@/pages/inventory'));
export const AnalyticsPage = lazy(() => import('@/pages/analytics'));
export const SettingsPage = lazy(() => import('@/pages/settings'));
export const AiPage = lazy(() => import('@/pages/ai'));

export const MobileLoginPage = lazy(() => import('@/pages/mobile/Login'));
export const MobileDashboardPage = lazy(() => import('@/pages/mobile/Dashboard'));
export const MobileAppointmentsPage = lazy(() => import('@/pages/mobile/Appointments'));
export const MobileBillingPage = lazy(() => import('@/pages/mobile/Billing'));
export const MobileCustomersPage = lazy(() => import('@/pages/mobile/Customers'));
export const MobileInventoryPage = lazy(() => import('@/pages/mobile/Inventory'));
export const MobileAnalyticsPage = lazy(() => import('@/pages/mobile/Analytics'));
export const MobileSignaturePage = lazy(() => import('@/pages/mobile/Signature'));
export const MobileAiPage = lazy(() => import('@/pages/mobile/AI'));
export const MobileAttendancePage = lazy(() => import('@/pages/mobile/Attendance'));
export const MobileProfilePage = lazy(() => import('@/pages/mobile/Profile'));
