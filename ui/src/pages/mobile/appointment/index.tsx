// The appointment tab on phones and tablets: one day's appointments as cards, the status steps,
// and a short booking form. The bridge decides who may book or change a status.
import { useState } from 'react';
import dayjs, { type Dayjs } from 'dayjs';
import { App as KitApp, Button, DatePicker, Empty, Form, Input, Modal, Select, Spin, Tag, TimePicker } from 'antd';
import { LeftOutlined, PlusOutlined, RightOutlined } from '@ant-design/icons';
import { DATE_FORMAT } from '@/lib/format';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import { useBeautyColors, useTextColor } from '@/shell/themeStore';
import { useCommand, useSave } from '@/shell/useCommand';
import { CustomerSelect } from '@/features/appointment/CustomerSelect';
import { useFormOptions } from '@/features/appointment/options';
import { confirmCancel } from '@/features/appointment/confirmCancel';
import { PHONE_STATUS, PHONE_STEPS, canCancel, cardTime, cardUrgency, phoneBookingData, readDay, toCard, type AppointmentCard } from './phoneAppointments';

interface FormValues {
  customer_id: string;
  employee_id?: string | null;
  duration: number;
  date: Dayjs | null;
  time: Dayjs | null;
  service_ids?: string[];
  notes?: string;
}

const DURATIONS = [30, 60, 90, 120].map((m) => ({ value: m, label: `${m}分钟` }));
const NO_CARDS: AppointmentCard[] = [];
const dayLabel = (d: Dayjs) => d.format('MM月DD日');

function Card({ card, now, onOpen }: { card: AppointmentCard; now: Date; onOpen: () => void }) {
  const colors = useBeautyColors();
  const textColor = useTextColor();
  const s = PHONE_STATUS[card.status];
  const urgency = cardUrgency(card, now);
  return (
    <div
      className={`phone-appointment-card${urgency === 'urgent' ? ' appointment-urgent' : ''}${urgency === 'past' ? ' appointment-past' : ''}`}
      data-id={card.id}
      onClick={onOpen}
      style={{
        display: 'flex',
        background: colors.surface,
        borderRadius: 12,
        border: `1px solid ${colors.borderColor}`,
        borderLeft: `${urgency === 'urgent' ? 6 : 4}px solid ${s.color}`,
        padding: 12,
        opacity: urgency === 'past' ? 0.65 : 1,
      }}
    >
      <div style={{ flex: 1 }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
          <span className="card-customer" style={{ fontWeight: 700 }}>
            {card.customer_name}
          </span>
          <span className="card-status" style={{ fontSize: 12, padding: '0 8px', borderRadius: 10, color: textColor(s.color), background: `${s.color}15`, border: `1px solid ${s.color}30` }}>
            {s.label}
          </span>
        </div>
        <div className="card-time" style={{ fontSize: 13, color: colors.secondaryText, marginTop: 4 }}>
          {cardTime(card.appointment_time)} · {card.duration}分钟
        </div>
        {card.employee_name !== '' && <div style={{ fontSize: 12, color: colors.secondaryText }}>{card.employee_name}</div>}
      </div>
    </div>
  );
}

export default function Appointments() {
  const colors = useBeautyColors();
  const textColor = useTextColor();
  const { message, modal } = KitApp.useApp();
  const hasPerm = useAppStore((st) => st.hasPerm);
  // Booking and each status change are shown only to those the bridge lets run them.
  const mayBook = hasPerm('appointment.create');
  const mayMove = hasPerm('appointment.edit');
  const [day, setDay] = useState(() => dayjs().startOf('day'));
  const [detail, setDetail] = useState<AppointmentCard | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [form] = Form.useForm<FormValues>();
  const { technicians, services } = useFormOptions(formOpen);
  const now = new Date();
  const isToday = day.isSame(dayjs(), 'day');

  const loaded = useCommand(
    async () => {
      const date = day.format(DATE_FORMAT);
      const rows = await readDay(async (page, perPage) => unwrapList<Record<string, unknown>>(await callCommand('get_appointments', { date, page, perPage })), date);
      return rows.map(toCard);
    },
    [day],
    { onError: () => message.error('加载预约列表失败，请刷新重试') },
  );
  const cards = loaded.data ?? NO_CARDS;
  const loading = loaded.loading;
  const reload = () => void loaded.reload();

  const sending = useSave(
    (v: FormValues) => {
      const data = phoneBookingData({ ...v, date: v.date ? v.date.format(DATE_FORMAT) : '', time: v.time ? v.time.format('HH:mm') : '' });
      return callCommand('create_appointment', { data });
    },
    { success: '预约创建成功', failure: '创建失败' },
  );

  const stepping = useSave((card: AppointmentCard, to: AppointmentCard['status']) => callCommand('update_appointment_status', { id: card.id, status: to }), {
    success: (_answer, _card, to) => `状态已更新为${PHONE_STATUS[to].label}`,
    failure: '状态更新失败',
    errorText: false,
  });
  const step = async (card: AppointmentCard, to: AppointmentCard['status']) => {
    if (!(await stepping.run(card, to))) return;
    setDetail({ ...card, status: to });
    reload();
  };

  const cancelling = useSave((card: AppointmentCard) => callCommand('update_appointment_status', { id: card.id, status: 'cancelled' }), {
    success: '预约已取消',
    failure: '取消失败',
    errorText: false,
  });
  const cancel = async (card: AppointmentCard) => {
    if (!(await cancelling.run(card))) return;
    setDetail(null);
    reload();
  };

  // As on the desktop: a cancellation is asked for once more before it is sent.
  const askCancel = (card: AppointmentCard) => confirmCancel(modal, () => cancel(card));

  // The form is made afresh at each opening, dated on the day shown.
  const openForm = () => setFormOpen(true);

  const submit = async () => {
    let v: FormValues;
    try {
      v = await form.validateFields();
    } catch {
      return;
    }
    if (!(await sending.run(v))) return;
    setFormOpen(false);
    reload();
  };

  // The duration follows the first chosen service, as long as the service takes (the booking is
  // never stored shorter than its service).
  const followService = (changed: Partial<FormValues>) => {
    const first = changed.service_ids?.[0];
    const minutes = services.find((sv) => sv.id === first)?.duration;
    if (minutes !== undefined && minutes > 0) form.setFieldsValue({ duration: minutes });
  };

  const detailStep = detail ? PHONE_STEPS[detail.status] : undefined;

  return (
    <div className="phone-appointments" style={{ padding: 12 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 12 }}>
        <div>
          <div style={{ fontSize: 18, fontWeight: 700, color: colors.darkText }}>预约管理</div>
          <div className="appointment-count" style={{ fontSize: 12, color: colors.secondaryText }}>
            {isToday ? '今日' : dayLabel(day)} {cards.length} 个预约
          </div>
        </div>
        {mayBook && (
          <Button className="appointment-new" type="primary" icon={<PlusOutlined />} onClick={openForm}>
            新建预约
          </Button>
        )}
      </div>

      <div className="day-bar" style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', background: colors.surface, borderRadius: 12, padding: '8px 12px', marginBottom: 12 }}>
        <Button type="text" icon={<LeftOutlined />} aria-label="前一天" onClick={() => setDay((d) => d.subtract(1, 'day'))} />
        <span className="day-label" style={{ fontWeight: 600 }}>
          {isToday ? '今天' : dayLabel(day)} {day.format('dddd')}
        </span>
        <span style={{ display: 'flex', alignItems: 'center' }}>
          {!isToday && (
            <Button size="small" onClick={() => setDay(dayjs().startOf('day'))}>
              今天
            </Button>
          )}
          <Button type="text" icon={<RightOutlined />} aria-label="后一天" onClick={() => setDay((d) => d.add(1, 'day'))} />
        </span>
      </div>

      {loading ? (
        <div style={{ padding: 40, textAlign: 'center' }}>
          <Spin />
        </div>
      ) : cards.length === 0 ? (
        <Empty description={isToday ? '今日暂无预约' : '该日暂无预约'} />
      ) : (
        <>
          <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 8, fontWeight: 600 }}>
            {isToday ? '今日预约' : '预约列表'}
            <Tag color="blue">{cards.length}</Tag>
          </div>
          <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
            {cards.map((c) => (
              <Card key={c.id} card={c} now={now} onOpen={() => setDetail(c)} />
            ))}
          </div>
        </>
      )}

      <Modal className="phone-appointment-detail" open={detail !== null} onCancel={() => setDetail(null)} footer={null} width="90%" style={{ maxWidth: 480 }}>
        {detail && (
          <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
            <div style={{ fontSize: 18, fontWeight: 700 }}>{detail.customer_name}</div>
            <div>
              {cardTime(detail.appointment_time)} · {detail.duration}分钟{' '}
              <span className="detail-status" style={{ color: textColor(PHONE_STATUS[detail.status].color) }}>
                {PHONE_STATUS[detail.status].label}
              </span>
            </div>
            {detail.employee_name !== '' && <div>技师：{detail.employee_name}</div>}
            {detail.notes !== '' && (
              <div>
                <div style={{ color: colors.secondaryText }}>备注</div>
                {detail.notes}
              </div>
            )}
            <div style={{ display: 'flex', gap: 8, marginTop: 8 }}>
              {mayMove && detailStep && (
                <Button className="detail-step" type="primary" style={{ background: detailStep.color, borderColor: detailStep.color }} onClick={() => void step(detail, detailStep.to)}>
                  {detailStep.label}
                </Button>
              )}
              {mayMove && canCancel(detail.status) && (
                <Button className="detail-cancel" danger onClick={() => askCancel(detail)}>
                  取消预约
                </Button>
              )}
            </div>
          </div>
        )}
      </Modal>

      <Modal className="phone-appointment-form" open={formOpen} onCancel={() => setFormOpen(false)} footer={null} width="90%" style={{ maxWidth: 480 }} destroyOnHidden>
        <div style={{ fontSize: 17, fontWeight: 700 }}>新建预约</div>
        <div style={{ fontSize: 12, color: colors.secondaryText, marginBottom: 12 }}>为客户创建新的预约</div>
        <Form form={form} layout="vertical" preserve={false} initialValues={{ duration: 60, date: day }} onValuesChange={followService}>
          <Form.Item label="客户" name="customer_id" rules={[{ required: true, message: '请选择客户' }]}>
            <CustomerSelect open={formOpen} placeholder="选择客户" labelOf={(c, phone) => (c.phone !== '' ? `${c.name} (${phone})` : c.name)} />
          </Form.Item>
          <Form.Item label="技师" name="employee_id">
            <Select className="form-technician" showSearch allowClear optionFilterProp="label" placeholder="选择技师" options={technicians.map((t) => ({ value: t.id, label: t.name }))} />
          </Form.Item>
          <Form.Item label="时长(分钟)" name="duration">
            <Select options={DURATIONS} />
          </Form.Item>
          <Form.Item label="日期" name="date" rules={[{ required: true, message: '请选择日期' }]}>
            <DatePicker format="YYYY-MM-DD" style={{ width: '100%' }} inputReadOnly />
          </Form.Item>
          <Form.Item label="时间" name="time" rules={[{ required: true, message: '请选择时间' }]}>
            <TimePicker className="form-time" format="HH:mm" minuteStep={15} style={{ width: '100%' }} />
          </Form.Item>
          <Form.Item label="服务项目" name="service_ids">
            <Select className="form-services" mode="multiple" allowClear optionFilterProp="label" placeholder="选择服务项目" options={services.map((s) => ({ value: s.id, label: `${s.name} ¥${s.price}` }))} />
          </Form.Item>
          <Form.Item label="备注" name="notes">
            <Input.TextArea placeholder="预约备注" autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
          <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8 }}>
            <Button onClick={() => setFormOpen(false)}>取消</Button>
            <Button className="form-submit" type="primary" disabled={sending.busy} loading={sending.busy} onClick={() => void submit()}>
              确认预约
            </Button>
          </div>
        </Form>
      </Modal>
    </div>
  );
}
