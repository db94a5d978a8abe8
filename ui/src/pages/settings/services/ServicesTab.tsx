import { useState } from 'react';
import { App as KitApp, Button, Card, Col, Divider, Form, Input, InputNumber, Modal, Row, Table, Tag, Tooltip } from 'antd';
import { AppstoreOutlined, DeleteOutlined, EditOutlined, PlusOutlined } from '@ant-design/icons';
import { FIELD_RULES } from '@/lib/fieldRules';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { collectPages, commandErrorText, unwrapData, unwrapList } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { useCommand, useSave } from '@/shell/useCommand';
import { percentText } from '@/features/inventory/stock';
import { ConsumableSelect } from './ConsumableSelect';
import { consumableInputs, serviceData, serviceRows, type ConsumableLine, type ServiceRecord, type ServiceRow } from './serviceRows';

interface FormValues {
  name: string;
  price: string;
  duration?: string;
  commissionRate?: number | null;
}

/** The service items: price, duration, technician commission rate and consumables of each service. */
export function ServicesTab() {
  const colors = useBeautyColors();
  const { message, modal } = KitApp.useApp();
  // Adding, changing and deleting a service ask settings.services on the bridge.
  const canEdit = useAppStore((s) => s.hasPerm('settings.services'));
  const [open, setOpen] = useState(false);
  const [editing, setEditing] = useState<ServiceRow | null>(null);
  const [lines, setLines] = useState<ConsumableLine[]>([]);
  const [form] = Form.useForm<FormValues>();

  const loaded = useCommand(
    async () => {
      const services = await collectPages<ServiceRecord>((page) => callCommand('get_products', { productType: 'service', perPage: 100, page }));
      const rates = unwrapList<{ service_id: string; commission_rate: unknown }>(await callCommand('get_service_commission_rates'));
      const counts = await Promise.all(
        services.map((s) =>
          callCommand('get_service_consumables', { service_id: s.id })
            .then((r) => unwrapList(r).length)
            .catch(() => 0),
        ),
      );
      return serviceRows(services, rates, counts);
    },
    [],
    { onError: (e) => console.error('加载服务项目失败:', e) },
  );
  const rows = loaded.data ?? [];
  const load = loaded.reload;
  const saving = useSave(
    async (row: ServiceRow | null, values: FormValues, chosen: ConsumableLine[]) => {
      let id: string;
      if (row) {
        await callCommand('update_product', { id: row.id, data: serviceData(values, row.category) });
        id = row.id;
      } else {
        const created = unwrapData<{ id: string }>(await callCommand('create_product', { data: serviceData(values, null) }));
        id = created.id;
      }
      const rate = typeof values.commissionRate === 'number' ? values.commissionRate / 100 : 0;
      await callCommand('set_service_commission_rate', { service_id: id, commission_rate: rate });
      const consumables = consumableInputs(chosen);
      if (consumables.length > 0 || row) await callCommand('set_service_consumables', { service_id: id, consumables });
    },
    { success: editing ? '项目修改成功' : '项目添加成功', failure: '操作失败' },
  );

  const openDialog = async (row: ServiceRow | null) => {
    setEditing(row);
    form.resetFields();
    setLines([]);
    if (row) {
      form.setFieldsValue({
        name: row.name ?? '',
        price: String(row.price ?? ''),
        duration: row.duration === null || row.duration === undefined ? undefined : String(row.duration),
        commissionRate: row.commission_rate * 100,
      });
    } else {
      form.setFieldsValue({ commissionRate: 0 });
    }
    setOpen(true);
    if (row) {
      try {
        const list = unwrapList<{ consumable_id: string; consumable_name: string; quantity?: number }>(await callCommand('get_service_consumables', { service_id: row.id }));
        setLines(list.map((c) => ({ consumable_id: c.consumable_id, consumable_name: c.consumable_name, quantity: c.quantity || 1 })));
      } catch {
        setLines([]);
      }
    }
  };

  const save = async () => {
    let values: FormValues;
    try {
      values = await form.validateFields();
    } catch {
      return;
    }
    if (!(await saving.run(editing, values, lines))) return;
    setOpen(false);
    void load();
  };

  const remove = (row: ServiceRow) =>
    modal.confirm({
      title: '确认删除项目？',
      content: `删除后项目「${row.name ?? ''}」将不再出现在可选服务中，历史订单和预约记录会保留。`,
      okText: '确认删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        try {
          await callCommand('delete_product', { id: row.id });
          message.success('项目已删除');
          void load();
        } catch (e) {
          message.error(commandErrorText(e) || '删除失败');
        }
      },
    });

  const setLine = (i: number, change: Partial<ConsumableLine>) => setLines((all) => all.map((l, j) => (j === i ? { ...l, ...change } : l)));

  return (
    <Card className="services-tab" variant="borderless" style={{ borderRadius: 16, boxShadow: colors.shadowCard }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 16 }}>
        <h4 style={{ margin: 0, color: colors.darkText }}>
          <AppstoreOutlined style={{ color: colors.roseGold, marginRight: 8 }} />
          服务项目管理
        </h4>
        {canEdit && (
          <Button type="primary" icon={<PlusOutlined />} style={{ background: colors.gradientPrimary }} onClick={() => void openDialog(null)}>
            新增项目
          </Button>
        )}
      </div>
      <Table<ServiceRow>
        className="services-table"
        rowKey="key"
        loading={loaded.loading}
        dataSource={rows}
        pagination={{ pageSize: 6, showTotal: (t) => `共 ${t} 个项目` }}
        columns={[
          { title: '项目名称', dataIndex: 'name', width: 180 },
          { title: '分类', dataIndex: 'category', width: 100, render: (c: string) => (c ? <Tag color={colors.roseGold}>{c}</Tag> : '-') },
          { title: '价格(元)', dataIndex: 'price', width: 100, render: (p: number) => `¥${p}` },
          { title: '时长(分钟)', dataIndex: 'duration', width: 110, render: (d: number | null | undefined) => (d === null || d === undefined ? '-' : d) },
          { title: '技师提成', dataIndex: 'commission_rate', width: 110, render: (r: number) => percentText(r) },
          {
            title: '耗材',
            dataIndex: 'consumable_count',
            width: 80,
            render: (n: number) => (n > 0 ? <Tag color="orange">{n} 种</Tag> : <span style={{ color: colors.secondaryText }}>-</span>),
          },
          {
            title: '操作',
            key: 'op',
            width: 120,
            render: (_, row) =>
              canEdit && (
                <span>
                  <Button className="service-edit" type="link" icon={<EditOutlined />} style={{ color: colors.roseGold, padding: 0, marginRight: 8 }} onClick={() => void openDialog(row)}>
                    编辑
                  </Button>
                  <Button className="service-delete" type="link" danger icon={<DeleteOutlined />} style={{ padding: 0 }} onClick={() => remove(row)}>
                    删除
                  </Button>
                </span>
              ),
          },
        ]}
      />
      <Modal
        className="service-dialog"
        width={600}
        open={open}
        title={editing ? '编辑项目' : '新增项目'}
        confirmLoading={saving.busy}
        okButtonProps={{ style: { background: colors.roseGold } }}
        onOk={() => void save()}
        onCancel={() => setOpen(false)}
        destroyOnHidden
      >
        <Form form={form} layout="vertical" preserve={false}>
          <Form.Item label="项目名称" name="name" rules={[{ required: true, message: '请输入项目名称' }, ...FIELD_RULES.service.name]}>
            <Input placeholder="请输入项目名称" />
          </Form.Item>
          <Row gutter={16}>
            <Col span={12}>
              <Form.Item label="价格(元)" name="price" rules={[{ required: true, message: '请输入价格' }, ...FIELD_RULES.service.price]}>
                <Input inputMode="decimal" placeholder="请输入价格" />
              </Form.Item>
            </Col>
            <Col span={12}>
              <Form.Item label="服务时长(分钟)" name="duration" rules={[...FIELD_RULES.service.duration]}>
                <Input inputMode="numeric" placeholder="请输入时长" />
              </Form.Item>
            </Col>
          </Row>
          <Form.Item label={<Tooltip title="按服务项目折扣后的成交小计计算；未设置时按 0 计算">技师提成比例</Tooltip>} name="commissionRate">
            <InputNumber min={0} max={100} step={1} precision={2} suffix="%" style={{ width: '100%' }} />
          </Form.Item>
        </Form>
        <Divider>耗材配置 (可选)</Divider>
        <div style={{ color: colors.secondaryText, fontSize: 12, marginBottom: 12 }}>配置此服务每次执行时消耗的耗材及数量，结账时将自动从库存扣减</div>
        {lines.map((l, i) => (
          <Row key={i} gutter={8} className="consumable-line" style={{ marginBottom: 8 }}>
            <Col span={14}>
              <ConsumableSelect value={l.consumable_id} name={l.consumable_name} onChange={(id, name) => setLine(i, { consumable_id: id, consumable_name: name })} />
            </Col>
            <Col span={6}>
              <InputNumber className="consumable-quantity" min={1} max={999} placeholder="数量" value={l.quantity} onChange={(v) => setLine(i, { quantity: typeof v === 'number' ? v : 1 })} style={{ width: '100%' }} />
            </Col>
            <Col span={4}>
              <Button type="link" danger onClick={() => setLines((all) => all.filter((_, j) => j !== i))}>
                删除
              </Button>
            </Col>
          </Row>
        ))}
        <Button type="dashed" block icon={<PlusOutlined />} onClick={() => setLines((all) => [...all, { quantity: 1 }])}>
          添加耗材
        </Button>
      </Modal>
    </Card>
  );
}
