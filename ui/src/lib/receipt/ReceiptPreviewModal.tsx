import { useRef } from 'react';
import { App as KitApp, Button, Modal } from 'antd';
import { PrinterOutlined } from '@ant-design/icons';
import { printReceipt } from './printFrame';
import type { ReceiptData } from './receiptData';
import { ReceiptView } from './ReceiptView';

export interface ReceiptPreviewModalProps {
  open: boolean;
  onClose: () => void;
  receiptData: ReceiptData | null | undefined;
}

/** The receipt on a grey panel, with "打印小票" sending it to the print dialog. */
export function ReceiptPreviewModal({ open, onClose, receiptData }: ReceiptPreviewModalProps) {
  const { message } = KitApp.useApp();
  const receipt = useRef<HTMLDivElement>(null);
  return (
    <Modal
      className="receipt-preview-modal"
      open={open && Boolean(receiptData)}
      onCancel={onClose}
      centered
      width={480}
      title={
        <span>
          <PrinterOutlined style={{ marginRight: 8 }} />
          小票预览
        </span>
      }
      footer={[
        <Button key="close" onClick={onClose}>
          关闭
        </Button>,
        <Button key="print" type="primary" icon={<PrinterOutlined />} onClick={() => printReceipt(receipt.current, { error: (t) => message.error(t) })}>
          打印小票
        </Button>,
      ]}
    >
      <div style={{ background: '#f5f5f5', borderRadius: 8, padding: 16, maxHeight: '60vh', overflowY: 'auto', display: 'flex', justifyContent: 'center' }}>
        {receiptData ? <ReceiptView data={receiptData} receiptRef={receipt} /> : null}
      </div>
    </Modal>
  );
}
