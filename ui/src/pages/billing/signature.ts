// The tablet signature request. The route belongs to the LAN service, which listens on the
// store PC at the `api_port` setting; the window's own origin is not that service, so the
// request goes to localhost on that port.

export const DEFAULT_API_PORT = 5000;

/** The LAN service's port from the settings map: `api_port`, else the default. */
export function signaturePort(settings: Record<string, unknown> | null): number {
  const raw = settings?.api_port;
  const n = typeof raw === 'string' && /^\d+$/.test(raw.trim()) ? Number(raw.trim()) : typeof raw === 'number' ? raw : NaN;
  return Number.isInteger(n) && n > 0 && n < 65536 ? n : DEFAULT_API_PORT;
}

/** The request's address from the settings map: http://localhost:{api_port}. */
export function signatureRequestUrl(settings: Record<string, unknown> | null): string {
  return `http://localhost:${signaturePort(settings)}/api/signature/request`;
}

/** Why the request got no answer: nothing listens on the port (the LAN service is not running). */
export const unreachableReason = (port: number) => `局域网服务未运行或无法连接（端口 ${port}）`;
/** Why an answer could not be read: it is not the LAN service's JSON. */
export const unreadableReason = (status: number) => `局域网服务的回答无法识别（HTTP ${status}）`;

export interface SignatureAnswer {
  success?: boolean;
  message?: string;
  target_device?: string;
}

export type SignatureOutcome = { kind: 'success' | 'warning' | 'error'; text: string };

/**
 * What the cashier is told for the LAN service's answer; null when the request or its reading
 * failed, for the reason given (the message then says why).
 */
export function signatureOutcome(answer: SignatureAnswer | null, reason = ''): SignatureOutcome {
  if (answer === null || typeof answer !== 'object') return { kind: 'error', text: reason ? `发送签字请求失败: ${reason}` : '发送签字请求失败' };
  if (answer.success === true) return { kind: 'success', text: `签字请求已发送到 ${answer.target_device ? answer.target_device : '平板'}` };
  return { kind: 'warning', text: answer.message ? answer.message : '没有已连接的平板设备' };
}

/** Asks the LAN service to show the order's signature pad on a tablet; what the cashier is told. */
export async function sendSignatureRequest(
  settings: Record<string, unknown> | null,
  request: { order_id: string; customer_name: string; amount: number; user_account_id: string },
): Promise<SignatureOutcome> {
  let response: Response;
  try {
    response = await fetch(signatureRequestUrl(settings), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(request),
    });
  } catch {
    return signatureOutcome(null, unreachableReason(signaturePort(settings)));
  }
  try {
    return signatureOutcome((await response.json()) as SignatureAnswer);
  } catch {
    return signatureOutcome(null, unreadableReason(response.status));
  }
}
