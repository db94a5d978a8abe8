import { useCallback, useEffect, useState } from 'react';
import { App as KitApp, Button, InputNumber, Table, Tag } from 'antd';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { numberOr0 } from '@/lib/format';
import { rateText } from '@/features/employee/staff';

interface RateRow {
  service_id: string;
  service_name?: string | null;
  commission_rate?: number;
}

/** The view 提成方案: the store-wide commission rate of every active service. */
export function CommissionView() {
  const colors = useBeautyColors();
  const { message, modal } = KitApp.useApp();
  // The bridge writes a rate only for settings.services; the window shows the control likewise.
  const canEdit = useAppStore((s) => s.hasPerm('settings.services'));
  const [rows, setRows] = useState<RateRow[]>([]);

  const reload = useCallback(async () => {
    try {
      setRows(unwrapList<RateRow>(await callCommand('get_service_commission_rates')));
    } catch {
      setRows([]);
    }
  }, []);
  useEffect(() => {
    void reload();
  }, [reload]);

  const edit = (row: RateRow) => {
    let percent = Math.round(numberOr0(row.commission_rate) * 10000) / 100;
    modal.confirm({
      title: `编辑 ${row.service_name ?? '通用'} 提成比例`,
      icon: null,
      content: (
        <InputNumber
          className="rate-input"
          min={0}
          max={100}
          step={1}
          precision={2}
          suffix="%"
          defaultValue={percent}
          onChange={(v) => (percent = numberOr0(v))}
          style={{ width: '100%' }}
        />
      ),
      okText: '保存',
      cancelText: '取消',
      onOk: async () => {
        try {
          await callCommand('set_service_commission_rate', { service_id: row.service_id, commission_rate: percent / 100 });
          message.success('提成比例已保存');
          void reload();
        } catch {
          // The view has no message of its own for a refused rate.
        }
      },
    });
  };

  const columns = [
    { title: '服务项目', dataIndex: 'service_name', key: 'name', render: (v: string | null) => v ?? '通用' },
    { title: '提成类型', key: 'type', render: () => <Tag color={colors.roseGold}>百分比</Tag> },
    { title: '提成值', dataIndex: 'commission_rate', key: 'rate', render: (v: number) => rateText(v) },
    { title: '说明', key: 'note', render: () => '按服务项目成交小计统一计算；未选技师不进入个人提成' },
    {
      title: '操作',
      key: 'op',
      render: (_: unknown, row: RateRow) =>
        canEdit ? (
          <Button type="link" className="rate-edit" onClick={() => edit(row)}>
            编辑
          </Button>
        ) : null,
    },
  ];

  return (
    <div className="commission-view">
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 12 }}>
        <h4 style={{ margin: 0, color: colors.darkText }}>提成方案</h4>
        <Button
          type="primary"
          style={{ background: colors.gradientPrimary, border: 'none' }}
          onClick={() => message.info('请先在设置 > 服务项目管理新增服务项目，已有项目可在此直接编辑提成比例')}
        >
          新增项目
        </Button>
      </div>
      <Table rowKey="service_id" pagination={false} columns={columns} dataSource={rows} />
    </div>
  );
}
