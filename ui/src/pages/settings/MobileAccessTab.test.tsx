// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { useAppStore, type SessionUser } from '@/shell/appStore';
import { stubMatchMedia, stubPseudoElementStyle } from '@/testing/jsdomKit';
import { MobileAccessTab } from './MobileAccessTab';

let space = { disk_free_bytes: 5 * 1024 ** 3, uploads_stopped: false };
vi.mock('@/shell/bridge', () => ({
  callCommand: (name: string) => {
    if (name === 'get_mobile_access_address') return Promise.resolve({ addresses: ['192.168.1.20'], port: 5000, urls: ['http://192.168.1.20:5000/m'], ...space });
    if (name === 'get_module_config') return Promise.resolve({ mobile_access_enabled: true, mobile_theme: 'rose-gold' });
    return Promise.resolve([]);
  },
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
beforeAll(() => {
  stubMatchMedia();
  stubPseudoElementStyle();
  useAppStore.setState({ currentUser: { accountType: 'admin', permissionKeys: [] } as unknown as SessionUser });
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

/** Mounts the tab and waits until its three answers are shown. */
async function mount() {
  const host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  await act(async () => root!.render(<MobileAccessTab />));
  await vi.waitFor(() => expect(host.querySelector('.mobile-access-url')).not.toBeNull(), { timeout: 60_000 });
  return host;
}

describe('the mobile access tab and the disk', () => {
  it('says that uploads stopped while the disk is nearly full', async () => {
    space = { disk_free_bytes: 1024 ** 3, uploads_stopped: true };
    const host = await mount();
    expect(host.querySelector('.mobile-access-disk-low')?.textContent).toBe('磁盘空间不足，已停止接收上传');
  });

  it('shows no notice while the disk takes uploads', async () => {
    space = { disk_free_bytes: 5 * 1024 ** 3, uploads_stopped: false };
    const host = await mount();
    expect(host.querySelector('.mobile-access-disk-low')).toBeNull();
  });
});
