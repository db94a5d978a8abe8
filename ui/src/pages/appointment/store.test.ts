import { beforeEach, describe, expect, it, vi } from 'vitest';

// The day lists answer when the test says so, in any order.
const pending: { date: string; resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
vi.mock('@/shell/bridge', () => ({
  callCommand: (_cmd: string, args: { date: string }) =>
    new Promise((resolve, reject) => pending.push({ date: args.date, resolve, reject })),
}));

const { useAppointmentStore } = await import('./store');

const row = (id: string, date: string) => ({ id, appointment_date: date, start_time: '10:00', end_time: '11:00', status: 'pending' });
const answer = (date: string) => {
  const i = pending.findIndex((p) => p.date === date);
  const [p] = pending.splice(i, 1);
  return p;
};
const flush = () => new Promise((r) => setTimeout(r, 0));

describe('day loads of the calendar', () => {
  beforeEach(() => {
    pending.length = 0;
    useAppointmentStore.getState().reset();
  });

  it('keeps the newest day when an earlier answer comes last', async () => {
    const s = useAppointmentStore.getState();
    const first = s.fetchAppointments('2025-06-20');
    const second = s.fetchAppointments('2025-06-21');
    answer('2025-06-21').resolve([row('b', '2025-06-21')]);
    await second;
    answer('2025-06-20').resolve([row('a', '2025-06-20')]);
    await first;
    const now = useAppointmentStore.getState();
    expect(now.selectedDate).toBe('2025-06-21');
    expect(now.appointments.map((a) => a.id)).toEqual(['b']);
  });

  it('a failure of a load overtaken by another is not reported', async () => {
    const s = useAppointmentStore.getState();
    const first = s.fetchAppointments('2025-06-20');
    const second = s.fetchAppointments('2025-06-21');
    answer('2025-06-20').reject(new Error('no such table'));
    await expect(first).resolves.toBeUndefined();
    answer('2025-06-21').resolve([]);
    await second;
    await flush();
    expect(useAppointmentStore.getState().error).toBeNull();
  });

  it('the newest range wins as well', async () => {
    const s = useAppointmentStore.getState();
    const first = s.fetchRange(['2025-06-20']);
    const second = s.fetchRange(['2025-06-27']);
    answer('2025-06-27').resolve([row('b', '2025-06-27')]);
    await second;
    answer('2025-06-20').resolve([row('a', '2025-06-20')]);
    await first;
    expect(Object.keys(useAppointmentStore.getState().rangeAppointments)).toEqual(['2025-06-27']);
  });
});
