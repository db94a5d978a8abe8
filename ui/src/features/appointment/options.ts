// The option lists of the page and its forms, read from the staff, product and customer
// commands. A failed list is an empty one: the select stays empty and nothing is shown.
import { useEffect, useState } from 'react';
import { callCommand } from '@/shell/bridge';
import { unwrapList, unwrapObject, unwrapPage } from '@/shell/reply';
import { SEEDED_HOURS, toCustomerOptions, toServiceOptions, toTechnicians, type CustomerOption, type ServiceOption, type StoreHours, type Technician } from './booking';

type Row = Record<string, unknown>;

/** A list answer (bare or enveloped), or the rows of a paged one; [] when the command fails. */
async function listOf(command: string, args: Record<string, unknown>, paged = false): Promise<Row[]> {
  try {
    const reply = await callCommand(command, args);
    return paged ? unwrapPage<Row>(reply).rows : unwrapList<Row>(reply);
  } catch {
    return [];
  }
}

export const loadTechnicians = async (): Promise<Technician[]> => toTechnicians(await listOf('get_employees', { page: 1, perPage: 50 }));

export const loadServices = async (): Promise<ServiceOption[]> => toServiceOptions(await listOf('get_products', { productType: 'service', perPage: 100 }, true));

/** The first page of customers, or those whose name or phone holds `search`. */
export const searchCustomers = async (search: string): Promise<CustomerOption[]> => {
  const text = search.trim();
  return toCustomerOptions(await listOf('get_customers', text === '' ? { page: 1, perPage: 100 } : { page: 1, perPage: 100, search: text }, true));
};

/** The technicians and services of a form, loaded again each time it opens. */
export function useFormOptions(open: boolean): { technicians: Technician[]; services: ServiceOption[] } {
  const [technicians, setTechnicians] = useState<Technician[]>([]);
  const [services, setServices] = useState<ServiceOption[]>([]);
  useEffect(() => {
    if (!open) return;
    let live = true;
    void loadTechnicians().then((t) => live && setTechnicians(t));
    void loadServices().then((s) => live && setServices(s));
    return () => {
      live = false;
    };
  }, [open]);
  return { technicians, services };
}

/** The store's hours ("HH:MM"), read when a form opens; the seeded 09:00-21:00 until then. */
export function useStoreHours(open: boolean): StoreHours {
  const [hours, setHours] = useState(SEEDED_HOURS);
  useEffect(() => {
    if (!open) return;
    let live = true;
    callCommand('get_settings').then(
      (r) => {
        const s = unwrapObject(r);
        const read = (v: unknown, seeded: string) => (typeof v === 'string' && /^\d\d:\d\d$/.test(v) ? v : seeded);
        if (live) setHours({ opening: read(s.business_hours_start, SEEDED_HOURS.opening), closing: read(s.business_hours_end, SEEDED_HOURS.closing) });
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [open]);
  return hours;
}

/** The technician's schedule rows of the week from `date` on ([] while none is chosen). */
export function useTechnicianDay(technicianId: string | undefined, date: string | undefined, open: boolean): Row[] {
  const [rows, setRows] = useState<{ key: string; rows: Row[] } | null>(null);
  const key = technicianId && date ? `${technicianId}|${date}` : '';
  useEffect(() => {
    if (!open || !technicianId || !date) return;
    let live = true;
    listOf('get_technician_schedule', { technicianId, weekStart: date }).then((r) => live && setRows({ key: `${technicianId}|${date}`, rows: r }));
    return () => {
      live = false;
    };
  }, [technicianId, date, open]);
  return rows && rows.key === key ? rows.rows : [];
}
