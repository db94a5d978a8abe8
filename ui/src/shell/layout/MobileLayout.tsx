import { useEffect, useState } from 'react';
import { BellOutlined, UserOutlined } from '@ant-design/icons';
import { Outlet, useLocation, useNavigate } from 'react-router-dom';
import { isGuestAccount, useAppStore } from '../appStore';
import { useBeautyColors, useThemeStore } from '../themeStore';
import {
  connectSignaling,
  disconnectSignaling,
  setSignatureRequestHandler,
  type SignatureRequest,
} from '../signaling';
import { getGreeting } from '@/lib/greeting';
import { pressable } from '@/lib/pressable';
import { SignatureRequestSheet } from './SignatureRequestSheet';
import { openedFrom, signaturePath } from './signatureLink';
import { activeMobileTab, phoneTitle, visibleMobileTabs, withAlpha } from './mobileTabs';
import { MobileTabBar } from './MobileTabBar';

// Read by screen readers, not drawn: the top bar already shows where the user is.
const VISUALLY_HIDDEN = { position: 'absolute', width: 1, height: 1, margin: -1, padding: 0, overflow: 'hidden', clip: 'rect(0 0 0 0)', whiteSpace: 'nowrap', border: 0 } as const;

/** Top bar, the matched phone page and the bottom tabs of the /m tree. */
export function MobileLayout() {
  const navigate = useNavigate();
  const location = useLocation();
  const P = useBeautyColors();
  const bgLayout = useThemeStore((s) => s.currentTheme.token.colorBgLayout);
  const syncFromServer = useThemeStore((s) => s.syncFromServer);
  const user = useAppStore((s) => s.currentUser);
  const hasPerm = useAppStore((s) => s.hasPerm);
  const unreadCount = useAppStore((s) => s.unreadCount);
  const storeLogo = useAppStore((s) => s.storeLogo);
  const storeName = useAppStore((s) => s.storeName);
  const loadStoreName = useAppStore((s) => s.loadStoreName);
  const [pending, setPending] = useState<SignatureRequest | null>(null);
  const [offline, setOffline] = useState(() => !navigator.onLine);

  useEffect(() => {
    void loadStoreName();
  }, [loadStoreName]);

  // The shared guest account is never sent a signature request, and the service refuses it a socket.
  const guest = isGuestAccount(user);
  useEffect(() => {
    void syncFromServer();
    if (!guest) connectSignaling();
    setSignatureRequestHandler((request) => setPending(request));
    const goOffline = () => setOffline(true);
    const goOnline = () => setOffline(false);
    setOffline(!navigator.onLine);
    window.addEventListener('offline', goOffline);
    window.addEventListener('online', goOnline);
    return () => {
      disconnectSignaling();
      window.removeEventListener('offline', goOffline);
      window.removeEventListener('online', goOnline);
    };
  }, [syncFromServer, guest]);

  const tabs = visibleMobileTabs(hasPerm);
  const active = activeMobileTab(tabs, location.pathname);
  // In dark themes roseGoldLight already carries an alpha byte: replace it.
  const lightBase = withAlpha(P.roseGoldLight, '');

  return (
    <div
      className="mobile-layout-root"
      style={{ height: '100vh', display: 'flex', flexDirection: 'column', overflow: 'hidden', background: bgLayout }}
    >
      {offline && (
        <div
          className="offline-banner"
          style={{ width: '100%', background: '#ff4d4f', color: '#fff', fontSize: 13, fontWeight: 500, padding: '6px 16px', textAlign: 'center' }}
        >
          网络已断开，部分功能不可用
        </div>
      )}
      <div
        style={{
          flexShrink: 0,
          background: `linear-gradient(135deg, ${P.roseGold}, ${P.roseGoldLight})`,
          // the variable's height (0 unless a wrapper sets it), never under 10 px
          height: 'var(--android-status-bar, 0px)',
          minHeight: 10,
          paddingBottom: 10,
          boxSizing: 'border-box',
        }}
      />
      <div
        className="mobile-topbar"
        style={{
          flexShrink: 0,
          background: P.surface,
          padding: '10px 16px 8px',
          borderBottom: `1px solid ${P.borderColor}20`,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'space-between',
        }}
      >
        <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
          <img className="mobile-store-logo" src={storeLogo || '/logo.png'} alt="" style={{ width: 28, height: 28, borderRadius: 8, objectFit: 'contain' }} />
          <div>
            <div className="mobile-store-name" style={{ fontSize: 13, fontWeight: 600, color: P.darkText, lineHeight: 1.2 }}>
              {storeName || '禾伦AI'}
            </div>
            <div className="mobile-greeting" style={{ fontSize: 10, color: P.secondaryText }}>
              {getGreeting()}，{user?.name || '欢迎'}
            </div>
          </div>
        </div>
        <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
          <span style={{ position: 'relative', fontSize: 16, color: P.secondaryText, display: 'flex' }}>
            <BellOutlined />
            {unreadCount > 0 && (
              <span
                className="mobile-unread"
                style={{
                  position: 'absolute',
                  top: -5,
                  right: -7,
                  width: 14,
                  height: 14,
                  borderRadius: '50%',
                  background: '#ff4d4f',
                  color: '#fff',
                  fontSize: 8,
                  fontWeight: 700,
                  display: 'flex',
                  alignItems: 'center',
                  justifyContent: 'center',
                }}
              >
                {unreadCount > 9 ? '9+' : unreadCount}
              </span>
            )}
          </span>
          <span
            aria-label="我的"
            {...pressable(() => navigate('/m/profile'))}
            style={{
              width: 28,
              height: 28,
              borderRadius: 8,
              background: `linear-gradient(135deg, ${withAlpha(P.roseGold, '20')}, ${withAlpha(lightBase, '20')})`,
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'center',
              fontSize: 13,
              color: P.roseGold,
              cursor: 'pointer',
            }}
          >
            <UserOutlined />
          </span>
        </div>
      </div>
      <main className="mobile-content" style={{ flex: 1, overflowY: 'auto', padding: '16px 12px 0', display: 'flex', flexDirection: 'column' }}>
        <h1 className="mobile-page-title" style={VISUALLY_HIDDEN}>
          {phoneTitle(location.pathname, storeName || '禾伦AI')}
        </h1>
        <Outlet />
      </main>
      <MobileTabBar tabs={tabs} active={active} onOpen={(path) => navigate(path)} />
      {pending && (
        <SignatureRequestSheet
          request={pending}
          onSkip={() => setPending(null)}
          onSign={() => {
            const path = signaturePath(pending);
            setPending(null);
            navigate(path, { state: openedFrom(location.pathname, location.search, location.state) });
          }}
        />
      )}
    </div>
  );
}
