// What the tablet's signature page reads from its address, and how a failed upload reads.
import type { SignatureRequest } from '@/shell/signaling';
import { commandErrorText } from '@/shell/reply';

export interface SignatureQuery {
  orderId: string;
  orderNo: string;
  customerName: string;
  amount: string;
}

/** The query of /m/signature: orderId, orderNo, customerName (URI-decoded) and amount, each '' when missing. */
export function readSignatureQuery(search: string): SignatureQuery {
  const q = new URLSearchParams(search);
  return { orderId: q.get('orderId') ?? '', orderNo: q.get('orderNo') ?? '', customerName: q.get('customerName') ?? '', amount: q.get('amount') ?? '' };
}

/** The query as the request it came from, so the page shows it as the request sheet did. */
export function requestOf(query: SignatureQuery): SignatureRequest {
  const amount = query.amount.trim() === '' ? NaN : Number(query.amount);
  return {
    order_id: query.orderId,
    order_no: query.orderNo || undefined,
    customer_name: query.customerName || undefined,
    amount: Number.isFinite(amount) ? amount : undefined,
  };
}

/** Why an upload failed: the service's own reason, or that the store PC could not be reached. */
export function uploadFailureText(error: unknown): string {
  const reason = error instanceof TypeError ? '无法连接门店电脑' : commandErrorText(error);
  return reason ? `签字提交失败: ${reason}` : '签字提交失败';
}
