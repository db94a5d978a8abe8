import { useEffect, type ReactNode } from 'react';
import { Button, Col, DatePicker, Form, Input, InputNumber, Modal, Radio, Row, Select } from 'antd';
import { EditOutlined, UserAddOutlined } from '@ant-design/icons';
import { LEVEL_OPTIONS } from '@/lib/memberLevels';
import { useAppStore } from '@/shell/appStore';
import { useBeautyColors } from '@/shell/themeStore';
import { CREATE_DEFAULTS, NAME_RULES, PHONE_RULES, buildCustomerData, editValues, heldBy, type CustomerFormValues } from '@/features/customer/customerData';
import type { CustomerRecord } from '@/features/customer/records';
import { useCustomerSave } from '@/features/customer/useCustomerSave';
import { useDuplicatePhone } from '@/features/customer/duplicatePhone';
import { FIELD_RULES, PHONE_MAX } from '@/lib/fieldRules';

export interface CustomerFormProps {
  open: boolean;
  onClose: () => void;
  onSaved: () => void;
  /** The customer to edit; none creates one. */
  customer?: CustomerRecord | null;
}

// A required field's "*" stands after its label.
const requiredAfter = (label: ReactNode, { required }: { required: boolean }) => (
  <>
    {label}
    {required && <span style={{ color: '#ff4d4f', marginLeft: 4 }}>*</span>}
  </>
);

/** The dialog that adds a customer, or edits one from the detail page. */
export function CustomerForm({ open, onClose, onSaved, customer }: CustomerFormProps) {
  const colors = useBeautyColors();
  useAppStore((s) => s.currentUser);
  const canSeePhone = useAppStore((s) => s.hasPerm)('customer.view_sensitive');
  // The balance and the points are shown, and sent, only to a user who may adjust them: the
  // desktop runs what its pages send, so this form is their guard here.
  const canAdjust = useAppStore((s) => s.hasPerm)('customer.adjust_balance');
  const [form] = Form.useForm<CustomerFormValues>();
  const editing = Boolean(customer);

  useEffect(() => {
    if (!open) return;
    form.resetFields();
    form.setFieldsValue(customer ? editValues(customer, canSeePhone) : { ...CREATE_DEFAULTS, ...heldBy(null) });
  }, [open, customer, canSeePhone, form]);

  const { saving, save } = useCustomerSave({
    form,
    customer,
    storedPhone: customer?.phone,
    canSeePhone,
    build: (values, opts) => buildCustomerData(values, { ...opts, holdings: canAdjust ? heldBy(customer) : null }),
    texts: { created: '客户添加成功', updated: '客户资料已更新', failure: () => '保存失败', reportInvalid: true },
    onDone: () => {
      onSaved();
      onClose();
    },
  });

  const phoneLocked = editing && !canSeePhone;
  const typedPhone = Form.useWatch('phone', form);
  const samePhone = useDuplicatePhone(phoneLocked ? undefined : typedPhone, customer?.id);

  return (
    <Modal className="customer-form" open={open} onCancel={onClose} footer={null} width={640} destroyOnHidden styles={{ body: { padding: 0 } }}>
      <div style={{ background: colors.gradientPrimary, color: '#fff', padding: '20px 24px', borderRadius: '8px 8px 0 0', display: 'flex', gap: 12, alignItems: 'center' }}>
        <span style={{ fontSize: 24 }}>{editing ? <EditOutlined /> : <UserAddOutlined />}</span>
        <div>
          <div style={{ fontSize: 18, fontWeight: 600 }}>{editing ? '编辑客户' : '添加客户'}</div>
          <div style={{ fontSize: 13, opacity: 0.85 }}>{editing ? '更新客户档案信息' : '录入新客户信息，建立客户档案'}</div>
        </div>
      </div>
      <Form form={form} layout="vertical" style={{ padding: '20px 24px 8px' }} initialValues={CREATE_DEFAULTS} requiredMark={requiredAfter}>
        <Row gutter={16}>
          <Col span={12}>
            <Form.Item label="姓名" name="name" rules={NAME_RULES}>
              <Input placeholder="请输入客户姓名" />
            </Form.Item>
          </Col>
          <Col span={12}>
            <Form.Item
              label="手机号"
              name="phone"
              rules={phoneLocked ? [] : PHONE_RULES}
              extra={samePhone ? <span className="duplicate-phone" style={{ color: '#ad6800' }}>{samePhone}</span> : undefined}
            >
              <Input placeholder="请输入手机号" maxLength={PHONE_MAX} disabled={phoneLocked} />
            </Form.Item>
          </Col>
        </Row>
        <Row gutter={16}>
          <Col span={8}>
            <Form.Item label="性别" name="gender">
              <Radio.Group optionType="button" options={[{ value: '女', label: '女' }, { value: '男', label: '男' }]} />
            </Form.Item>
          </Col>
          <Col span={8}>
            <Form.Item label="生日" name="birthday">
              <DatePicker format="YYYY-MM-DD" placeholder="选择生日" style={{ width: '100%' }} />
            </Form.Item>
          </Col>
          <Col span={8}>
            <Form.Item label="会员等级" name="memberLevel">
              <Select options={[...LEVEL_OPTIONS]} />
            </Form.Item>
          </Col>
        </Row>
        {canAdjust && (
          <Row gutter={16}>
            <Col span={12}>
              <Form.Item className="customer-balance" label="储值余额" name="balance" rules={[...FIELD_RULES.customer.balance]}>
                <InputNumber min={0} precision={2} prefix="¥" style={{ width: '100%' }} />
              </Form.Item>
            </Col>
            <Col span={12}>
              <Form.Item className="customer-points" label="积分" name="points" rules={[...FIELD_RULES.customer.points]}>
                <InputNumber min={0} precision={0} style={{ width: '100%' }} />
              </Form.Item>
            </Col>
          </Row>
        )}
        <Form.Item label="备注" name="notes" rules={[...FIELD_RULES.customer.notes]}>
          <Input.TextArea placeholder="添加客户备注信息" autoSize={{ minRows: 2, maxRows: 4 }} />
        </Form.Item>
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8, paddingBottom: 16 }}>
          <Button onClick={onClose}>取消</Button>
          <Button type="primary" loading={saving} onClick={() => void save()}>
            {editing ? '保存修改' : '确认添加'}
          </Button>
        </div>
      </Form>
    </Modal>
  );
}
