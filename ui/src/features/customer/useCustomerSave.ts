// The one save flow of a customer's add and edit form, behind the desktop form and the phone
// dialog: the form's rules first, then, for a phone another customer holds, a question, then
// create_customer or update_customer with the data the caller's builder makes, busy while it
// runs and its outcome as a message.
import type { FormInstance } from 'antd';
import { App as KitApp } from 'antd';
import { callCommand } from '@/shell/bridge';
import type { CustomerData } from '@/shell/records.gen';
import { useSave } from '@/shell/useCommand';
import type { CustomerFormValues } from './customerData';
import { findDuplicatePhone } from './duplicatePhone';

export interface CustomerSaveTexts {
  created: string;
  updated: string;
  /** Put before the error text, by whether the form edits. */
  failure: (editing: boolean) => string;
  /** True: a refused form shows its first field's message after the failure text, not only under the field. */
  reportInvalid?: boolean;
}

export interface CustomerSaveOptions {
  form: FormInstance<CustomerFormValues>;
  /** The customer edited; none adds one. */
  customer: { id: string } | null | undefined;
  /** The edited customer's phone as stored: kept unchanged, it asks nothing. */
  storedPhone?: string | null;
  canSeePhone: boolean;
  build: (values: CustomerFormValues, opts: { editing: boolean; canSeePhone: boolean }) => CustomerData;
  texts: CustomerSaveTexts;
  /** After a successful save. */
  onDone: () => void;
}

export function useCustomerSave({ form, customer, storedPhone, canSeePhone, build, texts, onDone }: CustomerSaveOptions) {
  const { message, modal } = KitApp.useApp();
  const editing = Boolean(customer);
  const { busy, run } = useSave(
    async (data: CustomerData) => {
      if (customer) await callCommand('update_customer', { id: customer.id, data });
      else await callCommand('create_customer', { data });
    },
    { success: editing ? texts.updated : texts.created, failure: texts.failure(editing) },
  );

  const save = async () => {
    let values: CustomerFormValues;
    try {
      values = await form.validateFields();
    } catch (e) {
      const fields = (e as { errorFields?: { errors: string[] }[] }).errorFields ?? [];
      if (texts.reportInvalid) message.error(`${texts.failure(editing)}: ${fields[0]?.errors[0] ?? ''}`);
      return;
    }
    const data = build(values, { editing, canSeePhone });
    // The same phone may be saved for a second customer, once the user has been told whose it is.
    const phone = typeof data.phone === 'string' ? data.phone : '';
    const shared = phone !== '' && (!editing || phone !== storedPhone) ? await findDuplicatePhone(phone, customer?.id) : null;
    if (shared && !(await modal.confirm({ title: shared, content: '仍要保存这位客户吗？', okText: '仍然保存', cancelText: '返回修改' }))) return;
    if (await run(data)) onDone();
  };

  return { saving: busy, save };
}
