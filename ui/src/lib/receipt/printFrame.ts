// Printing a receipt: the rendered receipt element is copied into a hidden frame, whose own
// print() opens the web view's print dialog (WebKitGTK's in the desktop window). The frame is
// made at the first print and reused.
import { RECEIPT_FONT } from './ReceiptView';

let frame: HTMLIFrameElement | null = null;

function printFrame(): HTMLIFrameElement {
  if (frame && frame.isConnected) return frame;
  const f = document.createElement('iframe');
  f.className = 'receipt-print-frame';
  Object.assign(f.style, { position: 'fixed', left: '-9999px', width: '0', height: '0', border: 'none' });
  document.body.appendChild(f);
  frame = f;
  return f;
}

export interface PrintNotices {
  error: (text: string) => void;
}

/** The one HTML page written into the frame around the receipt's markup. */
export function printDocument(receiptHtml: string): string {
  return [
    '<!DOCTYPE html><html><head><meta charset="utf-8"><title>小票</title><style>',
    '@page { margin: 2mm; }',
    `body { margin: 0; padding: 4px; display: flex; justify-content: center; font-family: ${RECEIPT_FONT}; }`,
    '* { -webkit-font-smoothing: antialiased; }',
    '</style></head><body>',
    receiptHtml,
    '</body></html>',
  ].join('');
}

/** Prints the rendered receipt element; does nothing when there is none. */
export function printReceipt(element: HTMLElement | null, notices: PrintNotices): void {
  if (!element) return;
  const f = printFrame();
  const doc = f.contentDocument ?? f.contentWindow?.document;
  if (!doc) {
    notices.error('打印失败');
    return;
  }
  doc.open();
  doc.write(printDocument(element.outerHTML));
  doc.close();
  // The frame lays its document out before the dialog is asked for.
  window.setTimeout(() => {
    try {
      f.contentWindow?.focus();
      f.contentWindow?.print();
    } catch {
      notices.error('打印失败，请重试');
    }
  }, 300);
}
