// The tablet signature request. The route belongs to the LAN service, which listens on the
// store PC at the `api_port` setting; the window's own origin is not that service, so the
// request goes to localhost on that port.

export const DEFAULT_API_PORT = 5000;

/** The request's address from the settings map: http://localhost:{api_port}. */
export function signatureRequestUrl(settings: Record<string, unknown> | null): string {
  const raw = settings?.api_port;
  const n = typeof raw === 'string' && /^\d+$/.test(raw.trim()) ? Number(raw.trim()) : typeof raw === 'number' ? raw : NaN;
  const port = Number.isInteger(n) && n > 0 && n < 65536 ? n : DEFAULT_API_PORT;
  return `http://localhost:${port}/api/signature/request`;
}

export interface SignatureAnswer {
  success?: boolean;
  message?: string;
  target_device?: string;
}

export type SignatureOutcome = { kind: 'success' | 'warning' | 'error'; text: string };

/** What the cashier is told for the LAN service's answer (null: the request or its reading failed). */
export function signatureOutcome(answer: SignatureAnswer | null): SignatureOutcome {
  if (answer === null || typeof answer !== 'object') return { kind: 'error', text: '发送签字请求失败' };
  if (answer.success === true) return { kind: 'success', text: `签字请求已发送到 ${answer.target_device ? answer.target_device : '平板'}` };
  return { kind: 'warning', text: answer.message ? answer.message : '没有已连接的平板设备' };
}
