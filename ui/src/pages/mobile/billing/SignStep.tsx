// Step 4 of the phone cashier: the sale is made; the customer may sign on the pad.
import type { RefObject } from 'react';
import { Button } from 'antd';
import type { KeyedWriteState } from '@/lib/keyedWrite';
import { LostAnswerNotice } from '@/lib/LostAnswerNotice';
import { SignaturePad, type SignaturePadHandle } from '@/shell/signature/SignaturePad';
import { SIGNATURE_LOST_TEXT } from '@/shell/signature/upload';
import { useBeautyColors } from '@/shell/themeStore';
import { cardStyle } from './cardStyle';

interface Props {
  pad: RefObject<SignaturePadHandle | null>;
  onSkip(): void;
  onConfirm(): void;
  /** The signature sent and not yet answered: the pad stays as it was sent. */
  held: KeyedWriteState;
  onRetry(): void;
}

export function SignStep({ pad, onSkip, onConfirm, held, onRetry }: Props) {
  const colors = useBeautyColors();
  const card = cardStyle(colors);
  return (
    <>
      <div style={{ ...card, textAlign: 'center' }}>
        <div style={{ fontSize: 18, fontWeight: 600, color: colors.successGreen }}>开单成功</div>
        <div style={{ fontSize: 13, color: colors.secondaryText }}>请客户签字确认（可跳过）</div>
      </div>
      <div style={card}>
        <div style={{ display: 'flex', justifyContent: 'space-between', marginBottom: 8 }}>
          <span style={{ fontWeight: 600 }}>客户签字</span>
          <a className="pad-clear" aria-disabled={held.locked} onClick={() => !held.locked && pad.current?.clear()}>
            {' 清除'}
          </a>
        </div>
        <div style={held.locked ? { pointerEvents: 'none' } : undefined}>
          <SignaturePad ref={pad} />
        </div>
      </div>
      <LostAnswerNotice state={held} text={SIGNATURE_LOST_TEXT} onRetry={onRetry} />
      <div style={{ display: 'flex', gap: 10 }}>
        <Button style={{ flex: 1 }} size="large" disabled={held.locked} onClick={onSkip}>
          跳过签字
        </Button>
        <Button style={{ flex: 2 }} size="large" type="primary" loading={held.locked} onClick={onConfirm}>
          确认签字
        </Button>
      </div>
    </>
  );
}
