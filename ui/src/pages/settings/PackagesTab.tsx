import { useState } from 'react';
import { Form, Input, InputNumber, Select, Space, Switch, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { FIELD_RULES } from '@/lib/fieldRules';
import { callCommand } from '@/shell/bridge';
import { commandErrorText, unwrapList, unwrapPage } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import {
  CARD_TYPES,
  cardFormValues,
  cardItemNames,
  cardObject,
  cardTypeLabel,
  NEW_CARD_VALUES,
  type CardFormValues,
  type PackageCardRow,
  type ServiceChoice,
} from './checkoutTabs';
import { CatalogueTab } from './CatalogueTab';

/** The settings tab 套餐卡管理: the store's catalogue of package cards. */
export function PackagesTab() {
  const colors = useBeautyColors();
  const [services, setServices] = useState<ServiceChoice[]>([]);
  const loadServices = () => {
    callCommand('get_products', { productType: 'service', perPage: 100 }).then(
      (r) => {
        const rows = unwrapPage<Record<string, unknown>>(r).rows;
        setServices(
          rows
            .filter((p) => p.is_active !== false)
            .map((p) => ({ id: String(p.id ?? ''), name: String(p.name ?? ''), price: typeof p.price === 'number' ? p.price : 0 })),
        );
      },
      (e) => console.error('加载服务项目失败:', commandErrorText(e)),
    );
  };
  const columns: ColumnsType<PackageCardRow> = [
    { title: '套餐名称', dataIndex: 'name', key: 'name', render: (v: string) => <strong>{v}</strong> },
    { title: '售价', dataIndex: 'price', key: 'price', render: (v: number) => <strong style={{ color: colors.roseGold }}>¥{v}</strong> },
    { title: '原价', dataIndex: 'original_price', key: 'original_price', render: (v: number) => (v > 0 ? `¥${v}` : '-') },
    { title: '类型', dataIndex: 'type', key: 'type', render: (v: string) => cardTypeLabel(v) },
    {
      title: '包含项目',
      dataIndex: 'items',
      key: 'items',
      render: (v: string) => {
        const names = cardItemNames(v);
        return names.length === 0 ? '-' : names.map((n, i) => <Tag key={i} color="blue">{n}</Tag>);
      },
    },
    { title: '状态', dataIndex: 'is_active', key: 'is_active', render: (v: boolean) => (v ? <Tag color="green">启用</Tag> : <Tag>停用</Tag>) },
  ];
  return (
    <CatalogueTab<PackageCardRow, CardFormValues>
      className="packages-tab"
      formClassName="package-form"
      title="套餐卡管理"
      addLabel="新增套餐"
      editTitle="编辑套餐"
      formWidth={560}
      permission="settings.packages"
      columns={columns}
      list={async () => unwrapList<PackageCardRow>(await callCommand('list_package_cards'))}
      loadErrorText="加载套餐卡失败:"
      onMount={loadServices}
      formValues={(card) => (card ? cardFormValues(card) : NEW_CARD_VALUES)}
      save={(editing, values) => {
        const card = cardObject(values, services);
        return editing ? callCommand('update_package_card', { id: editing.id, card }) : callCommand('create_package_card', { card });
      }}
      savedText={(editing) => (editing ? '套餐已更新' : '套餐已创建')}
      remove={(card) => callCommand('delete_package_card', { id: card.id })}
      removeName={(card) => `套餐「${card.name}」`}
    >
      <Form.Item label="套餐名称" name="name" rules={[{ required: true, message: '请输入套餐名称' }, ...FIELD_RULES.packageCard.name]}>
        <Input placeholder="如：焕颜美肌套餐" />
      </Form.Item>
      <Space size={16} style={{ display: 'flex' }}>
        <Form.Item label="售价 (元)" name="price" rules={[{ required: true, message: '请输入售价' }, ...FIELD_RULES.packageCard.price]}>
          <InputNumber placeholder="售卖价格" style={{ width: 160 }} />
        </Form.Item>
        <Form.Item label="原价 (元)" name="original_price" rules={[...FIELD_RULES.packageCard.originalPrice]}>
          <InputNumber placeholder="划线价（可选）" style={{ width: 160 }} />
        </Form.Item>
        <Form.Item label="套餐类型" name="type">
          <Select style={{ width: 140 }} options={CARD_TYPES.map((t) => ({ ...t }))} />
        </Form.Item>
      </Space>
      <Space size={16} style={{ display: 'flex' }}>
        <Form.Item label="总次数" name="total_count" rules={[...FIELD_RULES.packageCard.totalCount]}>
          <InputNumber placeholder="可用次数" style={{ width: 160 }} />
        </Form.Item>
        <Form.Item label="有效期 (天)" name="duration_days" rules={[...FIELD_RULES.packageCard.durationDays]}>
          <InputNumber placeholder="如365表示一年有效" style={{ width: 200 }} />
        </Form.Item>
      </Space>
      <Form.Item label="包含项目" name="items">
        <Select
          mode="multiple"
          placeholder="选择包含的服务项目"
          optionFilterProp="label"
          options={services.map((s) => ({ value: s.id, label: `${s.name} (¥${s.price})` }))}
        />
      </Form.Item>
      <Form.Item label="描述" name="description">
        <Input.TextArea rows={2} placeholder="套餐说明" />
      </Form.Item>
      <Form.Item label="启用" name="is_active" valuePropName="checked">
        <Switch />
      </Form.Item>
    </CatalogueTab>
  );
}
