// The calendar page's own state: the loaded day, the days the week and month views show, and the
// operations that book, edit and move appointments. Nothing of it outlives the page (the page
// resets it when it opens). Failures come back as thrown texts; the page shows them.
import dayjs from 'dayjs';
import { create } from 'zustand';
import { callCommand } from '@/shell/bridge';
import { commandErrorText, unwrapData, unwrapList } from '@/shell/reply';
import { DATE_FORMAT, nowText } from '@/lib/format';
import { toCalendarAppointment, type AppointmentStatus, type CalendarAppointment } from '@/features/appointment/calendar';
import type { AppointmentWithDetails } from '@/shell/records.gen';
import { bookingSlot, buildBookingData, buildUpdateArgs, conflictMessage, findConflict, type BookingValues, type Slot } from '@/features/appointment/booking';

export type CalendarView = 'day' | 'week' | 'month';

/** A booking refused on the page: its text is the store's `conflictMessage`. */
export class ConflictError extends Error {}

export interface AppointmentState {
  appointments: CalendarAppointment[];
  selectedDate: string;
  calendarView: CalendarView;
  /** The appointments of each day the week or month view shows. */
  rangeAppointments: Record<string, CalendarAppointment[]>;
  saving: boolean;
  error: string | null;
  conflictMessage: string | null;

  setSelectedDate: (date: string) => void;
  setCalendarView: (view: CalendarView) => void;
  reset: () => void;
  fetchAppointments: (date?: string) => Promise<void>;
  fetchRange: (dates: string[]) => Promise<void>;
  /** The appointments of a day: the loaded day's as they are, another day's read from the server. */
  appointmentsOn: (date: string) => Promise<CalendarAppointment[]>;
  checkConflict: (list: readonly CalendarAppointment[], slot: Slot) => CalendarAppointment | undefined;
  clearConflict: () => void;
  /** Books after the page's overlap check; resolves to the new appointment's id. */
  createAppointment: (values: BookingValues, duration: number) => Promise<string>;
  updateAppointment: (id: string, values: BookingValues, duration: number) => Promise<void>;
  updateAppointmentStatus: (id: string, status: AppointmentStatus) => Promise<void>;
}

const today = () => dayjs().format(DATE_FORMAT);

async function loadDay(date: string): Promise<CalendarAppointment[]> {
  const rows = unwrapList<AppointmentWithDetails>(await callCommand('get_appointments', { date }));
  return rows.map((r) => toCalendarAppointment(r, date));
}

const initial = () => ({
  appointments: [] as CalendarAppointment[],
  selectedDate: today(),
  calendarView: 'day' as CalendarView,
  rangeAppointments: {} as Record<string, CalendarAppointment[]>,
  saving: false,
  error: null,
  conflictMessage: null,
});

export const useAppointmentStore = create<AppointmentState>()((set, get) => {
  // When loads overlap (the day stepped through quickly) the newest wins: an answer that comes
  // after a later load began is dropped, or it would take the page back to its day.
  const loads = { day: 0, range: 0 };

  /** Runs a write with `saving` set; a failure is stored in `error` and thrown on as its text. */
  async function saving<T>(work: () => Promise<T>): Promise<T> {
    set({ saving: true });
    try {
      return await work();
    } catch (e) {
      const text = e instanceof ConflictError ? e.message : commandErrorText(e);
      set({ error: text });
      throw e instanceof ConflictError ? e : new Error(text);
    } finally {
      set({ saving: false });
    }
  }

  /** Refuses a slot that overlaps another appointment of the technician on that day. */
  async function guard(slot: Slot | null) {
    if (!slot) return;
    const hit = get().checkConflict(await get().appointmentsOn(slot.date), slot);
    if (hit) {
      const text = conflictMessage(hit);
      set({ conflictMessage: text });
      throw new ConflictError(text);
    }
  }

  return {
    ...initial(),

    setSelectedDate: (date) => set({ selectedDate: date }),
    setCalendarView: (view) => set({ calendarView: view }),
    reset: () => set(initial()),

    fetchAppointments: async (date) => {
      const day = date ?? get().selectedDate;
      const mine = ++loads.day;
      try {
        const appointments = await loadDay(day);
        if (mine !== loads.day) return;
        set({ appointments, selectedDate: day, error: null });
      } catch (e) {
        if (mine !== loads.day) return;
        set({ error: commandErrorText(e) });
        throw e;
      }
    },

    fetchRange: async (dates) => {
      const mine = ++loads.range;
      try {
        const lists = await Promise.all(dates.map(loadDay));
        if (mine !== loads.range) return;
        const rangeAppointments: Record<string, CalendarAppointment[]> = {};
        dates.forEach((d, i) => (rangeAppointments[d] = lists[i]));
        set({ rangeAppointments, error: null });
      } catch (e) {
        if (mine !== loads.range) return;
        set({ error: commandErrorText(e) });
        throw e;
      }
    },

    appointmentsOn: async (date) => (date === get().selectedDate ? get().appointments : loadDay(date)),

    checkConflict: (list, slot) => findConflict(list, slot),
    clearConflict: () => set({ conflictMessage: null }),

    createAppointment: (values, duration) =>
      saving(async () => {
        await guard(bookingSlot(values, duration));
        const created = unwrapData<{ id?: string }>(await callCommand('create_appointment', { data: buildBookingData(values, duration) }));
        set({ conflictMessage: null });
        return created && typeof created.id === 'string' ? created.id : '';
      }),

    updateAppointment: (id, values, duration) =>
      saving(async () => {
        await guard(bookingSlot(values, duration, id));
        await callCommand('update_appointment', buildUpdateArgs(id, values, duration));
        set({ conflictMessage: null });
      }),

    updateAppointmentStatus: (id, status) =>
      saving(async () => {
        await callCommand('update_appointment_status', { id, status });
        const stamp = nowText();
        const change = (list: CalendarAppointment[]) => list.map((a) => (a.id === id ? { ...a, status, updatedAt: stamp } : a));
        const range = get().rangeAppointments;
        set({
          appointments: change(get().appointments),
          rangeAppointments: Object.fromEntries(Object.entries(range).map(([d, list]) => [d, change(list)])),
        });
      }),
  };
});
