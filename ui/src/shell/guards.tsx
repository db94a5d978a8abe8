import { useEffect, useState, type ReactNode } from 'react';
import { Spin } from 'antd';
import { Navigate } from 'react-router-dom';
import { useAppStore } from './appStore';
import { useModuleStore } from './moduleStore';
import { getAuthToken } from './bridge';
import { restoreMobileUser } from './mobileSession';
import { PageErrorBoundary } from './PageErrorBoundary';

export function PageLoadingFallback() {
  return (
    <div className="page-loading" style={{ height: '60vh', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
      <Spin size="large" />
    </div>
  );
}

export function NoPermissionNotice() {
  return (
    <div className="no-permission" style={{ padding: 40, textAlign: 'center' }}>
      <h3>无权限访问</h3>
      <p style={{ color: '#888' }}>当前账号没有打开此功能的权限，请联系管理员在员工权限管理中开通。</p>
    </div>
  );
}

function FullScreenSpin({ tip }: { tip?: string }) {
  return (
    <div className="session-check" style={{ minHeight: '100vh', display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', gap: 12 }}>
      <Spin size="large" />
      {tip && <div style={{ color: '#888' }}>{tip}</div>}
    </div>
  );
}

/**
 * The desktop tree needs a logged-in account that has finished the first-run
 * wizard. An account that still has to change its password counts as not
 * logged in, so a reload cannot step past the change dialog of the login page.
 */
export function DesktopSessionGuard({ children }: { children?: ReactNode }) {
  const user = useAppStore((s) => s.currentUser);
  const onboardingCompleted = useAppStore((s) => s.onboardingCompleted);
  const [ready, setReady] = useState(() => useAppStore.getState().currentUser !== null);

  useEffect(() => {
    if (ready) return;
    let live = true;
    useAppStore
      .getState()
      .initializeApp()
      .finally(() => {
        if (live) setReady(true);
      });
    return () => {
      live = false;
    };
  }, []);

  if (!ready) return <FullScreenSpin tip="正在检查登录状态..." />;
  if (!user || user.mustChangePassword) return <Navigate to="/login" replace />;
  if (!onboardingCompleted) return <Navigate to="/onboarding" replace />;
  return <>{children}</>;
}

export function MobileSessionGuard({ children }: { children?: ReactNode }) {
  const user = useAppStore((s) => s.currentUser);
  const [ready, setReady] = useState(() => useAppStore.getState().currentUser !== null || !getAuthToken());

  useEffect(() => {
    if (ready) return;
    let live = true;
    void restoreMobileUser().finally(() => {
      if (live) setReady(true);
    });
    return () => {
      live = false;
    };
  }, []);

  if (!ready) return <FullScreenSpin />;
  if (!user) return <Navigate to="/m/login" replace />;
  return <>{children}</>;
}

export function PermissionGuard({ permission, element }: { permission: string; element: ReactNode }) {
  useAppStore((s) => s.currentUser);
  const allowed = useAppStore((s) => s.hasPerm)(permission);
  if (!allowed) return <NoPermissionNotice />;
  return <PageErrorBoundary>{element}</PageErrorBoundary>;
}

export function ModuleGuard({ module, permission, element }: { module: string; permission: string; element: ReactNode }) {
  useModuleStore((s) => s.enabledModules);
  const enabled = useModuleStore((s) => s.isModuleEnabled)(module);
  if (!enabled) {
    return (
      <div className="module-disabled" style={{ padding: 40, textAlign: 'center' }}>
        <h3>模块未启用</h3>
        <p style={{ color: '#888' }}>「{module}」模块尚未启用，请在系统设置中开启。</p>
      </div>
    );
  }
  return <PermissionGuard permission={permission} element={element} />;
}
