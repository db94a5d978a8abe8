export { ReceiptView, receiptMeasures, DEFAULT_RECEIPT_STORE_NAME } from './ReceiptView';
export { ReceiptPreviewModal } from './ReceiptPreviewModal';
export { printReceipt, printDocument } from './printFrame';
export { buildReceiptData, money2, paymentLabel, plainNumber, PAYMENT_LABELS } from './receiptData';
export type { ReceiptData, ReceiptItem, ReceiptPayment } from './receiptData';
