import { getAuthToken, lanGet } from './bridge';
import { mapServerUser, useAppStore } from './appStore';
import type { ServerUser } from './commands/auth';

/** The service's answer for a session that a login of the same account on another device ended. */
export const ENDED_ELSEWHERE = '账号已在其他设备登录';

let sessionNotice: string | null = null;

/** Why the last restore found no session, when the phone should be told (once). */
export function takeSessionNotice(): string | null {
  const notice = sessionNotice;
  sessionNotice = null;
  return notice;
}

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
  } catch (e) {
    // unreachable or unexpected: the phone goes to its login page, told why when a login
    // elsewhere ended its session
    if (e instanceof Error && e.message === ENDED_ELSEWHERE) sessionNotice = e.message;
  }
  return false;
}
