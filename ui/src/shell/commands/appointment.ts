// The appointment family's commands as the calendar page uses them.
import type { CommandSpec } from './spec';

/** One stored appointment. */
export interface AppointmentRow {
  id?: string;
  customer_id?: string | null;
  technician_id?: string | null;
  service_id?: string | null;
  appointment_time?: string | null;
  duration?: number | null;
  status?: string | null;
  source?: string | null;
  notes?: string | null;
  created_at?: string | null;
}

/** An appointment nested under "appointment" with the names shown beside it. */
export interface AppointmentWithDetails {
  appointment?: AppointmentRow;
  customer_name?: string | null;
  customer_phone?: string | null;
  technician_name?: string | null;
  service_name?: string | null;
}

/** The booking record: its field names stay snake_case inside `data`. */
export interface AppointmentData {
  customer_id: string;
  technician_id?: string;
  service_id?: string;
  appointment_time: string;
  duration?: number | null;
  source?: string;
  notes?: string;
}

type Listed<T> = T[] | { success: boolean; data: T[] };

export interface AppointmentCommands {
  get_appointment: CommandSpec<{ id: string }, AppointmentWithDetails>;
  // The bridge pages its list newest first (page, perPage); the desktop answers the whole list.
  get_appointments: CommandSpec<{ date?: string; technicianId?: string; status?: string; page?: number; perPage?: number }, Listed<AppointmentWithDetails>>;
  create_appointment: CommandSpec<{ data: AppointmentData }, AppointmentRow | { success: boolean; data: AppointmentRow }>;
  update_appointment: CommandSpec<
    { id: string; customerId?: string; technicianId?: string; serviceId?: string; appointmentTime?: string; duration?: number; notes?: string },
    unknown
  >;
  update_appointment_status: CommandSpec<{ id: string; status: string }, unknown>;
}
