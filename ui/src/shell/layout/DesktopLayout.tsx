import { useState } from 'react';
import { Outlet } from 'react-router-dom';
import { StoreBanner } from '../StoreChoices';
import { useThemeStore } from '../themeStore';
import { HeaderBar } from './HeaderBar';
import { Sidebar } from './Sidebar';
import { useLayoutSizes } from './useLayoutSizes';

/** Side menu, header and the matched desktop page. */
export function DesktopLayout() {
  const sizes = useLayoutSizes();
  const [collapsed, setCollapsed] = useState(false);
  const bg = useThemeStore((s) => s.currentTheme.token.colorBgLayout);
  const offset = collapsed ? sizes.collapsedWidth : sizes.sidebarWidth;
  return (
    <div className="desktop-layout" style={{ minHeight: '100vh', background: bg }}>
      <Sidebar collapsed={collapsed} width={sizes.sidebarWidth} collapsedWidth={sizes.collapsedWidth} />
      <div
        className="desktop-main"
        style={{ marginLeft: offset, transition: 'margin-left 0.3s cubic-bezier(0.4, 0, 0.2, 1)' }}
      >
        <HeaderBar collapsed={collapsed} onToggle={() => setCollapsed((c) => !c)} height={sizes.headerHeight} />
        <main
          className="desktop-content"
          style={{
            margin: sizes.contentMargin,
            padding: 0,
            minHeight: `calc(100vh - ${sizes.headerHeight}px - ${sizes.contentMargin}px)`,
            overflow: 'auto',
          }}
        >
          <StoreBanner />
          <Outlet />
        </main>
      </div>
    </div>
  );
}
