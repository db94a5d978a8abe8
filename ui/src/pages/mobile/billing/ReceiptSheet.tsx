// The receipt after a phone sale: a sheet over the dimmed page, 58 mm, for a screenshot.
import { Button } from 'antd';
import { CloseOutlined } from '@ant-design/icons';
import { ReceiptView, type ReceiptData } from '@/lib/receipt';

export function ReceiptSheet({ data, onClose }: { data: ReceiptData; onClose(): void }) {
  return (
    <div className="receipt-sheet-mask" onClick={onClose} style={{ position: 'fixed', inset: 0, background: 'rgba(0,0,0,0.5)', zIndex: 1000, display: 'flex', alignItems: 'flex-end' }}>
      <div
        className="receipt-sheet"
        onClick={(e) => e.stopPropagation()}
        style={{ width: '100%', maxHeight: '85vh', background: '#fff', borderRadius: '16px 16px 0 0', display: 'flex', flexDirection: 'column', overflow: 'hidden' }}
      >
        <div style={{ background: 'linear-gradient(135deg, #B76E79, #D4A574)', color: '#fff', padding: '12px 16px', display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
          <span style={{ fontSize: 16, fontWeight: 600 }}>小票</span>
          <CloseOutlined className="receipt-sheet-close" onClick={onClose} />
        </div>
        <div style={{ flex: 1, overflowY: 'auto', padding: 16, display: 'flex', justifyContent: 'center', background: '#f5f5f5' }}>
          <ReceiptView data={{ ...data, paper_width: '58mm' }} />
        </div>
        <div style={{ padding: 12, textAlign: 'center' }}>
          <div style={{ fontSize: 12, color: '#999', marginBottom: 8 }}>长按截图保存小票</div>
          <Button block onClick={onClose}>
            关闭
          </Button>
        </div>
      </div>
    </div>
  );
}
