// One order's detail for a report page's dialog: the order and its signature image, read in
// parallel, each failure counting as no answer.
import { callCommand } from '@/shell/bridge';
import type { OrderDetail } from '@/shell/records.gen';
import { unwrapData } from '@/shell/reply';
import { useCommand } from '@/shell/useCommand';

export interface LoadedOrder {
  detail: OrderDetail | null;
  /** The signature as a data URL text; null when none arrived. */
  signature: string | null;
}

const isDetail = (v: unknown): v is OrderDetail =>
  v !== null && typeof v === 'object' && typeof (v as OrderDetail).order === 'object' && (v as OrderDetail).order !== null;

/** The signature text of an answer: its `data` member, else the answer itself when it is a text. */
export function signatureOf(reply: unknown): string | null {
  const data = unwrapData(reply);
  return typeof data === 'string' && data !== '' ? data : null;
}

export async function loadOrderDetail(id: string): Promise<LoadedOrder> {
  const [order, signature] = await Promise.all([
    callCommand('get_order', { id }).catch(() => null),
    callCommand('get_signature_base64', { orderId: id }).catch(() => null),
  ]);
  const detail = unwrapData(order);
  return { detail: isDetail(detail) ? detail : null, signature: signatureOf(signature) };
}

/** The loaded detail of order `id` (null when none is open), reloaded when it changes; null while it loads. */
export function useLoadedOrder(id: string | null): LoadedOrder | null {
  const loaded = useCommand(() => (id === null ? Promise.resolve(null) : loadOrderDetail(id)), [id]);
  return loaded.loading ? null : (loaded.data ?? null);
}
