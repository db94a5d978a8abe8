import { useState } from 'react';
import { Alert, Button, Card, QRCode, Select, Space, Spin, Switch, Table, Tag, Typography } from 'antd';
import { DesktopOutlined, MobileOutlined, ReloadOutlined, SaveOutlined, TabletOutlined } from '@ant-design/icons';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import type { ConnectedDevice } from '@/shell/commands/settings';
import { NoPermissionNotice } from '@/shell/guards';
import { getAllThemes } from '@/shell/themes';
import { useCommand, useSave } from '@/shell/useCommand';
import { connectedAtText, deviceTypeTag, deviceUser, devicesOf, diskNotice, mobileAccessValues, onlineCount, phoneAddresses } from './mobileAccess';

const NO_DEVICES: ConnectedDevice[] = [];

const deviceIcon = (type: string) => (type === 'phone' ? <MobileOutlined /> : type === 'tablet' ? <TabletOutlined /> : <DesktopOutlined />);

/** The settings tab 移动端管理: phone access, the phones' theme, and the devices logged in. */
export function MobileAccessTab() {
  // The bridge asks settings.mobile_access for all three commands of this tab.
  const allowed = useAppStore((s) => s.hasPerm('settings.mobile_access'));
  return allowed ? <MobileAccessContent /> : <NoPermissionNotice />;
}

function MobileAccessContent() {
  const [accessEnabled, setAccessEnabled] = useState(false);
  const [mobileTheme, setMobileTheme] = useState('rose-gold');
  // A device list that cannot be read shows none.
  const devicesLoaded = useCommand(() => callCommand('get_connected_devices').then(devicesOf, () => []), []);
  const devices = devicesLoaded.data ?? NO_DEVICES;
  const loadDevices = devicesLoaded.reload;
  // The address phones open (none shown when the PC cannot tell it), and whether the disk still takes their uploads.
  const address = useCommand(() => callCommand('get_mobile_access_address').catch(() => null), []);
  const { port, urls } = phoneAddresses(address.data ?? null);
  const diskLow = diskNotice(address.data);

  // The stored values fill the switch and the theme, which the page then edits.
  const config = useCommand(async () => {
    const v = mobileAccessValues(await callCommand('get_module_config'));
    setAccessEnabled(v.accessEnabled);
    setMobileTheme(v.mobileTheme);
    return v;
  }, []);
  const loading = config.loading;
  const failed = config.error !== null;

  const saving = useSave((enabled: boolean, theme: string) => callCommand('update_mobile_config', { accessEnabled: enabled, mobileTheme: theme }), {
    success: '移动端设置已保存',
    failure: '保存失败',
    errorText: false,
  });
  const save = async (enabled: boolean, theme: string) => {
    if (await saving.run(enabled, theme)) setAccessEnabled(enabled);
  };

  const disconnecting = useSave((d: ConnectedDevice) => callCommand('disconnect_device', { deviceId: d.id }), { success: '设备已断开', failure: '操作失败', errorText: false });
  const disconnect = async (d: ConnectedDevice) => {
    if (await disconnecting.run(d)) await loadDevices();
  };

  if (loading) {
    return (
      <div style={{ padding: 60, textAlign: 'center' }}>
        <Spin size="large" />
      </div>
    );
  }
  if (failed) return <div className="mobile-access-failed" style={{ padding: 40, textAlign: 'center', color: '#ff4d4f' }}>加载配置失败</div>;

  const columns = [
    {
      title: '设备',
      key: 'device',
      render: (_: unknown, d: ConnectedDevice) => (
        <Space>
          {deviceIcon(d.device_type)}
          {d.device_name}
        </Space>
      ),
    },
    {
      title: '类型',
      key: 'type',
      render: (_: unknown, d: ConnectedDevice) => {
        const tag = deviceTypeTag(d.device_type);
        return <Tag color={tag.color || undefined}>{tag.text}</Tag>;
      },
    },
    {
      title: '登录用户',
      key: 'user',
      render: (_: unknown, d: ConnectedDevice) => {
        const u = deviceUser(d);
        if (u.kind === 'employee') return <Typography.Text strong>{u.text}</Typography.Text>;
        if (u.kind === 'none') return <Typography.Text type="secondary">-</Typography.Text>;
        return u.text;
      },
    },
    { title: 'IP地址', key: 'ip', render: (_: unknown, d: ConnectedDevice) => d.ip_address || '-' },
    { title: '连接时间', key: 'at', render: (_: unknown, d: ConnectedDevice) => connectedAtText(d) },
    {
      title: '状态',
      key: 'status',
      render: (_: unknown, d: ConnectedDevice) => (d.status === 'active' ? <Tag color="green">在线</Tag> : <Tag>已断开</Tag>),
    },
    {
      title: '操作',
      key: 'action',
      render: (_: unknown, d: ConnectedDevice) =>
        d.status === 'active' ? (
          <Button className="device-disconnect" type="link" danger size="small" onClick={() => void disconnect(d)}>
            断开
          </Button>
        ) : null,
    },
  ];

  return (
    <div className="mobile-access-tab" style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
      {diskLow && <Alert className="mobile-access-disk-low" type="error" showIcon message={diskLow} />}
      <Card title="移动端访问" className="mobile-access-card">
        <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
          <Space>
            <Switch className="mobile-access-switch" checked={accessEnabled} loading={saving.busy} onChange={(on) => void save(on, mobileTheme)} />
            <span>允许手机和平板登录</span>
          </Space>
          <Space wrap>
            <span>移动端主题</span>
            <Select
              className="mobile-theme-select"
              style={{ width: 200 }}
              value={mobileTheme}
              onChange={setMobileTheme}
              options={getAllThemes().map((t) => ({ value: t.id, label: t.name }))}
            />
            <Button type="primary" icon={<SaveOutlined />} loading={saving.busy} onClick={() => void save(accessEnabled, mobileTheme)}>
              保存设置
            </Button>
          </Space>
        </div>
      </Card>
      {accessEnabled && (
        <Card title="手机访问地址" className="mobile-access-address">
          {urls.length === 0 ? (
            <Typography.Text type="secondary">未检测到本机的局域网地址，请检查网络连接</Typography.Text>
          ) : (
            <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
              <Typography.Text>
                手机和平板连接与本机相同的 Wi-Fi 后，用浏览器打开下方地址或扫描二维码（端口 <b className="mobile-access-port">{port}</b>）
              </Typography.Text>
              <Space wrap size="large" align="start">
                {urls.map((url) => (
                  <div key={url} className="mobile-access-url" style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 8 }}>
                    <QRCode value={url} size={140} bordered={false} />
                    <Typography.Text copyable className="mobile-access-url-text">
                      {url}
                    </Typography.Text>
                  </div>
                ))}
              </Space>
            </div>
          )}
        </Card>
      )}
      {accessEnabled && (
        <Card
          className="connected-devices"
          title={
            <Space>
              已连接设备
              <Tag className="online-count" color="blue">
                {onlineCount(devices)} 在线
              </Tag>
            </Space>
          }
          extra={
            <Button icon={<ReloadOutlined />} onClick={() => void loadDevices()}>
              刷新
            </Button>
          }
        >
          <Table<ConnectedDevice> rowKey="id" size="middle" loading={devicesLoaded.loading} pagination={false} dataSource={devices} columns={columns} locale={{ emptyText: '暂无连接设备' }} />
        </Card>
      )}
    </div>
  );
}
