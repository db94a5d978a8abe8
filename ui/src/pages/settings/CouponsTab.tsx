import { DatePicker, Form, Input, InputNumber, Select, Space, Switch, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import dayjs from 'dayjs';
import { allOf, FIELD_RULES } from '@/lib/fieldRules';
import { DATE_FORMAT } from '@/lib/format';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import type { Coupon } from '@/shell/records.gen';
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
} from './checkoutTabs';
import { CatalogueTab } from './CatalogueTab';

/** The settings tab 优惠券管理: the store's coupons. */
export function CouponsTab() {
  const today = dayjs().format(DATE_FORMAT);
  const columns: ColumnsType<Coupon> = [
    { title: '名称', dataIndex: 'name', key: 'name', render: (v: string) => <strong>{v}</strong> },
    { title: '类型', dataIndex: 'type', key: 'type', render: (v: string) => <Tag color="blue">{couponTypeLabel(v)}</Tag> },
    { title: '优惠', key: 'value', render: (_: unknown, c: Coupon) => couponValueText(c) },
    { title: '门槛', dataIndex: 'min_spend', key: 'min_spend', render: (v: number) => couponThreshold(v) },
    { title: '使用率', key: 'usage', render: (_: unknown, c: Coupon) => `${c.used_count}/${c.total_count}` },
    { title: '有效期', key: 'dates', render: (_: unknown, c: Coupon) => `${c.start_date} ~ ${c.end_date}` },
    {
      title: '状态',
      key: 'status',
      render: (_: unknown, c: Coupon) => {
        const s = couponStatus(c, today);
        return <Tag color={s.color}>{s.label}</Tag>;
      },
    },
  ];
  return (
    <CatalogueTab<Coupon, CouponFormValues>
      className="coupons-tab"
      formClassName="coupon-form"
      title="优惠券管理"
      addLabel="新增优惠券"
      editTitle="编辑优惠券"
      formWidth={520}
      permission="settings.coupons"
      columns={columns}
      list={async () => unwrapList<Coupon>(await callCommand('list_coupons'))}
      loadErrorText="加载优惠券失败:"
      formValues={(c) => (c ? couponFormValues(c) : newCouponValues())}
      save={(editing, values) => {
        const coupon = couponObject(values);
        return editing ? callCommand('update_coupon', { id: editing.id, coupon }) : callCommand('create_coupon', { coupon });
      }}
      savedText={(editing) => (editing ? '优惠券已更新' : '优惠券已创建')}
      remove={(c) => callCommand('delete_coupon', { id: c.id })}
      removeName={(c) => `优惠券「${c.name}」`}
    >
      <Form.Item label="优惠券名称" name="name" rules={[{ required: true, message: '请输入名称' }, ...FIELD_RULES.coupon.name]}>
        <Input placeholder="如：新客专享8折" />
      </Form.Item>
      <Space size={16} style={{ display: 'flex' }}>
        <Form.Item label="类型" name="type" rules={[{ required: true }]}>
          <Select style={{ width: 200 }} options={COUPON_TYPES.map((t) => ({ ...t }))} />
        </Form.Item>
        <Form.Item
          label="优惠值"
          name="value"
          dependencies={['type']}
          rules={[
            { required: true, message: '请输入优惠值' },
            ({ getFieldValue }) => allOf(getFieldValue('type') === 'percentage' ? FIELD_RULES.coupon.percentValue : FIELD_RULES.coupon.amountValue),
          ]}
        >
          <InputNumber placeholder="满减填金额，折扣券填减免百分比，如15" style={{ width: 250 }} />
        </Form.Item>
      </Space>
      <Space size={16} style={{ display: 'flex' }}>
        <Form.Item label="最低消费" name="min_spend" rules={[...FIELD_RULES.coupon.minSpend]}>
          <InputNumber placeholder="0=无门槛" style={{ width: 140 }} />
        </Form.Item>
        <Form.Item label="最大优惠额" name="max_discount" rules={[...FIELD_RULES.coupon.maxDiscount]}>
          <InputNumber placeholder="不限填0" style={{ width: 140 }} />
        </Form.Item>
      </Space>
      <Space size={16} style={{ display: 'flex' }}>
        <Form.Item label="发放总量" name="total_count" rules={[...FIELD_RULES.coupon.totalCount]}>
          <InputNumber placeholder="100" style={{ width: 140 }} />
        </Form.Item>
        {/* 0 or empty is saved as 1. */}
        <Form.Item label="每人限领" name="per_customer_limit" rules={[...FIELD_RULES.coupon.perCustomerLimit]}>
          <InputNumber placeholder="1" style={{ width: 140 }} />
        </Form.Item>
      </Space>
      <Form.Item label="有效期" name="dateRange" rules={[{ required: true, message: '请选择日期' }]}>
        <DatePicker.RangePicker className="coupon-dates" format={DATE_FORMAT} style={{ width: '100%' }} />
      </Form.Item>
      <Form.Item label="启用" name="is_active" valuePropName="checked">
        <Switch />
      </Form.Item>
    </CatalogueTab>
  );
}
