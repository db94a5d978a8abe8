// The appointments of the day a form has chosen, for its live overlap panel: the loaded day's
// as the page holds them, another day's read when the date is picked.
import { useEffect, useState } from 'react';
import type { CalendarAppointment } from '@/features/appointment/calendar';
import { useAppointmentStore } from './store';

export function useDayAppointments(date: string | undefined, open: boolean): CalendarAppointment[] {
  const selectedDate = useAppointmentStore((s) => s.selectedDate);
  const loaded = useAppointmentStore((s) => s.appointments);
  const [other, setOther] = useState<{ date: string; list: CalendarAppointment[] } | null>(null);

  useEffect(() => {
    if (!open || !date || date === selectedDate) return;
    let live = true;
    useAppointmentStore
      .getState()
      .appointmentsOn(date)
      .then((list) => live && setOther({ date, list }))
      .catch(() => live && setOther({ date, list: [] }));
    return () => {
      live = false;
    };
  }, [date, open, selectedDate]);

  if (!date) return [];
  if (date === selectedDate) return loaded;
  return other && other.date === date ? other.list : [];
}
