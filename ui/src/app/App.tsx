import { App as KitApp, ConfigProvider } from 'antd';
import zhCN from 'antd/locale/zh_CN';
import { BrowserRouter } from 'react-router-dom';
import { useThemeStore } from '@/shell/themeStore';
import { kitThemeConfig } from '@/shell/kitTheme';
import { AppRoutes } from './AppRoutes';

/** The page root: the kit's settings from the current theme, then the router. */
export function App() {
  const theme = useThemeStore((s) => s.currentTheme);
  return (
    <ConfigProvider locale={zhCN} theme={kitThemeConfig(theme)}>
      <KitApp>
        <BrowserRouter>
          <AppRoutes />
        </BrowserRouter>
      </KitApp>
    </ConfigProvider>
  );
}
