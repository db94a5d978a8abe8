import { getAuthToken, lanGet } from './bridge';
import { mapServerUser, useAppStore, type ServerUser } from './appStore';

/** Restores the phone's account from its stored token when none is held. */
export async function restoreMobileUser(): Promise<void> {
  const token = getAuthToken();
  if (!token) return;
  try {
    const body = await lanGet<{ success?: unknown; user?: ServerUser } | null>('/api/auth/me');
    if (body && body.success === true && body.user && typeof body.user === 'object') {
      useAppStore.getState().setCurrentUser(mapServerUser(body.user, { usePlainName: true }));
    }
  } catch {
    // unreachable or unexpected: the phone goes to its login page
  }
}
