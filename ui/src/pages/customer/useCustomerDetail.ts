import { useMemo } from 'react';
import { App as KitApp } from 'antd';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import { useCommand, useSave } from '@/shell/useCommand';
import { toDetailView, type CustomerRecord } from '@/features/customer/customerView';
import type { CustomerPhoto } from '@/shell/records.gen';

/** The failure as text: the desktop rejects with the text itself, the bridge with an Error. */
function loadErrorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return `Error: ${e.message}`;
  return '加载客户数据失败';
}

/** The message a failure carries (bridge failures do), else none: the desktop rejects with a bare text. */
const messageOf = (e: unknown): string | undefined => (e instanceof Error && e.message ? e.message : undefined);

const listOf = async (p: Promise<unknown>): Promise<unknown[]> => {
  try {
    return unwrapList(await p);
  } catch {
    return [];
  }
};

interface Loaded {
  record: CustomerRecord | null;
  orders: unknown[];
  appointments: unknown[];
  followUps: unknown[];
  photos: CustomerPhoto[];
  /** Employee names by id, for the technicians the orders record. */
  staff: Record<string, string>;
}
const NOTHING_LOADED: Loaded = { record: null, orders: [], appointments: [], followUps: [], photos: [], staff: {} };

/** One customer's detail page state: the profile and its lists, their reloads, and the deletes. */
export function useCustomerDetail(id: string, onDeleted: () => void) {
  const { message, modal } = KitApp.useApp();

  // The profile first, then its lists; a list that fails to load shows empty.
  const loaded = useCommand(
    async (): Promise<Loaded> => {
      const record = (await callCommand('get_customer', { id })) as CustomerRecord | null;
      const [orders, appointments, followUps, photos, employees] = await Promise.all([
        listOf(callCommand('get_customer_orders', { customer_id: id })),
        listOf(callCommand('get_customer_appointments', { customer_id: id })),
        listOf(callCommand('get_customer_follow_ups', { customer_id: id })),
        listOf(callCommand('get_customer_photos', { customer_id: id })),
        listOf(callCommand('get_employees', {})),
      ]);
      const staff: Record<string, string> = {};
      for (const e of employees as { id?: unknown; name?: unknown }[]) if (typeof e.id === 'string' && typeof e.name === 'string') staff[e.id] = e.name;
      return { record, orders, appointments, followUps, photos: photos as CustomerPhoto[], staff };
    },
    [id],
    { errorText: loadErrorText },
  );
  const shown = loaded.data ?? NOTHING_LOADED;
  const view = useMemo(() => (shown.record ? toDetailView(shown.record) : null), [shown.record]);
  const update = (change: Partial<Loaded>) => loaded.set((s) => ({ ...(s ?? NOTHING_LOADED), ...change }));

  const reloadCustomer = async () => {
    try {
      const r = (await callCommand('get_customer', { id })) as CustomerRecord | null;
      if (r) update({ record: r });
    } catch {
      // the previous profile stays
    }
  };

  const reloadPhotos = async () => update({ photos: (await listOf(callCommand('get_customer_photos', { customer_id: id }))) as CustomerPhoto[] });

  const deletePhoto = (photo: CustomerPhoto) =>
    modal.confirm({
      title: '删除照片记录',
      content: '删除后不可恢复，确定删除这张客户照片吗？',
      okText: '删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        try {
          await callCommand('delete_customer_photo', { photo_id: photo.id });
        } catch {
          // the confirmation stays open
          return Promise.reject();
        }
        message.success('照片已删除');
        await reloadPhotos();
      },
    });

  const deleting = useSave((customerId: string) => callCommand('delete_customer', { id: customerId }), { success: '客户已删除', failureText: (e) => messageOf(e) ?? '删除失败' });
  const deleteCustomer = () =>
    modal.confirm({
      title: '确认删除',
      content: `确定要删除客户「${view?.name ?? ''}」吗？此操作不可恢复。`,
      okText: '删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        if (await deleting.run(id)) onDeleted();
      },
    });

  // The form edits the loaded record itself, and refills whenever another one is loaded.
  const editTarget: CustomerRecord | null = shown.record;

  return { ...shown, view, loading: loaded.loading, error: loaded.error, reloadCustomer, reloadPhotos, deletePhoto, deleteCustomer, editTarget };
}
