// The error of a failed AI call: its text on either road, the notice that AI is switched off
// with its link to the switch, and the one-call-at-a-time runner that shows it.
import type { ReactNode } from 'react';
import { Button } from 'antd';
import { useNavigate } from 'react-router-dom';
import { commandErrorText } from '@/shell/reply';
import { useSave } from '@/shell/useCommand';

/** Where the AI switch is: the system tab of the settings. */
export const AI_SWITCH_PATH = '/settings?tab=license';

/** Whether a failed call's text is the notice that AI is switched off. */
export function isAiOffText(text: string): boolean {
  return /AI\s*功能未启用/.test(text);
}

/**
 * The content of a failed AI call's message: the text, and with the notice that AI is off a
 * link to the switch (for those who may not write it, the tab says who can).
 */
export function aiNotice(text: string, open: (path: string) => void): ReactNode {
  if (!isAiOffText(text)) return text;
  return (
    <span className="ai-off-notice">
      {text}
      <Button type="link" size="small" className="ai-off-link" onClick={() => open(AI_SWITCH_PATH)}>
        前往设置
      </Button>
    </span>
  );
}

/** The content of a failed AI call's message (see aiNotice), its text mapped by `shown` when given. */
export function useAiErrorContent(): (error: unknown, fallback: string, shown?: (text: string) => string) => ReactNode {
  const navigate = useNavigate();
  return (error, fallback, shown) => {
    const raw = aiErrorText(error, fallback);
    return aiNotice(shown ? shown(raw) : raw, (path) => navigate(path));
  };
}

/** The error text of a failed AI call on either road; `fallback` only when it has none. */
export function aiErrorText(error: unknown, fallback: string): string {
  const text = error === undefined || error === null ? '' : commandErrorText(error);
  return text === '' ? fallback : text;
}

/**
 * One AI call at a time: run(fallback, task) ignores a second start while one runs, and shows a
 * failure's own text as an error toast (`fallback` when it has none), or the toast `shown` words
 * from the failure and `fallback` when given.
 */
export function useAiRun(shown?: (error: unknown, fallback: string) => ReactNode) {
  const contentOf = useAiErrorContent();
  const { busy, run } = useSave((_fallback: string, task: () => Promise<void>) => task(), {
    failureText: (e, fallback) => (shown ? shown(e, fallback) : contentOf(e, fallback)),
  });
  return { running: busy, run };
}
