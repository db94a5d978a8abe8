// The service items tab's pure logic: the list rows and the records a save sends.
import type { ProductRecord } from '@/features/inventory/stock';
import type { ServiceConsumableInput } from '@/shell/records.gen';

export interface ServiceRecord extends ProductRecord {
  duration?: number | null;
}

export interface ServiceRow extends ServiceRecord {
  key: string;
  commission_rate: number;
  consumable_count: number;
}

export interface ConsumableLine {
  consumable_id?: string;
  consumable_name?: string;
  quantity: number;
}

/** The rows of the list: each service with its rate (0 when it has none) and its consumable count. */
export function serviceRows(services: ServiceRecord[], rates: { service_id: string; commission_rate: unknown }[], counts: number[]): ServiceRow[] {
  const byId = new Map(rates.map((r) => [r.service_id, Number(r.commission_rate) || 0]));
  return services.map((s, i) => ({ ...s, key: s.id, commission_rate: byId.get(s.id) ?? 0, consumable_count: counts[i] ?? 0 }));
}

/** The product record of a save: five fields; an empty duration goes as null. */
export function serviceData(form: { name: string; price: string | number; duration?: string | number | null }, category: string | null | undefined) {
  const duration = form.duration === undefined || form.duration === null || String(form.duration).trim() === '' ? null : Number.parseInt(String(form.duration), 10);
  return {
    name: form.name,
    category: category && category !== '' ? category : '默认分类',
    type: 'service',
    price: Number.parseFloat(String(form.price)),
    duration: Number.isFinite(duration) ? duration : null,
  };
}

/** The consumables a save sends: the lines with a consumable chosen, in line order. */
export function consumableInputs(lines: ConsumableLine[]): ServiceConsumableInput[] {
  return lines.filter((l) => l.consumable_id).map((l) => ({ consumable_id: l.consumable_id as string, quantity: l.quantity }));
}
