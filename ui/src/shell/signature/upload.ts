import { keyedSender, useKeyedSender } from '@/lib/keyedWrite';
import { lanPost } from '../bridge';

export interface SignatureUpload {
  orderId: string;
  /** The pad's picture as a PNG data URL. */
  imageData: string;
  signerName?: string;
}

/** What the pages show while a signature's lost answer is being confirmed. */
export const SIGNATURE_LOST_TEXT = '网络中断，正在确认签字…';

/**
 * Stores the customer's signature of an order on the LAN service that served the page, with the
 * device's session, under the signature's request key. Rejects with the service's own reason
 * (its `error` text) when it refuses.
 */
function sendSignature(key: string, { orderId, imageData, signerName }: SignatureUpload): Promise<unknown> {
  return lanPost('/api/signatures', { order_id: orderId, image_data: imageData, signer_name: signerName ?? '客户' }, { requestKey: key });
}

/**
 * The signature sender: a lost answer sends the same signature again under the same key until
 * an answer comes (lib/keyedWrite), so the order keeps one.
 */
export const signatureSender = () => keyedSender<SignatureUpload, unknown>('signatureRequestKey', sendSignature);

/** signatureSender for a page. */
export const useSignatureUpload = () => useKeyedSender<SignatureUpload, unknown>('signatureRequestKey', sendSignature);
