// What the phone login page says to the LAN service and makes of its answers, kept apart from
// the page so that the texts can be checked without a browser.
import { readStored, writeStored } from '@/lib/storage';
import type { ServerUser } from '@/shell/appStore';

export const UNREACHABLE_TEXT = '无法连接PC端服务，请确认电脑端已启动，手机和电脑在同一网络';

/** A login or change answer: its status and its JSON body ({} when the body is not JSON). */
export interface LanAnswer {
  ok: boolean;
  body: Record<string, unknown>;
  /** A 429's wait in whole seconds (its Retry-After): the service paces the name and keeps this device's place in line while it asks again after it. */
  retryAfter?: number | null;
}

/** The seconds of a Retry-After header given in whole seconds, 1 to 60; else null (a date, or nothing usable). */
export function retryAfterSeconds(header: string | null): number | null {
  const text = header?.trim() ?? '';
  if (!/^\d{1,3}$/.test(text)) return null;
  const n = Number(text);
  return n >= 1 && n <= 60 ? n : null;
}

/** What the login button says while a paced login waits to be sent again. */
export const waitText = (seconds: number): string => `请稍候 ${seconds} 秒后重试`;

async function readAnswer(response: Response): Promise<LanAnswer> {
  let body: unknown = {};
  try {
    body = await response.json();
  } catch {
    body = {};
  }
  const isObject = body !== null && typeof body === 'object' && !Array.isArray(body);
  const retryAfter = response.status === 429 ? retryAfterSeconds(response.headers.get('Retry-After')) : null;
  return { ok: response.ok, body: isObject ? (body as Record<string, unknown>) : {}, retryAfter };
}

/** How this device names itself in the store's device list: a screen whose short side is 600 px or more is a tablet. */
export function deviceKind(shortSide = typeof window === 'undefined' ? 0 : Math.min(window.screen.width, window.screen.height)): { device_name: string; device_type: string } {
  return shortSide >= 600 ? { device_name: '平板', device_type: 'tablet' } : { device_name: '手机', device_type: 'phone' };
}

/** The device keys this browser was answered, by user name. */
function storedDeviceKeys(): Record<string, unknown> {
  try {
    const v: unknown = JSON.parse(readStored('mobileDeviceKeys') ?? '{}');
    return v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/**
 * The key a login of this name on this device was answered: sent with the next login of the
 * name, which the service then paces by this device alone (others' failed guesses at the name
 * never keep it out).
 */
export function deviceKeyOf(username: string): string | null {
  const keys = storedDeviceKeys();
  const key = Object.hasOwn(keys, username) ? keys[username] : null;
  return typeof key === 'string' && key !== '' ? key : null;
}

/** Keeps the device key of a successful login answer for its user name. */
export function keepDeviceKey(username: string, answer: LanAnswer): void {
  const key = answer.body.device_key;
  if (!answer.ok || answer.body.success !== true || typeof key !== 'string' || key === '') return;
  writeStored('mobileDeviceKeys', JSON.stringify({ ...storedDeviceKeys(), [username]: key }));
}

/** POST {server}/api/auth/login, named as a phone or a tablet, with the name's device key when this device has one; a key answered is kept. */
export async function postLogin(server: string, username: string, password: string): Promise<LanAnswer> {
  const deviceKey = deviceKeyOf(username);
  const response = await fetch(`${server}/api/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username, password, ...deviceKind(), ...(deviceKey ? { device_key: deviceKey } : {}) }),
  });
  const answer = await readAnswer(response);
  keepDeviceKey(username, answer);
  return answer;
}

/** POST {server}/api/auth/change-password with the token of the login that asked for it. */
export async function postChangePassword(server: string, token: string, oldPassword: string, newPassword: string): Promise<LanAnswer> {
  const response = await fetch(`${server}/api/auth/change-password`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ old_password: oldPassword, new_password: newPassword }),
  });
  return readAnswer(response);
}

/** The token and user of a successful login answer, else null. */
export function loginSuccess(answer: LanAnswer): { token: string; user: ServerUser } | null {
  const { body } = answer;
  if (!answer.ok || body.success !== true) return null;
  const user = body.user;
  if (user === null || typeof user !== 'object' || typeof body.token !== 'string') return null;
  return { token: body.token, user: user as ServerUser };
}

const nonEmpty = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);

/** The refusal's text: the answer's message, else its error, else "登录失败". */
export function refusalText(body: Record<string, unknown>): string {
  return nonEmpty(body.message) ?? nonEmpty(body.error) ?? '登录失败';
}

/** The text of a request that never got an answer. */
export function requestFailureText(error: unknown): string {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  if (/failed to fetch|networkerror|fetch failed|load failed/i.test(text)) return UNREACHABLE_TEXT;
  return text !== '' ? text : '登录失败';
}

/** The two boxes: no automatic login without a remembered account. */
export function tickRemember(checked: boolean, auto: boolean): { remember: boolean; auto: boolean } {
  return { remember: checked, auto: checked ? auto : false };
}

export function tickAuto(checked: boolean, remember: boolean): { remember: boolean; auto: boolean } {
  return { remember: checked ? true : remember, auto: checked };
}
