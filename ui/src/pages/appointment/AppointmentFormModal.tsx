// The booking and edit form. A new booking is dated on the day the calendar shows; both carry
// the chosen service's duration and are checked against the technician's other appointments.
import { useEffect, useMemo, useState } from 'react';
import { App as KitApp, Avatar, Button, DatePicker, Form, Input, Modal, Select, Space } from 'antd';
import dayjs, { type Dayjs } from 'dayjs';
import { DATE_FORMAT } from '@/lib/format';
import { addMinutes, type CalendarAppointment } from '@/features/appointment/calendar';
import { bookingSlot, bookingTimeProblem, conflictLine, findConflict, REST_DAY_TEXT, restsAt, type BookingValues } from '@/features/appointment/booking';
import { CustomerSelect } from '@/features/appointment/CustomerSelect';
import { ConflictPanel } from './ConflictPanel';
import { useFormOptions, useStoreHours, useTechnicianDay } from '@/features/appointment/options';
import { START_TIMES } from './grid';
import { ConflictError, useAppointmentStore } from './store';
import { useDayAppointments } from './useDayAppointments';

export interface FormPreset {
  employeeId?: string;
  startTime?: string;
}

interface Props {
  open: boolean;
  /** The appointment being edited; none for a new booking. */
  editing: CalendarAppointment | null;
  preset: FormPreset;
  /** The day the calendar shows: a new booking's date. */
  shownDate: string;
  onClose: () => void;
  onSaved: () => void;
}

interface FormValues {
  customerId: string;
  employeeId: string;
  serviceId: string;
  date: Dayjs;
  startTime: string;
  source: string;
  remark?: string;
}

const SOURCES = [
  { value: 'phone', label: '电话' },
  { value: 'wechat', label: '微信' },
  { value: 'walk_in', label: '到店' },
  { value: 'app', label: 'APP' },
];

/** "10:00:00" as the form's "10:00". */
const hhmm = (time: string) => time.slice(0, 5);

export function AppointmentFormModal({ open, editing, preset, shownDate, onClose, onSaved }: Props) {
  const { message } = KitApp.useApp();
  const [form] = Form.useForm<FormValues>();
  const [moreOptions, setMoreOptions] = useState(false);
  const { technicians, services } = useFormOptions(open);
  const { saving, conflictMessage, createAppointment, updateAppointment, clearConflict } = useAppointmentStore();

  // The form is built afresh each time it opens, from the appointment or the presets.
  const initialValues = useMemo<Partial<FormValues>>(
    () =>
      editing
        ? {
            customerId: editing.customerId,
            employeeId: editing.employeeId || undefined,
            serviceId: editing.serviceItems[0]?.id || undefined,
            date: dayjs(editing.date),
            startTime: hhmm(editing.startTime),
            source: editing.source,
            remark: editing.remark,
          }
        : { employeeId: preset.employeeId, startTime: preset.startTime ?? '10:00', date: dayjs(shownDate), source: 'phone' },
    [editing, preset, shownDate],
  );
  useEffect(() => {
    if (!open) return;
    clearConflict();
    setMoreOptions(false);
  }, [open, clearConflict]);

  const employeeId = Form.useWatch('employeeId', form);
  const serviceId = Form.useWatch('serviceId', form);
  const date = Form.useWatch('date', form);
  const startTime = Form.useWatch('startTime', form);
  const dateText = date ? dayjs(date).format(DATE_FORMAT) : undefined;
  const dayList = useDayAppointments(dateText, open);

  const service = services.find((s) => s.id === serviceId);
  const durationOf = (id: string | undefined) => services.find((s) => s.id === id)?.duration ?? (editing && editing.serviceItems[0]?.id === id ? editing.duration : 60);
  const live =
    employeeId && serviceId && dateText && startTime
      ? findConflict(dayList, bookingSlot({ customerId: '', employeeId, serviceId, date: dateText, startTime }, durationOf(serviceId), editing?.id)!)
      : undefined;
  const panelText = live ? conflictLine(live) : conflictMessage;
  // What the service would refuse, shown before 确认: a time already gone, before opening or past
  // closing, and the technician's rest day. An edit is measured only once it moves the booking,
  // and one that keeps its time may stay in the past.
  const hours = useStoreHours(open);
  const dayRows = useTechnicianDay(employeeId, dateText, open);
  const timeKept = !!editing && dateText === editing.date && startTime === hhmm(editing.startTime);
  const moved = !editing || !timeKept || employeeId !== (editing.employeeId || undefined) || durationOf(serviceId) !== editing.duration;
  const timeProblem = moved && dateText && startTime ? bookingTimeProblem(dateText, startTime, durationOf(serviceId), dayjs(), hours, timeKept) : null;
  const resting = dateText && startTime && restsAt(dayRows, dateText, startTime) ? REST_DAY_TEXT : null;
  const blocker = timeProblem ?? resting;

  const submit = async () => {
    let v: FormValues;
    try {
      v = await form.validateFields();
    } catch {
      return;
    }
    if (blocker) {
      message.warning(blocker);
      return;
    }
    const values: BookingValues = { customerId: v.customerId, employeeId: v.employeeId, serviceId: v.serviceId, date: dayjs(v.date).format(DATE_FORMAT), startTime: v.startTime, source: v.source, remark: v.remark ?? '' };
    try {
      if (editing) {
        await updateAppointment(editing.id, values, durationOf(v.serviceId));
        message.success('预约更新成功');
      } else {
        await createAppointment(values, durationOf(v.serviceId));
        message.success('预约创建成功');
      }
      onSaved();
    } catch (e) {
      if (e instanceof ConflictError) message.warning('时间冲突，请调整预约时间');
      else if (editing) message.error((e as Error).message || '更新预约失败');
      else message.error(`创建预约失败: ${(e as Error).message}`);
    }
  };

  return (
    <Modal
      open={open}
      width={560}
      onCancel={onClose}
      destroyOnHidden
      className="appointment-form"
      title={
        <div>
          <div>{editing ? '编辑预约' : '新建预约'}</div>
          <div style={{ fontSize: 12, fontWeight: 400, opacity: 0.65 }}>{editing ? '修改预约信息' : '填写预约信息，系统将自动检测时间冲突'}</div>
        </div>
      }
      footer={
        <Space>
          <Button onClick={onClose}>取消</Button>
          <Button type="primary" loading={saving} onClick={() => void submit()}>
            {editing ? '保存修改' : '确认预约'}
          </Button>
        </Space>
      }
    >
      {panelText && <ConflictPanel text={panelText} />}
      {blocker && <ConflictPanel className="appointment-time-problem" title={null} text={blocker} />}
      <Form form={form} layout="vertical" preserve={false} initialValues={initialValues}>
        <Form.Item name="customerId" label="选择客户" rules={[{ required: true, message: '请选择客户' }]}>
          <CustomerSelect
            open={open}
            placeholder="搜索客户姓名或手机号"
            extra={editing ? { id: editing.customerId, name: editing.customerName, phone: editing.customerPhone } : undefined}
          />
        </Form.Item>
        <Form.Item name="employeeId" label="选择技师" rules={[{ required: true, message: '请选择技师' }]}>
          <Select
            placeholder="选择技师"
            options={technicians.map((t) => ({
              value: t.id,
              label: (
                <Space>
                  <Avatar size="small" style={{ background: t.color }}>{t.avatar}</Avatar>
                  {t.name}
                  {t.specialties.length > 0 && <span style={{ opacity: 0.6 }}>{t.specialties.join('/')}</span>}
                </Space>
              ),
            }))}
          />
        </Form.Item>
        <Form.Item name="serviceId" label="选择服务" rules={[{ required: true, message: '请选择服务' }]}>
          <Select placeholder="选择服务" options={services.map((s) => ({ value: s.id, label: `${s.name}（${s.duration}分钟）¥${s.price}` }))} />
        </Form.Item>
        <Space style={{ display: 'flex' }} align="start">
          <Form.Item name="date" label="预约日期" rules={[{ required: true, message: '请选择日期' }]}>
            <DatePicker allowClear={false} />
          </Form.Item>
          <Form.Item name="startTime" label="开始时间" rules={[{ required: true, message: '请选择时间' }]}>
            <Select style={{ width: 120 }} virtual={false} options={START_TIMES.map((t) => ({ value: t, label: t }))} />
          </Form.Item>
        </Space>
        {service && startTime && (
          <div className="appointment-form-end" style={{ marginBottom: 16, fontSize: 13, opacity: 0.8 }}>
            {`预计结束时间：${addMinutes(startTime, service.duration)}　服务时长：${service.duration}分钟`}
          </div>
        )}
        <Form.Item name="source" label="预约来源" hidden={!moreOptions}>
          <Select options={SOURCES} />
        </Form.Item>
        {!moreOptions && (
          <Button type="link" style={{ padding: 0, marginBottom: 8 }} onClick={() => setMoreOptions(true)}>
            更多选项
          </Button>
        )}
        <Form.Item name="remark" label="备注">
          <Input.TextArea rows={2} placeholder="输入备注信息（选填）" />
        </Form.Item>
      </Form>
    </Modal>
  );
}
