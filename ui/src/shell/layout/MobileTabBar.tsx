// The phone's bottom tabs: one per page the account may open, the AI tab raised in the centre.
import { useBeautyColors } from '../themeStore';
import { withAlpha, type MobileTab } from './mobileTabs';

export function MobileTabBar({ tabs, active, onOpen }: { tabs: readonly MobileTab[]; active: string; onOpen(path: string): void }) {
  const P = useBeautyColors();
  // In dark themes roseGoldLight already carries an alpha byte: replace it.
  const lightBase = withAlpha(P.roseGoldLight, '');
  return (
  <nav
    aria-label="主导航"
    className="mobile-tabbar"
    style={{
      position: 'fixed',
      left: 0,
      right: 0,
      bottom: 0,
      zIndex: 100,
      background: P.isDark ? 'rgba(30, 30, 30, 0.95)' : 'rgba(255, 255, 255, 0.95)',
      borderTop: `1px solid ${P.cardBorder}`,
      backdropFilter: 'blur(16px)',
      WebkitBackdropFilter: 'blur(16px)',
      boxShadow: '0 -4px 20px rgba(0,0,0,0.08)',
      padding: '6px 8px max(8px, env(safe-area-inset-bottom, 10px))',
      display: 'flex',
      justifyContent: 'space-around',
      alignItems: 'flex-end',
    }}
  >
    {tabs.map((tab) => {
      const isActive = tab.path === active;
      if (tab.centre) {
        return (
          <button
            key={tab.path}
            type="button"
            className="mobile-tab mobile-tab-centre"
            data-active={isActive ? 'true' : 'false'}
            onClick={() => onOpen(tab.path)}
            style={{
              width: 52,
              height: 52,
              transform: 'translateY(-20px)',
              borderRadius: '50%',
              border: 'none',
              color: '#fff',
              fontSize: 18,
              fontWeight: 800,
              letterSpacing: 2,
              cursor: 'pointer',
              transition: 'all 0.2s',
              background: isActive
                ? `linear-gradient(135deg, ${P.roseGold}, ${P.roseGoldLight})`
                : `linear-gradient(135deg, ${withAlpha(P.roseGold, 'cc')}, ${withAlpha(lightBase, 'cc')})`,
              boxShadow: isActive ? `0 4px 16px ${P.roseGold}60` : `0 4px 12px ${P.roseGold}40`,
            }}
          >
            AI
          </button>
        );
      }
      const colour = isActive ? P.roseGold : P.secondaryText;
      return (
        <button
          key={tab.path}
          type="button"
          className="mobile-tab"
          data-active={isActive ? 'true' : 'false'}
          onClick={() => onOpen(tab.path)}
          style={{
            padding: '4px 8px',
            minWidth: 44,
            background: 'none',
            border: 'none',
            display: 'flex',
            flexDirection: 'column',
            alignItems: 'center',
            cursor: 'pointer',
            color: colour,
          }}
        >
          <span style={{ fontSize: 22, display: 'flex' }}>{tab.icon}</span>
          {/* The theme colour is too light for small text on white: the lit label is the page's text colour, marked by weight and the bar. */}
          <span style={{ fontSize: 10, marginTop: 3, fontWeight: isActive ? 600 : 400, color: isActive ? P.darkText : colour }}>{tab.label}</span>
          {isActive && <span style={{ width: 16, height: 3, borderRadius: 2, background: P.roseGold, marginTop: 2 }} />}
        </button>
      );
    })}
  </nav>
  );
}
