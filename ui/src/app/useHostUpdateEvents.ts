import { useEffect } from 'react';
import { isDesktopHost } from '@/shell/bridge';

interface Toasts {
  success: (content: string, duration?: number) => unknown;
  error: (content: string, duration?: number) => unknown;
}

/** Shows the native side's report of the last update (desktop window only). */
export function useHostUpdateEvents(toasts: Toasts): void {
  useEffect(() => {
    if (!isDesktopHost) return;
    let removed = false;
    let unlisteners: (() => Promise<void>)[] = [];
    void (async () => {
      try {
        const { listen } = await import('@/shell/host/event');
        const completed = await listen<{ version?: string }>('update-completed', (e) =>
          toasts.success(`系统已成功更新至 v${e.payload?.version ?? ''}`, 5),
        );
        const failed = await listen<{ error?: string }>('update-failed', (e) =>
          toasts.error(`更新失败: ${e.payload?.error ?? ''}`, 8),
        );
        if (!removed) unlisteners = [completed, failed];
      } catch {
        // no host event interface: the messages are simply not shown
      }
    })();
    return () => {
      removed = true;
      for (const unlisten of unlisteners) void unlisten().catch(() => undefined);
    };
    // registered once for the life of the route table
  }, []);
}
