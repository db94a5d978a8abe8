// What the phone appointment page makes of the bridge's rows: its cards, its own status table,
// the urgency of a card, the reading of a whole day and the booking it sends.
import type { AppointmentData } from '@/shell/records.gen';
import { isStatus, type AppointmentStatus } from '@/features/appointment/calendar';
import { text } from '@/lib/values';

export interface AppointmentCard {
  id: string;
  customer_name: string;
  employee_name: string;
  appointment_time: string;
  duration: number;
  status: AppointmentStatus;
  notes: string;
}

type Row = Record<string, unknown>;

export function toCard(r: Row): AppointmentCard {
  const duration = typeof r.duration === 'number' && r.duration !== 0 ? r.duration : 60;
  return {
    id: text(r.id),
    customer_name: text(r.customer_name),
    employee_name: text(r.employee_name),
    appointment_time: text(r.appointment_time),
    duration,
    status: isStatus(r.status) ? r.status : 'pending',
    notes: text(r.notes),
  };
}

/** Hours and minutes: the first five characters after the first blank. */
export function cardTime(appointmentTime: string): string {
  const blank = appointmentTime.indexOf(' ');
  return blank < 0 ? '' : appointmentTime.slice(blank + 1, blank + 6);
}

/** The phone's own labels and colours; the chip's background is the colour with alpha "15". */
export const PHONE_STATUS: Record<AppointmentStatus, { label: string; color: string }> = {
  pending: { label: '待确认', color: '#fa8c16' },
  confirmed: { label: '已确认', color: '#1890ff' },
  in_progress: { label: '进行中', color: '#13c2c2' },
  completed: { label: '已完成', color: '#52c41a' },
  cancelled: { label: '已取消', color: '#ff4d4f' },
  no_show: { label: '未到店', color: '#8c8c8c' },
};

/** The forward step of a status on the phone, with its button colour. */
export const PHONE_STEPS: Partial<Record<AppointmentStatus, { label: string; to: AppointmentStatus; color: string }>> = {
  pending: { label: '确认预约', to: 'confirmed', color: '#1890ff' },
  confirmed: { label: '开始服务', to: 'in_progress', color: '#13c2c2' },
  in_progress: { label: '完成服务', to: 'completed', color: '#52c41a' },
};

export const canCancel = (status: AppointmentStatus): boolean => status !== 'cancelled' && status !== 'completed';

/**
 * How a card is drawn at `now`: urgent when it starts more than 0 and at most 30 minutes
 * ahead, past once its start has gone; completed and cancelled ones are neither.
 */
export function cardUrgency(card: AppointmentCard, now: Date): 'urgent' | 'past' | 'normal' {
  if (card.status === 'completed' || card.status === 'cancelled') return 'normal';
  const start = new Date(card.appointment_time.replace(' ', 'T'));
  if (Number.isNaN(start.getTime())) return 'normal';
  const ahead = (start.getTime() - now.getTime()) / 60000;
  if (ahead > 0 && ahead <= 30) return 'urgent';
  if (ahead <= 0) return 'past';
  return 'normal';
}

export const DAY_PAGE_SIZE = 200;

/**
 * The day's rows in the order received (latest first), read page by page until a page comes back
 * short or reaches rows before the day; a list that keeps to the day ends at its first page.
 */
export async function readDay(fetchPage: (page: number, perPage: number) => Promise<Row[]>, date: string): Promise<Row[]> {
  const out: Row[] = [];
  for (let page = 1; ; page++) {
    const rows = await fetchPage(page, DAY_PAGE_SIZE);
    let before = false;
    for (const r of rows) {
      const time = text(r.appointment_time);
      if (time.startsWith(date)) out.push(r);
      else if (time < date) before = true;
    }
    if (rows.length < DAY_PAGE_SIZE || before) return out;
  }
}

export interface PhoneBookingValues {
  customer_id: string;
  employee_id?: string | null;
  duration?: number | string;
  date: string;
  time: string;
  service_ids?: string[];
  notes?: string;
}

/** The `data` of create_appointment from the phone form. */
export function phoneBookingData(v: PhoneBookingValues): AppointmentData {
  const minutes = Number.parseInt(String(v.duration ?? ''), 10);
  const data: AppointmentData = {
    customer_id: v.customer_id,
    appointment_time: `${v.date} ${v.time}`,
    duration: Number.isFinite(minutes) ? minutes : 60,
    notes: v.notes ?? '',
    source: 'manual',
  };
  if (v.employee_id) data.technician_id = v.employee_id;
  if (v.service_ids && v.service_ids.length > 0) data.service_id = v.service_ids[0];
  return data;
}
