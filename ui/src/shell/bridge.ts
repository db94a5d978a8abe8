// The one road from a page to the native side: the desktop host inside the
// store PC's window, the LAN command bridge everywhere else and on every /m
// page, and the LAN service's plain routes. Also the store PC's address rule,
// the phone session token and the money rounding that both cashier pages share.
import { roundMoney } from '@/lib/format';
import { AnswerError } from '@/lib/keyedWrite';
import { readStored, removeStored, writeStored } from '@/lib/storage';
import type { CommandAnswer, CommandArgsOf, CommandMap } from './commands';
import { commandErrorText } from './reply';
import { noteCommandFailure } from './storeRefusal';

export interface HarlunHost {
  invoke(cmd: string, args: object): Promise<unknown>;
  registerCallback(fn: (payload: unknown) => void, once: boolean): number;
}

declare global {
  interface Window {
    __HARLUN_HOST__?: HarlunHost;
  }
}

export type CommandArgs = Record<string, unknown>;

/** True inside the desktop window; fixed when the shell loads. */
export const isDesktopHost: boolean =
  typeof window !== 'undefined' && typeof window.__HARLUN_HOST__ !== 'undefined';

const FALLBACK_SERVER_URL = 'http://127.0.0.1:5000';

function currentPath(): string {
  return typeof window === 'undefined' ? '' : window.location.pathname;
}

/** True on the phone and tablet tree (a plain prefix test, so "/m" counts). */
export function isMobilePath(): boolean {
  return currentPath().startsWith('/m');
}

/** snake_case top-level key to camelCase: "_" + a..z becomes the upper-case letter. */
export function toCamelKey(key: string): string {
  return key.replace(/_([a-z])/g, (_m, c: string) => c.toUpperCase());
}

/**
 * The desktop argument object: top-level keys in camelCase, values untouched
 * (nested records keep their snake_case field names). A later key that maps
 * onto an earlier one wins.
 */
export function toDesktopArgs(args?: CommandArgs | null): CommandArgs | undefined {
  if (args === undefined || args === null) return undefined;
  const out: CommandArgs = {};
  for (const key of Object.keys(args)) out[toCamelKey(key)] = args[key];
  return out;
}

/** Cleans a typed or stored address; "" for blank input. */
export function normalizeServerUrl(text: string | null | undefined): string {
  let url = (text ?? '').trim();
  if (url === '') return '';
  if (!/^https?:\/\//i.test(url)) url = `http://${url}`;
  return url.replace(/\/+$/, '');
}

export function isLoopbackUrl(text: string): boolean {
  try {
    const host = new URL(text).hostname.toLowerCase();
    return host === 'localhost' || host === '127.0.0.1' || host === '[::1]' || host === '::1';
  } catch {
    return false;
  }
}

/** The address rule itself, given what the page sees. */
export function resolveServerUrl(opts: { stored: string | null; origin: string | null; mobile: boolean }): string {
  const stored = normalizeServerUrl(opts.stored ?? '');
  const origin = normalizeServerUrl(opts.origin ?? '');
  const webOrigin = /^https?:\/\//i.test(origin);
  // A phone that loaded its pages from the store PC talks to that same PC.
  if (opts.mobile && webOrigin && !isLoopbackUrl(origin)) return origin;
  if (opts.mobile && stored !== '') return stored;
  if (webOrigin) return origin;
  return stored !== '' ? stored : FALLBACK_SERVER_URL;
}

/** Address of the store PC's LAN service, never ending in "/". */
export function getServerUrl(): string {
  let origin: string | null = null;
  if (typeof window !== 'undefined') {
    const o = window.location.origin;
    // Opaque origins read as the text "null": the page has no origin then.
    origin = o && o !== 'null' ? o : null;
  }
  return resolveServerUrl({
    stored: readStored('serverUrl'),
    origin,
    mobile: isMobilePath(),
  });
}

export function getAuthToken(): string | null {
  return readStored('authToken');
}

export function setAuthToken(token: string): void {
  writeStored('authToken', token);
}

export function clearAuthToken(): void {
  removeStored('authToken');
}

/** "Authorization: Bearer <token>" when a non-empty token is stored. */
export function authHeaders(): Record<string, string> {
  const token = getAuthToken();
  return token ? { Authorization: `Bearer ${token}` } : {};
}

/** The desktop host's own call, arguments passed on as written. */
export function invokeHost<T = unknown>(cmd: string, args?: object): Promise<T> {
  const host = typeof window === 'undefined' ? undefined : window.__HARLUN_HOST__;
  if (!host) return Promise.reject('Desktop host is not available');
  return host.invoke(cmd, args ?? {}) as Promise<T>;
}

export function registerHostCallback(fn: (payload: unknown) => void, once: boolean): number {
  const host = typeof window === 'undefined' ? undefined : window.__HARLUN_HOST__;
  if (!host) throw new Error('Desktop host is not available');
  return host.registerCallback(fn, once);
}

// The LAN service's plain routes (the open ones and the session ones under /api); the command
// bridge is one of them.
export interface LanOptions {
  /** Send the stored session token (default true). */
  auth?: boolean;
  /** Sent as Idempotency-Key: the service runs a write of this key once (lib/requestKey). */
  requestKey?: string;
}

/** The error of a refused request: the body's `error` text, else "API error: <status>"; with the status. */
async function refusal(response: Response): Promise<AnswerError> {
  let message = `API error: ${response.status}`;
  let errorBody = false;
  try {
    const body = await response.json();
    if (body && typeof body.error === 'string' && body.error !== '') {
      message = body.error;
      errorBody = true;
    }
  } catch {
    // not JSON: keep the status message
  }
  return new AnswerError(message, response.status, errorBody);
}

async function lanRequest<T>(method: 'GET' | 'POST', path: string, body: unknown, opts: LanOptions): Promise<T> {
  const headers: Record<string, string> = opts.auth === false ? {} : { ...authHeaders() };
  if (method === 'POST') headers['Content-Type'] = 'application/json';
  if (opts.requestKey) headers['Idempotency-Key'] = opts.requestKey;
  const response = await fetch(`${getServerUrl()}${path}`, {
    method,
    headers,
    body: method === 'POST' ? JSON.stringify(body ?? {}) : undefined,
  });
  if (!response.ok) throw await refusal(response);
  return (await response.json()) as T;
}

/** GET path (for example "/api/auth/me"); the parsed body, or an Error with the refusal's text. */
export function lanGet<T = unknown>(path: string, opts: LanOptions = {}): Promise<T> {
  return lanRequest<T>('GET', path, undefined, opts);
}

/** POST path with a JSON body; the parsed body, or an Error with the refusal's text. */
export function lanPost<T = unknown>(path: string, body?: unknown, opts: LanOptions = {}): Promise<T> {
  return lanRequest<T>('POST', path, body, opts);
}

async function callBridge(command: string, args?: CommandArgs, opts: LanOptions = {}): Promise<unknown> {
  const value = await lanPost<unknown>('/api/bridge', { command, args: args ?? {} }, opts);
  if (value !== null && typeof value === 'object' && (value as { error?: unknown }).error && !(value as { data?: unknown }).data) {
    // The command's own refusal, answered whole.
    throw new AnswerError(String((value as { error: unknown }).error), 200, true);
  }
  return value;
}

/**
 * Runs a command. The reply comes back whole on both roads: callers unwrap a
 * {success, data} envelope themselves. The desktop road rejects with the
 * command's error text (a string); the LAN road with an Error.
 */
export function callCommand<K extends keyof CommandMap>(command: K, ...args: CommandArgsOf<K>): Promise<CommandAnswer<K>>;
// A name of the map never takes this untyped form, so its arguments cannot slip past the check.
export function callCommand<T = any, N extends string = string>(command: N & Exclude<N, keyof CommandMap>, args?: CommandArgs): Promise<T>;
export function callCommand(command: string, args?: CommandArgs): Promise<unknown> {
  return runCommand(command, args, {});
}

/**
 * callCommand for a write the page may send again (a checkout, a photo): on the LAN road it
 * carries the write's request key, so the service runs it once. The desktop host answers every
 * call, so it needs none.
 */
export function callCommandOnce<K extends keyof CommandMap>(requestKey: string, command: K, ...args: CommandArgsOf<K>): Promise<CommandAnswer<K>> {
  return runCommand(command, args[0] as CommandArgs | undefined, { requestKey }) as Promise<CommandAnswer<K>>;
}

function runCommand(command: string, args: CommandArgs | undefined, opts: LanOptions): Promise<unknown> {
  const answer = isDesktopHost && !isMobilePath() ? invokeHost(command, toDesktopArgs(args) ?? {}) : callBridge(command, args, opts);
  return answer.catch((e: unknown) => {
    // A refused store shows on every page; damage met by this command is refused from the
    // next one on, whose text a cheap probe fetches.
    if (noteCommandFailure(commandErrorText(e)) === 'damage' && command !== PROBE) {
      void callCommand(PROBE).catch(() => undefined);
    }
    throw e;
  });
}

// Any command of the store answers its refusal; this one reads nothing else.
const PROBE = 'is_admin_default_password';

export { roundMoney };

// Names under which pages of other areas import these helpers.
export const roundToCents = roundMoney;
export const getAuthHeaders = authHeaders;
export const clearMobileToken = clearAuthToken;
