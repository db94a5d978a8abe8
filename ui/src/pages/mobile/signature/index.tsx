// /m/signature: the customer signs the order the cashier's PC sent to this tablet. The order, the
// customer and the amount come from the address the request sheet opened; the picture goes to the
// LAN service, then the tablet returns to the page it showed when the request came.
import { useMemo, useRef, useState, type CSSProperties } from 'react';
import { App as KitApp, Button } from 'antd';
import { EditOutlined } from '@ant-design/icons';
import { useSave } from '@/shell/useCommand';
import { useLocation, useNavigate } from 'react-router-dom';
import { returnPath, signatureSummary } from '@/shell/layout/signatureLink';
import { SignaturePad, type SignaturePadHandle } from '@/shell/signature/SignaturePad';
import { SIGNATURE_LOST_TEXT, useSignatureUpload } from '@/shell/signature/upload';
import { LostAnswerNotice } from '@/lib/LostAnswerNotice';
import { useBeautyColors } from '@/shell/themeStore';
import { readSignatureQuery, requestOf, uploadFailureText } from './signature';

export default function MobileSignature() {
  const P = useBeautyColors();
  const { message } = KitApp.useApp();
  const navigate = useNavigate();
  const location = useLocation();
  const query = useMemo(() => readSignatureQuery(location.search), [location.search]);
  const rows = signatureSummary(requestOf(query));
  const pad = useRef<SignaturePadHandle>(null);
  const [failure, setFailure] = useState('');

  const leave = () => navigate(returnPath(location.state), { replace: true });

  // A lost answer holds the pad as it was sent and sends it again until the service answers; a
  // refused upload keeps the page and the picture: the customer may sign again.
  const signature = useSignatureUpload();
  const held = signature.current.locked;
  const upload = useSave(
    async (orderId: string, imageData: string) => {
      setFailure('');
      try {
        await signature.send({ orderId, imageData, signerName: query.customerName || undefined });
      } catch (e) {
        setFailure(uploadFailureText(e));
        throw e;
      }
    },
    { success: '签字完成', failureText: uploadFailureText },
  );
  const sending = upload.busy;
  const confirm = async () => {
    if (sending) return;
    if (!query.orderId) {
      message.warning('订单信息未找到');
      return;
    }
    if (!pad.current || pad.current.isEmpty()) {
      message.warning('请先签字');
      return;
    }
    if (await upload.run(query.orderId, pad.current.toDataUrl())) leave();
  };

  const card: CSSProperties = { background: P.surface, borderRadius: 16, padding: 16, marginBottom: 12, boxShadow: P.shadowCard };
  const row = (label: string, value: string, className: string, strong = false) => (
    <div className={className} style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', padding: '4px 0' }}>
      <span style={{ fontSize: 13, color: P.secondaryText }}>{label}</span>
      <span style={strong ? { fontSize: 16, fontWeight: 700, color: P.roseGold } : { fontSize: 14, fontWeight: 500, color: P.darkText }}>{value}</span>
    </div>
  );

  return (
    <div className="mobile-signature" style={{ padding: 16, maxWidth: 720, margin: '0 auto' }}>
      <div style={{ ...card, display: 'flex', alignItems: 'center', gap: 12 }}>
        <span
          style={{
            width: 40,
            height: 40,
            borderRadius: 12,
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            color: '#fff',
            fontSize: 18,
            background: `linear-gradient(135deg, ${P.roseGold}, ${P.roseGoldLight})`,
          }}
        >
          <EditOutlined />
        </span>
        <div>
          <div style={{ fontSize: 17, fontWeight: 700, color: P.darkText }}>客户签字</div>
          <div style={{ fontSize: 12, color: P.secondaryText }}>请客户在下方签名确认</div>
        </div>
      </div>
      <div style={card}>
        {row('订单号', rows.orderNo, 'signature-order-no')}
        {row('客户', rows.customer, 'signature-customer')}
        {row('金额', rows.amount, 'signature-amount', true)}
      </div>
      <div style={card}>
        <div style={held ? { pointerEvents: 'none' } : undefined}>
          <SignaturePad ref={pad} />
        </div>
        <LostAnswerNotice state={signature.current} text={SIGNATURE_LOST_TEXT} onRetry={signature.retry} />
        {failure && (
          <div className="signature-failure" role="alert" style={{ marginTop: 10, fontSize: 13, color: P.errorRed }}>
            {failure}
          </div>
        )}
      </div>
      <div style={{ display: 'flex', gap: 10 }}>
        <Button style={{ flex: 1 }} size="large" disabled={held} onClick={() => pad.current?.clear()}>
          清除
        </Button>
        <Button style={{ flex: 1 }} size="large" disabled={held} onClick={leave}>
          跳过
        </Button>
        <Button style={{ flex: 2 }} size="large" type="primary" loading={sending} onClick={() => void confirm()}>
          确认签字
        </Button>
      </div>
    </div>
  );
}
