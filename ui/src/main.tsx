// Shell entry: the theme applies itself on import, before anything is drawn.
import '@/lib/dayjsSetup';
import '@/shell/themeStore';
import '@/shell/appStore';
import '@/shell/moduleStore';
import './app/global.css';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { runTestHooks } from './app/testHooks';

// Only the browser suites' build keeps the hook; elsewhere the call and the module drop out.
if (__E2E_HOOKS__) runTestHooks();
createRoot(document.getElementById('root')!).render(<App />);
