// The LAN service's plain routes (the open ones and the session ones under /api), for pages
// and the shell on a phone or tablet. The command bridge goes through callCommand instead.
import { authHeaders, getServerUrl } from './bridge';

export interface LanOptions {
  /** Send the stored session token (default true). */
  auth?: boolean;
}

/** The error of a refused request: the body's `error` text, else "API error: <status>". */
async function refusal(response: Response): Promise<Error> {
  let message = `API error: ${response.status}`;
  try {
    const body = await response.json();
    if (body && typeof body.error === 'string' && body.error !== '') message = body.error;
  } catch {
    // not JSON: keep the status message
  }
  return new Error(message);
}

async function lanRequest<T>(method: 'GET' | 'POST', path: string, body: unknown, opts: LanOptions): Promise<T> {
  const headers: Record<string, string> = opts.auth === false ? {} : { ...authHeaders() };
  if (method === 'POST') headers['Content-Type'] = 'application/json';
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
