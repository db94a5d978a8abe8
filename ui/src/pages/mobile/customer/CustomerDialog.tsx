import { useEffect } from 'react';
import { Button, DatePicker, Form, Input, Modal, Radio, Select } from 'antd';
import { EditOutlined, UserAddOutlined } from '@ant-design/icons';
import { LEVEL_OPTIONS } from '@/lib/memberLevels';
import { useBeautyColors } from '@/shell/themeStore';
import { CREATE_DEFAULTS, NAME_RULES, PHONE_RULES, editValues, type CustomerFormValues } from '@/features/customer/customerData';
import { useCustomerSave } from '@/features/customer/useCustomerSave';
import { useDuplicatePhone } from '@/features/customer/duplicatePhone';
import type { ListCustomer } from '@/features/customer/customerView';
import { mobileCustomerData } from './mobileCustomers';
import { FIELD_RULES, PHONE_MAX } from '@/lib/fieldRules';

interface Props {
  open: boolean;
  /** The customer to edit; none adds one. */
  customer: ListCustomer | null;
  canSeePhone: boolean;
  onClose: () => void;
  onSaved: () => void;
}

/** The phone's add and edit dialog, on the desktop form's field rules and data builder. */
export function CustomerDialog({ open, customer, canSeePhone, onClose, onSaved }: Props) {
  const colors = useBeautyColors();
  const [form] = Form.useForm<CustomerFormValues>();
  const editing = customer !== null;
  const phoneLocked = editing && !canSeePhone;

  useEffect(() => {
    if (!open) return;
    form.resetFields();
    form.setFieldsValue(customer ? editValues(customer.record, canSeePhone) : CREATE_DEFAULTS);
  }, [open, customer, canSeePhone, form]);

  const typedPhone = Form.useWatch('phone', form);
  const samePhone = useDuplicatePhone(phoneLocked ? undefined : typedPhone, customer?.id);

  const { saving, save } = useCustomerSave({
    form,
    customer,
    storedPhone: customer?.record.phone,
    canSeePhone,
    build: mobileCustomerData,
    texts: { created: '客户添加成功', updated: '客户更新成功', failure: (editing) => (editing ? '更新失败' : '添加失败') },
    onDone: () => {
      onClose();
      onSaved();
    },
  });

  return (
    <Modal className="mobile-customer-dialog" open={open} onCancel={onClose} footer={null} width="90%" style={{ maxWidth: 480, top: 20 }} destroyOnHidden styles={{ body: { padding: 0 } }}>
      <div style={{ background: colors.gradientPrimary, color: '#fff', padding: '16px 20px', borderRadius: '8px 8px 0 0', display: 'flex', gap: 12, alignItems: 'center' }}>
        <span style={{ fontSize: 22 }}>{editing ? <EditOutlined /> : <UserAddOutlined />}</span>
        <div>
          <div style={{ fontSize: 17, fontWeight: 600 }}>{editing ? '编辑客户' : '添加客户'}</div>
          <div style={{ fontSize: 12, opacity: 0.85 }}>{editing ? '修改客户信息' : '录入新客户信息'}</div>
        </div>
      </div>
      <Form form={form} layout="vertical" style={{ padding: '16px 20px 4px' }} initialValues={CREATE_DEFAULTS}>
        <Form.Item label="姓名" name="name" rules={NAME_RULES}>
          <Input placeholder="请输入客户姓名" />
        </Form.Item>
        <Form.Item
          label="手机号"
          name="phone"
          rules={phoneLocked ? [] : PHONE_RULES}
          extra={samePhone ? <span className="duplicate-phone" style={{ color: '#ad6800' }}>{samePhone}</span> : undefined}
        >
          <Input placeholder="请输入手机号" maxLength={PHONE_MAX} disabled={phoneLocked} inputMode="tel" />
        </Form.Item>
        <Form.Item label="性别" name="gender">
          <Radio.Group optionType="button" options={[{ value: '女', label: '女' }, { value: '男', label: '男' }]} />
        </Form.Item>
        <Form.Item label="生日" name="birthday">
          <DatePicker format="YYYY-MM-DD" placeholder="选择生日" style={{ width: '100%' }} inputReadOnly />
        </Form.Item>
        <Form.Item label="会员等级" name="memberLevel">
          <Select options={[...LEVEL_OPTIONS]} />
        </Form.Item>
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
