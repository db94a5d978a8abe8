// The AI switch of the system tab: the setting `enable_ai`, which only the exact text "true"
// turns on. Only holders of settings.system, the key its write needs, get a switch they can use.
import { useState } from 'react';
import { Alert, Spin, Switch } from 'antd';
import { RobotOutlined } from '@ant-design/icons';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { unwrapObject } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { useCommand, useSave } from '@/shell/useCommand';

export const AI_SETTING_KEY = 'enable_ai';

/** Whether the stored settings switch AI on: exactly "true", as the AI client reads it. */
export function aiEnabledIn(settings: unknown): boolean {
  return unwrapObject(settings)[AI_SETTING_KEY] === 'true';
}

export function AiSwitch() {
  const colors = useBeautyColors();
  const canWrite = useAppStore((s) => s.hasPerm('settings.system'));
  const [on, setOn] = useState<boolean | null>(null);
  const state = useCommand(async () => aiEnabledIn(await callCommand('get_settings')));
  const enabled = on ?? state.data ?? false;
  const save = useSave(
    async (next: boolean) => {
      await callCommand('update_setting', { key: AI_SETTING_KEY, value: next ? 'true' : 'false' });
      setOn(next);
    },
    { success: 'AI设置已保存', failure: '保存失败' },
  );

  return (
    <section aria-label="AI功能" className="ai-switch-section">
      <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
        <RobotOutlined style={{ color: colors.roseGold, fontSize: 18 }} />
        <span style={{ fontWeight: 600, fontSize: 16, color: colors.darkText }}>AI功能</span>
        <span style={{ marginLeft: 'auto', display: 'flex', alignItems: 'center', gap: 8 }}>
          {state.loading ? (
            <Spin size="small" />
          ) : (
            <>
              <span className="ai-switch-label" style={{ color: colors.secondaryText }}>
                {enabled ? '已开启' : '未开启'}
              </span>
              <Switch className="ai-switch" checked={enabled} disabled={!canWrite || state.error !== null} loading={save.busy} onChange={(next) => void save.run(next)} />
            </>
          )}
        </span>
      </div>
      <div style={{ fontSize: 12, color: colors.secondaryText, marginTop: 6 }}>开启后，顾客分析、销售助手与经营罗盘将调用AI服务</div>
      {!canWrite && <div className="ai-switch-readonly" style={{ fontSize: 12, color: colors.secondaryText, marginTop: 4 }}>需要系统管理权限才能更改</div>}
      {state.error !== null && <Alert style={{ marginTop: 8 }} type="error" showIcon title={`读取设置失败: ${state.error}`} />}
    </section>
  );
}
