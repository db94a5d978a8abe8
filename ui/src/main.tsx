// Shell entry: the theme applies itself on import, before anything is drawn.
import '@/lib/dayjsSetup';
import '@/shell/themeStore';
import '@/shell/appStore';
import '@/shell/moduleStore';
import './app/global.css';
import { ConfigProvider } from 'antd';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { runTestHooks } from './app/testHooks';

// Only the browser suites' build keeps the hook; elsewhere the call and the module drop out.
if (__E2E_HOOKS__) runTestHooks();
// The suites' build also turns the kit's motion off (the App's own settings inherit it): a
// dialog, menu or list is where it ends up the moment it shows, so no step waits for one to stop.
const root = <App />;
createRoot(document.getElementById('root')!).render(
  __E2E_HOOKS__ ? <ConfigProvider theme={{ token: { motion: false } }}>{root}</ConfigProvider> : root,
);
