// The compass page's state: the diagnosis shown, when it was made, and the dimension opened.
import { useEffect, useState } from 'react';
import { App as KitApp } from 'antd';
import { callCommand } from '@/shell/bridge';
import { useSave } from '@/shell/useCommand';
import { aiErrorText, useAiErrorContent } from '@/features/ai/errors';
import { compassErrorText, isRawText, isToday, loadSavedCompass as loadSaved, normalizeCompassResult, UNPARSABLE_TEXT, type CompassResult, type SavedCompass as Saved } from '@/features/ai/compass';
import { ERROR_SECONDS } from './shared';

/**
 * The compass's diagnosis: the saved one read on opening, a new one run at most once a local day
 * (a failed or unreadable run brings back what was shown), and the dimension chosen for detail.
 */
export function useCompass() {
  const { modal } = KitApp.useApp();
  const aiFailure = useAiErrorContent();
  const [result, setResult] = useState<CompassResult | null>(null);
  const [time, setTime] = useState('');
  const [started, setStarted] = useState(false);
  const [selected, setSelected] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    loadSaved().then(
      (saved) => {
        if (!live || !saved) return;
        setResult(saved.result);
        setTime(saved.time);
        setStarted(true);
      },
      () => {
        // "暂无诊断记录" and any other failure leave the start screen
      },
    );
    return () => {
      live = false;
    };
  }, []);

  // A failed or unreadable run brings back what was shown, or the start screen.
  const restore = (before: Saved) => {
    setResult(before.result);
    setTime(before.time);
    if (before.result === null) setStarted(false);
  };
  const diagnosis = useSave(
    async (before: Saved) => {
      setStarted(true);
      setResult(null);
      setSelected(null);
      const normalized = normalizeCompassResult(await callCommand('ai_compass_analysis', {}));
      if (isRawText(normalized)) {
        // Nothing to show: neither saved nor counted as today's diagnosis.
        restore(before);
        return 'unparsable';
      }
      setResult(normalized);
      try {
        await callCommand('save_compass_result', { result: JSON.stringify(normalized) });
        const saved = await loadSaved();
        setTime(saved?.time ?? '');
      } catch {
        // the diagnosis stays on screen; the shown time keeps its value
      }
      return 'shown';
    },
    {
      refused: (outcome) => (outcome === 'unparsable' ? UNPARSABLE_TEXT : null),
      failureText: (e) => aiFailure(e, '未知错误', compassErrorText),
      failureSeconds: ERROR_SECONDS,
      onError: (e, before) => {
        console.error('[罗盘] 分析失败:', aiErrorText(e, '未知错误'));
        restore(before);
      },
    },
  );
  const running = diagnosis.busy;
  const run = async () => {
    if (running) return;
    if (time !== '' && isToday(time)) {
      modal.warning({ title: '每日诊断次数已达上限', content: '因算力消耗巨大，每日限一次整店诊断，请明天再来', okText: '我知道了', centered: true });
      return;
    }
    await diagnosis.run({ result, time });
  };
  return { result, time, started, selected, setSelected, running, run };
}
