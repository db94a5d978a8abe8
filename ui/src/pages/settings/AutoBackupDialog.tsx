import { Button, Form, Input, InputNumber, Modal, Space, Switch } from 'antd';
import { FolderOpenOutlined } from '@ant-design/icons';
import { normalizeInterval } from './backup';
import type { AutoBackupState } from './useBackups';

/** The dialog 自动备份设置: on or off, the interval in hours and the folder. */
export function AutoBackupDialog({ auto }: { auto: AutoBackupState }) {
  return (
    <Modal
      title="自动备份设置"
      width={520}
      open={auto.dialogOpen}
      onCancel={auto.cancelSettings}
      footer={[
        <Button key="cancel" onClick={auto.cancelSettings}>
          取消
        </Button>,
        <Button key="save" type="primary" loading={auto.saving} onClick={() => void auto.saveSettings()}>
          保存设置
        </Button>,
      ]}
    >
      <Form layout="vertical">
        <Form.Item label="自动备份开关">
          <Switch checkedChildren="开" unCheckedChildren="关" checked={auto.enabled} onChange={auto.setEnabled} aria-label="自动备份开关" />
        </Form.Item>
        <Form.Item label="备份间隔（小时）" extra="建议设置为 12 到 24 小时；最短 1 小时，最长 7 天。">
          <InputNumber
            min={1}
            max={168}
            precision={0}
            value={auto.interval}
            onChange={(v) => auto.setIntervalHours(normalizeInterval(v))}
            aria-label="备份间隔（小时）"
            style={{ width: '100%' }}
          />
        </Form.Item>
        <Form.Item label="备份保存路径" extra="留空时使用系统默认数据备份目录。">
          <Space.Compact style={{ width: '100%' }}>
            <Input
              placeholder="默认备份路径（应用数据目录）"
              value={auto.folder}
              onChange={(e) => auto.setFolder(e.target.value)}
              aria-label="备份保存路径"
            />
            <Button icon={<FolderOpenOutlined />} onClick={() => void auto.pickAutoFolder()}>
              选择路径
            </Button>
          </Space.Compact>
        </Form.Item>
      </Form>
    </Modal>
  );
}
