// The walk-in form: books the customer for now and starts the service at once. A booking whose
// start then fails is reported as such, never as a finished walk-in.
import { App as KitApp, Button, Form, Input, Modal, Select, Space } from 'antd';
import dayjs from 'dayjs';
import { DATE_FORMAT } from '@/lib/format';
import { commandErrorText } from '@/shell/reply';
import { walkInBooking, type WalkInValues } from '@/features/appointment/booking';
import { CustomerSelect } from '@/features/appointment/CustomerSelect';
import { ConflictPanel } from './ConflictPanel';
import { useFormOptions } from '@/features/appointment/options';
import { ConflictError, useAppointmentStore } from './store';

interface Props {
  open: boolean;
  onClose: () => void;
  /** Called after the booking, whether or not the start succeeded: the page reloads the day. */
  onBooked: () => Promise<void>;
}

export function WalkInModal({ open, onClose, onBooked }: Props) {
  const { message } = KitApp.useApp();
  const [form] = Form.useForm<WalkInValues>();
  const { technicians, services } = useFormOptions(open);
  const { saving, conflictMessage, createAppointment, updateAppointmentStatus } = useAppointmentStore();
  const serviceId = Form.useWatch('serviceId', form);
  const service = services.find((s) => s.id === serviceId);

  const submit = async () => {
    let v: WalkInValues;
    try {
      v = await form.validateFields();
    } catch {
      return;
    }
    const now = dayjs();
    const booking = walkInBooking(v, { date: now.format(DATE_FORMAT), time: now.format('HH:mm') });
    let id: string;
    try {
      id = await createAppointment(booking, service?.duration ?? 60);
    } catch (e) {
      if (e instanceof ConflictError) message.warning('时间冲突，请调整预约时间');
      else message.error(`创建预约失败: ${(e as Error).message}`);
      return;
    }
    try {
      await updateAppointmentStatus(id, 'in_progress');
    } catch (e) {
      await onBooked();
      message.error(`已登记到店，但开始服务失败: ${commandErrorText(e)}`);
      onClose();
      return;
    }
    await onBooked();
    message.success('到店登记成功');
    onClose();
  };

  return (
    <Modal
      open={open}
      width={480}
      onCancel={onClose}
      destroyOnHidden
      className="walkin-form"
      title={
        <div style={{ background: 'linear-gradient(135deg, #52C41A, #73D13D)', color: '#fff', margin: '-20px -24px 0', padding: '16px 24px', borderRadius: '8px 8px 0 0' }}>
          <div>到店登记</div>
          <div style={{ fontSize: 12, fontWeight: 400, opacity: 0.85 }}>快速登记到店客户，自动开始服务</div>
        </div>
      }
      footer={
        <Space>
          <Button onClick={onClose}>取消</Button>
          <Button type="primary" loading={saving} onClick={() => void submit()}>
            立即开始
          </Button>
        </Space>
      }
    >
      {conflictMessage && <ConflictPanel text={conflictMessage} />}
      <Form form={form} layout="vertical" preserve={false}>
        <Form.Item name="customerId" label="客户" rules={[{ required: true, message: '请选择客户' }]}>
          <CustomerSelect open={open} placeholder="搜索客户" />
        </Form.Item>
        <Form.Item name="employeeId" label="技师">
          <Select allowClear placeholder="选择技师" options={technicians.map((t) => ({ value: t.id, label: t.name }))} />
        </Form.Item>
        <Form.Item name="serviceId" label="服务" rules={[{ required: true, message: '请选择服务' }]}>
          <Select placeholder="选择服务" options={services.map((s) => ({ value: s.id, label: `${s.name} ¥${s.price}` }))} />
        </Form.Item>
        {service && <div className="walkin-note" style={{ marginBottom: 16, fontSize: 13, opacity: 0.8 }}>{`服务时长 ${service.duration}分钟，自动以当前时间开始`}</div>}
        <Form.Item name="remark" label="备注">
          <Input.TextArea rows={2} placeholder="备注（选填）" />
        </Form.Item>
      </Form>
    </Modal>
  );
}
