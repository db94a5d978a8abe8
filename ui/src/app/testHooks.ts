// Only in the browser suites' build (see main.tsx): browser tests prepare the
// page's own state (for example a logged-in account) before the first render.
// Nothing happens unless a script put the hook object on the window before the
// shell ran.
import { useAppStore } from '@/shell/appStore';
import { useModuleStore } from '@/shell/moduleStore';
import { useThemeStore } from '@/shell/themeStore';

export interface ShellStores {
  useAppStore: typeof useAppStore;
  useModuleStore: typeof useModuleStore;
  useThemeStore: typeof useThemeStore;
}

declare global {
  interface Window {
    __HARLUN_TEST_HOOKS__?: { onStoresReady?: (stores: ShellStores) => void };
  }
}

export function runTestHooks(): void {
  const hooks = window.__HARLUN_TEST_HOOKS__;
  if (hooks && typeof hooks.onStoresReady === 'function') {
    hooks.onStoresReady({ useAppStore, useModuleStore, useThemeStore });
  }
}
