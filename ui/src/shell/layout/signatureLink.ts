import { formatMoney } from '@/lib/format';
import type { SignatureRequest } from '../signaling';

/**
 * The signature pad's address for a request; every query value URI-encoded. The order's number
 * (orderNo, when the request names one) goes last, so that the pad shows the number the sheet
 * showed rather than a piece of the id.
 */
export function signaturePath(request: SignatureRequest): string {
  const orderId = encodeURIComponent(request.order_id ?? '');
  const customerName = encodeURIComponent(request.customer_name ?? '');
  const amount = request.amount ? encodeURIComponent(String(request.amount)) : '';
  const orderNo = request.order_no ? `&orderNo=${encodeURIComponent(request.order_no)}` : '';
  return `/m/signature?orderId=${orderId}&customerName=${customerName}&amount=${amount}${orderNo}`;
}

/** The rows of the request sheet. */
export function signatureSummary(request: SignatureRequest): { orderNo: string; customer: string; amount: string } {
  return {
    orderNo: request.order_no || (request.order_id ? request.order_id.slice(0, 8) : '') || '-',
    customer: request.customer_name || '-',
    amount: formatMoney(request.amount),
  };
}

export const SIGNATURE_PATH = '/m/signature';
export const HOME_PATH = '/m/dashboard';

/** The phone page the tablet showed when the request came (router state `from`), else home. */
export function returnPath(state: unknown): string {
  const from = state && typeof state === 'object' ? (state as { from?: unknown }).from : undefined;
  if (typeof from !== 'string' || !from.startsWith('/m/')) return HOME_PATH;
  const bare = from.split(/[?#]/)[0];
  return bare === SIGNATURE_PATH || bare === '/m/login' ? HOME_PATH : from;
}

/**
 * The router state to open the pad with: where to come back to. A request that arrives while the
 * pad is open keeps the page the first request came from.
 */
export function openedFrom(pathname: string, search: string, state: unknown): { from: string } {
  return { from: pathname === SIGNATURE_PATH ? returnPath(state) : pathname + search };
}
