import { useState } from 'react';
import { Alert, App as KitApp, Button, Card, Descriptions, Divider, Progress, Space, Tag } from 'antd';
import { CheckCircleOutlined, InfoCircleOutlined, SyncOutlined } from '@ant-design/icons';
import { useAppStore } from '@/shell/appStore';
import { callCommand, isDesktopHost } from '@/shell/bridge';
import type { UpdateInfo } from '@/shell/records.gen';
import { commandErrorText } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { AiSwitch } from './AiSwitch';
import { APP_VERSION, SKIPPED_VERSION_KEY, applyProgress, offeredUpdate, releaseNoteLines, type UpdatePhase } from './systemInfo';

const readSkipped = (): string | null => {
  try {
    return localStorage.getItem(SKIPPED_VERSION_KEY);
  } catch {
    return null;
  }
};

/** The settings tab 系统信息: the installed program and its section 系统更新. */
export function SystemInfoTab() {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  const [phase, setPhase] = useState<UpdatePhase>('idle');
  // Updating the program is the store PC's own command, offered with system.update.
  const mayUpdate = useAppStore((s) => s.hasPerm('system.update'));
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [progress, setProgress] = useState({ percent: 0, text: '' });
  const [error, setError] = useState('');

  const check = async () => {
    setPhase('checking');
    setError('');
    try {
      const offer = offeredUpdate(await callCommand('check_for_updates', {}), readSkipped());
      if (offer) {
        setUpdate(offer);
        setPhase('available');
      } else {
        setPhase('up-to-date');
      }
    } catch (e) {
      setError(commandErrorText(e));
      setPhase('error');
    }
  };

  const skip = () => {
    if (update?.latest_version) {
      try {
        localStorage.setItem(SKIPPED_VERSION_KEY, update.latest_version);
      } catch {
        // no storage: the version is offered again next time
      }
    }
    setPhase('idle');
    setUpdate(null);
    message.success('已跳过该版本');
  };

  const install = async () => {
    if (!update) return;
    setPhase('downloading');
    setProgress({ percent: 0, text: '正在准备更新...' });
    let unlisten: (() => Promise<void>) | null = null;
    try {
      // Subscribed before the call: the hand-over reports its steps while it runs.
      if (isDesktopHost) {
        const { listen } = await import('@/shell/host/event');
        unlisten = await listen<{ percent?: number; message?: string }>('update-download-progress', (e) =>
          setProgress((p) => applyProgress(p, e.payload)),
        );
      }
      await callCommand('download_and_install_update', {
        download_url: update.download_url,
        expected_hash: update.file_hash,
        target_version: update.latest_version,
        expected_size: update.file_size,
      });
    } catch (e) {
      setError(commandErrorText(e));
      setPhase('error');
    } finally {
      if (unlisten) await unlisten().catch(() => undefined);
    }
  };

  const busy = phase === 'checking' || phase === 'downloading';
  return (
    <Card variant="borderless" className="system-info-tab">
      <Descriptions title="系统信息" column={1} size="small">
        <Descriptions.Item label="程序版本">v{APP_VERSION}</Descriptions.Item>
      </Descriptions>
      <Divider />
      <AiSwitch />
      <Divider />
      <section aria-label="系统更新">
        <div style={{ display: 'flex', alignItems: 'center', gap: 10, marginBottom: 16 }}>
          <SyncOutlined style={{ color: colors.roseGold, fontSize: 18 }} />
          <span style={{ fontWeight: 600, fontSize: 16, color: colors.darkText }}>系统更新</span>
          <Tag color="blue">当前版本 v{APP_VERSION}</Tag>
          {mayUpdate && (
            <Button
              size="small"
              icon={<SyncOutlined spin={phase === 'checking'} />}
              loading={phase === 'checking'}
              disabled={busy}
              onClick={() => void check()}
              style={{ marginLeft: 'auto' }}
            >
              检查更新
            </Button>
          )}
        </div>
        {phase === 'up-to-date' && (
          <div className="update-latest" style={{ color: '#52c41a' }}>
            <CheckCircleOutlined /> 当前已是最新版本
          </div>
        )}
        {phase === 'error' && (
          <Alert className="update-error" type="error" showIcon title="检查更新失败" description={error} closable={{ onClose: () => setPhase('idle') }} />
        )}
        {phase === 'available' && update && (
          <div className="update-available" style={{ background: '#e6f4ff', borderRadius: 12, padding: 16 }}>
            <div style={{ fontWeight: 600, marginBottom: 8 }}>
              <InfoCircleOutlined style={{ color: '#1677ff' }} /> 发现新版本 <span style={{ color: '#1677ff' }}>v{update.latest_version}</span>
            </div>
            {update.release_notes !== '' && (
              <div className="update-notes" style={{ background: '#fff', borderRadius: 8, padding: 12, maxHeight: 200, overflowY: 'auto', marginBottom: 12 }}>
                <div style={{ fontWeight: 600, marginBottom: 4 }}>更新内容：</div>
                {releaseNoteLines(update.release_notes).map((line, i) => (
                  <div key={i} className="update-note-line">
                    {line}
                  </div>
                ))}
              </div>
            )}
            <Space style={{ display: 'flex', justifyContent: 'flex-end' }}>
              {!update.force_update && <Button onClick={skip}>跳过此版本</Button>}
              <Button type="primary" icon={<SyncOutlined />} onClick={() => void install()}>
                立即更新
              </Button>
            </Space>
          </div>
        )}
        {phase === 'downloading' && (
          <div className="update-progress">
            <div style={{ display: 'flex', justifyContent: 'space-between' }}>
              <span className="update-progress-text">{progress.text || '正在启动更新程序，应用将自动关闭并重启...'}</span>
              <span className="update-progress-percent" style={{ color: colors.roseGold }}>
                {progress.percent}%
              </span>
            </div>
            <Progress percent={progress.percent} showInfo={false} strokeColor={{ '0%': '#B76E79', '100%': '#E8A0BF' }} />
            <div style={{ fontSize: 12, color: colors.secondaryText }}>更新准备完成后将自动重启应用，请勿关闭程序</div>
          </div>
        )}
      </section>
    </Card>
  );
}
