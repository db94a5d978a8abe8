// The appointment commands as the calendar page writes and reads them, where that differs from
// the map generated from the rows (commands.gen.ts): the page's own forms over it.
import type { Appointment, AppointmentData, AppointmentWithDetails } from '../records.gen';
import type { CommandSpec } from './spec';

/** One stored appointment as the calendar reads it, any member missing. */
export type AppointmentRow = { [K in keyof Appointment]?: Appointment[K] | null };

type Listed<T> = T[] | { success: boolean; data: T[] };

export interface AppointmentCommands {
  // The bridge pages its list newest first (page, perPage); the desktop answers the whole list.
  get_appointments: CommandSpec<{ date?: string; technicianId?: string; status?: string; page?: number; perPage?: number }, Listed<AppointmentWithDetails>>;
  create_appointment: CommandSpec<{ data: AppointmentData }, AppointmentRow | { success: boolean; data: AppointmentRow }>;
  update_appointment: CommandSpec<
    { id: string; customerId?: string; technicianId?: string; serviceId?: string; appointmentTime?: string; duration?: number; notes?: string },
    unknown
  >;
}
