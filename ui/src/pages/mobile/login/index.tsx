import { useAppStore } from '@/shell/appStore';

// Minimal stand-in until the phone and tablet login page lands.
export default function MobileLogin() {
  const storeName = useAppStore((s) => s.storeName);
  return (
    <div className="login-placeholder" style={{ minHeight: '100vh', display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', gap: 16 }}>
      <img src="/logo.png" alt="" style={{ width: 56, height: 56 }} />
      <h2>{storeName}</h2>
      <p style={{ color: '#888' }}>登录</p>
    </div>
  );
}
