import { useEffect, useState } from 'react';
import { App as KitApp, Button, Card, DatePicker, Form, Input, InputNumber, Modal, Select, Space, Switch, Table, Tag } from 'antd';
import { PlusOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { DATE_FORMAT } from '@/lib/format';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { commandErrorText, unwrapList } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import {
  COUPON_TYPES,
  couponFormValues,
  couponObject,
  couponStatus,
  couponThreshold,
  couponTypeLabel,
  couponValueText,
  newCouponValues,
  type CouponFormValues,
  type CouponRow,
} from './checkoutTabs';

/** The settings tab 优惠券管理: the store's coupons. */
export function CouponsTab() {
  const colors = useBeautyColors();
  const { message, modal } = KitApp.useApp();
  // The bridge asks settings.coupons for the three writes; the window shows them to holders only.
  const canEdit = useAppStore((s) => s.hasPerm('settings.coupons'));
  const [coupons, setCoupons] = useState<CouponRow[]>([]);
  const [loading, setLoading] = useState(false);
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<CouponRow | null>(null);
  const [saving, setSaving] = useState(false);
  const [form] = Form.useForm<CouponFormValues>();

  const load = async () => {
    setLoading(true);
    try {
      setCoupons(unwrapList<CouponRow>(await callCommand('list_coupons')));
    } catch (e) {
      console.error('加载优惠券失败:', commandErrorText(e));
    } finally {
      setLoading(false);
    }
  };

  useEffect(() => {
    void load();
  }, []);

  const open = (c: CouponRow | null) => {
    setEditing(c);
    form.resetFields();
    form.setFieldsValue(c ? couponFormValues(c) : newCouponValues());
    setFormOpen(true);
  };

  const save = async () => {
    let values: CouponFormValues;
    try {
      values = await form.validateFields();
    } catch {
      return;
    }
    const coupon = couponObject(values);
    setSaving(true);
    try {
      if (editing) await callCommand('update_coupon', { id: editing.id, coupon });
      else await callCommand('create_coupon', { coupon });
      message.success(editing ? '优惠券已更新' : '优惠券已创建');
      setFormOpen(false);
      void load();
    } catch (e) {
      message.error(commandErrorText(e));
    } finally {
      setSaving(false);
    }
  };

  const remove = (c: CouponRow) => {
    modal.confirm({
      title: '确认删除',
      content: `确定要删除优惠券「${c.name}」吗？`,
      okText: '删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        try {
          await callCommand('delete_coupon', { id: c.id });
          message.success('已删除');
          void load();
        } catch (e) {
          message.error(commandErrorText(e));
        }
      },
    });
  };

  const today = dayjs().format(DATE_FORMAT);
  const columns = [
    { title: '名称', dataIndex: 'name', key: 'name', render: (v: string) => <strong>{v}</strong> },
    { title: '类型', dataIndex: 'type', key: 'type', render: (v: string) => <Tag color="blue">{couponTypeLabel(v)}</Tag> },
    { title: '优惠', key: 'value', render: (_: unknown, c: CouponRow) => couponValueText(c) },
    { title: '门槛', dataIndex: 'min_spend', key: 'min_spend', render: (v: number) => couponThreshold(v) },
    { title: '使用率', key: 'usage', render: (_: unknown, c: CouponRow) => `${c.used_count}/${c.total_count}` },
    { title: '有效期', key: 'dates', render: (_: unknown, c: CouponRow) => `${c.start_date} ~ ${c.end_date}` },
    {
      title: '状态',
      key: 'status',
      render: (_: unknown, c: CouponRow) => {
        const s = couponStatus(c, today);
        return <Tag color={s.color}>{s.label}</Tag>;
      },
    },
    ...(canEdit
      ? [
          {
            title: '操作',
            key: 'actions',
            render: (_: unknown, c: CouponRow) => (
              <Space>
                <a onClick={() => open(c)}>编辑</a>
                <a style={{ color: '#ff4d4f' }} onClick={() => remove(c)}>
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
      className="coupons-tab"
      variant="borderless"
      title="优惠券管理"
      extra={
        canEdit ? (
          <Button type="primary" icon={<PlusOutlined />} onClick={() => open(null)}>
            新增优惠券
          </Button>
        ) : null
      }
      style={{ borderRadius: 16, boxShadow: colors.shadowCard }}
    >
      <Table rowKey="id" dataSource={coupons} columns={columns} loading={loading} pagination={false} />
      <Modal
        className="coupon-form"
        title={editing ? '编辑优惠券' : '新增优惠券'}
        open={formOpen}
        width={520}
        okText="保存"
        cancelText="取消"
        confirmLoading={saving}
        onOk={save}
        onCancel={() => setFormOpen(false)}
        forceRender
      >
        <Form form={form} layout="vertical">
          <Form.Item label="优惠券名称" name="name" rules={[{ required: true, message: '请输入名称' }]}>
            <Input placeholder="如：新客专享8折" />
          </Form.Item>
          <Space size={16} style={{ display: 'flex' }}>
            <Form.Item label="类型" name="type" rules={[{ required: true }]}>
              <Select style={{ width: 200 }} options={COUPON_TYPES.map((t) => ({ ...t }))} />
            </Form.Item>
            <Form.Item label="优惠值" name="value" rules={[{ required: true, message: '请输入优惠值' }]}>
              <InputNumber placeholder="满减填金额，折扣券填减免百分比，如15" style={{ width: 250 }} />
            </Form.Item>
          </Space>
          <Space size={16} style={{ display: 'flex' }}>
            <Form.Item label="最低消费" name="min_spend">
              <InputNumber placeholder="0=无门槛" style={{ width: 140 }} />
            </Form.Item>
            <Form.Item label="最大优惠额" name="max_discount">
              <InputNumber placeholder="不限填0" style={{ width: 140 }} />
            </Form.Item>
          </Space>
          <Space size={16} style={{ display: 'flex' }}>
            <Form.Item label="发放总量" name="total_count">
              <InputNumber placeholder="100" style={{ width: 140 }} />
            </Form.Item>
            <Form.Item label="每人限领" name="per_customer_limit">
              <InputNumber placeholder="1" style={{ width: 140 }} />
            </Form.Item>
          </Space>
          <Form.Item label="有效期" name="dateRange" rules={[{ required: true, message: '请选择日期' }]}>
            <DatePicker.RangePicker className="coupon-dates" format={DATE_FORMAT} style={{ width: '100%' }} />
          </Form.Item>
          <Form.Item label="启用" name="is_active" valuePropName="checked">
            <Switch />
          </Form.Item>
        </Form>
      </Modal>
    </Card>
  );
}
