import { renewRequestKey, requestKeyFor } from '@/lib/requestKey';
import { lanPost } from '../bridge';

export interface SignatureUpload {
  orderId: string;
  /** The pad's picture as a PNG data URL. */
  imageData: string;
  signerName?: string;
}

/**
 * Stores the customer's signature of an order on the LAN service that served the page, with the
 * device's session. Rejects with the service's own reason (its `error` text) when it refuses.
 * The same signature sent again (a retry after a lost answer) carries the same request key, so
 * the order keeps one.
 */
export async function uploadSignature({ orderId, imageData, signerName }: SignatureUpload): Promise<unknown> {
  const body = { order_id: orderId, image_data: imageData, signer_name: signerName ?? '客户' };
  const requestKey = requestKeyFor('signatureRequestKey', JSON.stringify(body));
  const stored = await lanPost('/api/signatures', body, { requestKey });
  renewRequestKey('signatureRequestKey');
  return stored;
}
