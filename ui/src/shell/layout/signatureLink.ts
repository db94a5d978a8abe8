import { formatMoney } from '@/lib/format';
import type { SignatureRequest } from '../signaling';

/** The signature pad's address for a request; every query value URI-encoded. */
export function signaturePath(request: SignatureRequest): string {
  const orderId = encodeURIComponent(request.order_id ?? '');
  const customerName = encodeURIComponent(request.customer_name ?? '');
  const amount = request.amount ? encodeURIComponent(String(request.amount)) : '';
  return `/m/signature?orderId=${orderId}&customerName=${customerName}&amount=${amount}`;
}

/** The rows of the request sheet. */
export function signatureSummary(request: SignatureRequest): { orderNo: string; customer: string; amount: string } {
  return {
    orderNo: request.order_no || (request.order_id ? request.order_id.slice(0, 8) : '') || '-',
    customer: request.customer_name || '-',
    amount: formatMoney(request.amount),
  };
}
