import { useEffect, useState } from 'react';
import { App as KitApp, Button, Card, Form, Input, InputNumber, Modal, Select, Space, Switch, Table, Tag } from 'antd';
import { PlusOutlined } from '@ant-design/icons';
import { useAppStore } from '@/shell/appStore';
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

/** The settings tab 套餐卡管理: the store's catalogue of package cards. */
export function PackagesTab() {
  const colors = useBeautyColors();
  const { message, modal } = KitApp.useApp();
  // The bridge asks settings.packages for the three writes; the window shows them to holders only.
  const canEdit = useAppStore((s) => s.hasPerm('settings.packages'));
  const [cards, setCards] = useState<PackageCardRow[]>([]);
  const [services, setServices] = useState<ServiceChoice[]>([]);
  const [loading, setLoading] = useState(false);
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<PackageCardRow | null>(null);
  const [saving, setSaving] = useState(false);
  const [form] = Form.useForm<CardFormValues>();

  const loadCards = async () => {
    setLoading(true);
    try {
      setCards(unwrapList<PackageCardRow>(await callCommand('list_package_cards')));
    } catch (e) {
      console.error('加载套餐卡失败:', commandErrorText(e));
    } finally {
      setLoading(false);
    }
  };

  useEffect(() => {
    void loadCards();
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
  }, []);

  const open = (card: PackageCardRow | null) => {
    setEditing(card);
    form.resetFields();
    form.setFieldsValue(card ? cardFormValues(card) : NEW_CARD_VALUES);
    setFormOpen(true);
  };

  const save = async () => {
    let values: CardFormValues;
    try {
      values = await form.validateFields();
    } catch {
      return;
    }
    const card = cardObject(values, services);
    setSaving(true);
    try {
      if (editing) await callCommand('update_package_card', { id: editing.id, card });
      else await callCommand('create_package_card', { card });
      message.success(editing ? '套餐已更新' : '套餐已创建');
      setFormOpen(false);
      void loadCards();
    } catch (e) {
      message.error(commandErrorText(e));
    } finally {
      setSaving(false);
    }
  };

  const remove = (card: PackageCardRow) => {
    modal.confirm({
      title: '确认删除',
      content: `确定要删除套餐「${card.name}」吗？`,
      okText: '删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        try {
          await callCommand('delete_package_card', { id: card.id });
          message.success('已删除');
          void loadCards();
        } catch (e) {
          message.error(commandErrorText(e));
        }
      },
    });
  };

  const columns = [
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
    ...(canEdit
      ? [
          {
            title: '操作',
            key: 'actions',
            render: (_: unknown, card: PackageCardRow) => (
              <Space>
                <a onClick={() => open(card)}>编辑</a>
                <a style={{ color: '#ff4d4f' }} onClick={() => remove(card)}>
                  删除
                </a>
              </Space>
            ),
          },
        ]
      : []),
  ];

  return (
    <Card
      className="packages-tab"
      variant="borderless"
      title="套餐卡管理"
      extra={
        canEdit ? (
          <Button type="primary" icon={<PlusOutlined />} onClick={() => open(null)}>
            新增套餐
          </Button>
        ) : null
      }
      style={{ borderRadius: 16, boxShadow: colors.shadowCard }}
    >
      <Table rowKey="id" dataSource={cards} columns={columns} loading={loading} pagination={false} />
      <Modal
        className="package-form"
        title={editing ? '编辑套餐' : '新增套餐'}
        open={formOpen}
        width={560}
        okText="保存"
        cancelText="取消"
        confirmLoading={saving}
        onOk={save}
        onCancel={() => setFormOpen(false)}
        forceRender
      >
        <Form form={form} layout="vertical">
          <Form.Item label="套餐名称" name="name" rules={[{ required: true, message: '请输入套餐名称' }]}>
            <Input placeholder="如：焕颜美肌套餐" />
          </Form.Item>
          <Space size={16} style={{ display: 'flex' }}>
            <Form.Item label="售价 (元)" name="price" rules={[{ required: true, message: '请输入售价' }]}>
              <InputNumber placeholder="售卖价格" style={{ width: 160 }} />
            </Form.Item>
            <Form.Item label="原价 (元)" name="original_price">
              <InputNumber placeholder="划线价（可选）" style={{ width: 160 }} />
            </Form.Item>
            <Form.Item label="套餐类型" name="type">
              <Select style={{ width: 140 }} options={CARD_TYPES.map((t) => ({ ...t }))} />
            </Form.Item>
          </Space>
          <Space size={16} style={{ display: 'flex' }}>
            <Form.Item label="总次数" name="total_count">
              <InputNumber placeholder="可用次数" style={{ width: 160 }} />
            </Form.Item>
            <Form.Item label="有效期 (天)" name="duration_days">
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
        </Form>
      </Modal>
    </Card>
  );
}
