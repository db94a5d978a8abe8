import { getAuthToken, lanGet } from './bridge';
import { mapServerUser, useAppStore } from './appStore';
import type { ServerUser } from './commands/auth';

/** Restores the phone's account from its stored token; true when the token still holds a session. */
export async function restoreMobileUser(): Promise<boolean> {
  const token = getAuthToken();
  if (!token) return false;
  try {
    const body = await lanGet<{ success?: unknown; user?: ServerUser } | null>('/api/auth/me');
    if (body && body.success === true && body.user && typeof body.user === 'object') {
      useAppStore.getState().setCurrentUser(mapServerUser(body.user, { usePlainName: true }));
      return true;
    }
  } catch {
    // unreachable or unexpected: the phone goes to its login page
  }
  return false;
}
