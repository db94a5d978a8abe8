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
 */
export function uploadSignature({ orderId, imageData, signerName }: SignatureUpload): Promise<unknown> {
  return lanPost('/api/signatures', { order_id: orderId, image_data: imageData, signer_name: signerName ?? '客户' });
}
