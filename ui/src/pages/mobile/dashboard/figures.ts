// The phone home page's figures from its command answers: pure, so each is checked on its own.
import type { StatusTag } from '@/lib/orderStatus';

export interface HomeAppointment {
  id: string;
  appointment_time: string;
  status: string;
  customer_name?: string | null;
}

/** The time of day of a stored appointment time: after its first space, five characters. */
export function appointmentClock(time: string | null | undefined): string {
  const t = time ?? '';
  const space = t.indexOf(' ');
  if (space < 0) return '';
  const rest = t.slice(space + 1);
  const next = rest.indexOf(' ');
  return (next < 0 ? rest : rest.slice(0, next)).slice(0, 5);
}

export const HOME_APPOINTMENTS = 5;
export const APPOINTMENT_PAGE = 200;
// Enough pages for months of bookings; a page loop never runs on without end.
const MAX_APPOINTMENT_PAGES = 50;

/**
 * Today's first five appointments from the bridge's newest-first list, read a page at a time
 * until a page reaches a day before today or comes back short, so that bookings of the coming
 * days never push today's off the first page. A failing page ends the reading with what came.
 */
export async function todaysAppointments(
  fetchPage: (page: number) => Promise<HomeAppointment[]>,
  today: string,
): Promise<HomeAppointment[]> {
  const found: HomeAppointment[] = [];
  for (let page = 1; page <= MAX_APPOINTMENT_PAGES; page++) {
    let rows: HomeAppointment[];
    try {
      rows = await fetchPage(page);
    } catch {
      break;
    }
    let past = false;
    for (const a of rows) {
      const time = typeof a?.appointment_time === 'string' ? a.appointment_time : '';
      if (time.startsWith(today)) found.push(a);
      else if (time < today) past = true;
    }
    if (past || rows.length < APPOINTMENT_PAGE || found.length >= HOME_APPOINTMENTS) break;
  }
  return found.slice(0, HOME_APPOINTMENTS);
}

const APPOINTMENT_TAGS: Record<string, StatusTag> = {
  pending: { label: '待确认', color: 'orange' },
  confirmed: { label: '已确认', color: 'blue' },
  in_progress: { label: '进行中', color: 'cyan' },
  completed: { label: '已完成', color: 'green' },
  cancelled: { label: '已取消', color: 'red' },
};

/** An appointment's tag; a status outside the table shows as pending. */
export const appointmentTag = (status: string | null | undefined): StatusTag => APPOINTMENT_TAGS[status ?? ''] ?? APPOINTMENT_TAGS.pending;

/** "HH:mm" of a time: a check-in answer without its own time shows the device's. */
export const clockOf = (d: Date): string => `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
