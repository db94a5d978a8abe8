// What a page shows while a keyed write's lost answer is being confirmed (lib/keyedWrite): that it
// is confirming, and once the automatic tries are over, a 重试 button that sends the same again.
import { Alert, Button, Spin } from 'antd';
import type { KeyedWriteState } from './keyedWrite';

interface Props {
  state: KeyedWriteState;
  /** "网络中断，正在确认订单…" and its kin. */
  text: string;
  onRetry(): void;
}

export function LostAnswerNotice({ state, text, onRetry }: Props) {
  if (!state.lost) return null;
  return (
    <Alert
      className="lost-answer"
      role="status"
      type="warning"
      showIcon
      style={{ margin: '10px 0' }}
      message={text}
      action={
        state.manual ? (
          <Button className="lost-answer-retry" size="small" loading={state.sending} onClick={onRetry}>
            重试
          </Button>
        ) : (
          <Spin size="small" />
        )
      }
    />
  );
}
