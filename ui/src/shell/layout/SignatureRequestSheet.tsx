import { EditOutlined } from '@ant-design/icons';
import { useBeautyColors } from '../themeStore';
import type { SignatureRequest } from '../signaling';
import { signatureSummary } from './signatureLink';

export interface SignatureRequestSheetProps {
  request: SignatureRequest;
  onSkip: () => void;
  onSign: () => void;
}

export function SignatureRequestSheet({ request, onSkip, onSign }: SignatureRequestSheetProps) {
  const P = useBeautyColors();
  const rows = signatureSummary(request);
  const row = (label: string, value: string, strong = false) => (
    <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
      <span style={{ fontSize: 13, color: P.secondaryText }}>{label}</span>
      <span
        style={
          strong
            ? { fontSize: 15, fontWeight: 700, color: P.roseGold }
            : { fontSize: 13, fontWeight: 500, color: P.darkText }
        }
      >
        {value}
      </span>
    </div>
  );
  return (
    <div
      className="signature-request-sheet"
      onClick={onSkip}
      style={{
        position: 'fixed',
        inset: 0,
        background: 'rgba(0,0,0,0.5)',
        zIndex: 1000,
        padding: 20,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <div
        onClick={(e) => e.stopPropagation()}
        style={{ width: '100%', maxWidth: 380, background: P.surface, borderRadius: 20, boxShadow: P.shadowHover, overflow: 'hidden' }}
      >
        <div
          style={{
            position: 'relative',
            overflow: 'hidden',
            background: `linear-gradient(135deg, ${P.roseGold}, ${P.roseGoldLight})`,
            padding: '20px 24px 16px',
            display: 'flex',
            alignItems: 'center',
            gap: 12,
          }}
        >
          <span
            aria-hidden
            style={{ position: 'absolute', width: 80, height: 80, top: -20, right: -10, borderRadius: '50%', background: '#fff', opacity: 0.1 }}
          />
          <span
            style={{
              width: 40,
              height: 40,
              borderRadius: 12,
              background: 'rgba(255,255,255,0.2)',
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'center',
              color: '#fff',
              fontSize: 18,
            }}
          >
            <EditOutlined />
          </span>
          <div>
            <div style={{ color: '#fff', fontSize: 17, fontWeight: 700 }}>签字请求</div>
            <div style={{ color: 'rgba(255,255,255,0.7)', fontSize: 12 }}>收银端请求客户签字</div>
          </div>
        </div>
        <div style={{ padding: '20px 24px', display: 'flex', flexDirection: 'column', gap: 10 }}>
          {row('订单号', rows.orderNo)}
          {row('客户', rows.customer)}
          {row('金额', rows.amount, true)}
          <div style={{ display: 'flex', gap: 10, marginTop: 20 }}>
            <button
              type="button"
              onClick={onSkip}
              style={{
                flex: 1,
                padding: 12,
                borderRadius: 12,
                border: `1px solid ${P.borderColor}`,
                background: P.surface,
                color: P.secondaryText,
                fontSize: 14,
                fontWeight: 500,
                cursor: 'pointer',
              }}
            >
              跳过
            </button>
            <button
              type="button"
              onClick={onSign}
              style={{
                flex: 2,
                padding: 12,
                borderRadius: 12,
                border: 'none',
                background: `linear-gradient(135deg, ${P.roseGold}, ${P.roseGoldLight})`,
                color: '#fff',
                fontSize: 14,
                fontWeight: 600,
                boxShadow: `0 4px 12px ${P.roseGold}30`,
                cursor: 'pointer',
              }}
            >
              立即签字
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
